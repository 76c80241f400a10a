// The P9 in the tool: its own way of answering `process values` and `clock`, and the equithermal
// commands `curve` and `week`.

#include <CLI/CLI.hpp>

#include "../Context.h"
#include "P9Hooks.h"

CTLR_MODEL(p9) {
    ModelSupport m;
    m.family = Corvane::Controlers::p9;
    m.name = "p9";
    m.addCommands = AddP9Commands;
    m.processValues = P9ProcessValues;
    m.clockGet = P9ClockGet;
    m.clockSet = P9ClockSet;
    return m;
}
