/*
 * Registers the P9GK with the tool: one record holds its family and name, makes its driver and
 * points to its operations and commands.
 */
#include <CLI/CLI.hpp>

#include "../Context.h"
#include "P9GKHooks.h"
#include "driverp9gk/DeviceDriverP9GK.h"

CTLR_MODEL(p9gk) {
    ModelSupport m;
    m.family = Corvane::Controlers::p9gk;
    m.name = "p9gk";
    m.makeDriver = [](Corvane::Controlers::DeviceDriverBase& base) {
        return std::make_unique<Corvane::Controlers::DeviceDriverP9GK>(base);
    };
    m.addOperations = AddP9GKOperations;
    m.addCommands = AddP9GKCommands;
    return m;
}
