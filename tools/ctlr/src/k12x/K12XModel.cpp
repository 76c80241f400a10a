#include <CLI/CLI.hpp>

#include "../Context.h"
#include "K12XHooks.h"
#include "driverk12x/DeviceDriverK12X.h"

CTLR_MODEL(k12x) {
    ModelSupport m;
    m.family = Corvane::Controlers::k12X;
    m.name = "k12x";
    m.addOperations = AddK12XOperations;
    m.addCommands = AddK12XCommands;
    return m;
}
