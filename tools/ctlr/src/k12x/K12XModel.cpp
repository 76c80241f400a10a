#include <CLI/CLI.hpp>

#include "../Context.h"
#include "K12XHooks.h"
#include "driverk12x/DeviceDriverK12X.h"

CTLR_MODEL(k12x) {
    ModelSupport m;
    m.family = Corvane::Controlers::k12X;
    m.name = "k12x";
    m.makeDriver = [](Corvane::Controlers::DeviceDriverBase& base) {
        return std::make_unique<Corvane::Controlers::DeviceDriverK12X>(base);
    };
    m.addOperations = AddK12XOperations;
    m.addCommands = AddK12XCommands;
    return m;
}
