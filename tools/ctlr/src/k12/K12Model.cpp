// The K12 in the tool: its share of the feature commands.

#include "../Context.h"
#include "K12Tool.h"

CTLR_MODEL(k12) {
    ModelSupport m;
    m.family = Corvane::Controlers::k12;
    m.name = "k12";
    m.addCommands = [](CLI::App& app, Context& context) { AddK12Commands(app, context); };
    return m;
}
