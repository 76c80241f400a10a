/*
 * Describes the P9GK family to the tool: its name and command hook.
 */
#include <CLI/CLI.hpp>

#include "../Context.h"
#include "P9GKHooks.h"

CTLR_MODEL(p9gk) {
    ModelSupport m;
    m.family = Corvane::Controlers::p9gk;
    m.name = "p9gk";
    m.addCommands = AddP9GKCommands;
    return m;
}
