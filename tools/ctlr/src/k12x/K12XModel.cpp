#include <CLI/CLI.hpp>

#include "../Context.h"
#include "K12XHooks.h"

CTLR_MODEL(k12x) {
    ModelSupport m;
    m.family = Corvane::Controlers::k12X;
    m.name = "k12x";
    m.addCommands = [](CLI::App& app, Context& context) {
        AddK12XCommands(app, context);
        AddK12XRecordingCommands(app, context);
    };
    return m;
}
