/*
 * Builds the k40 entry of the tool's models: a ModelSupport whose two callbacks forward to the
 * functions of K40Hooks.h, so building the entry registers no command by itself.
 */
#include <CLI/CLI.hpp>

#include "../Context.h"
#include "K40Hooks.h"

CTLR_MODEL(k40) {
    ModelSupport m;
    m.family = Corvane::Controlers::k40;
    m.name = "k40";
    m.addCommands = [](CLI::App& app, Context& context) {
        AddK40AccessCommands(app, context);
        AddK40SettingsCommands(app, context);
        AddK40DiagnosticsCommands(app, context);
        AddK40ProgramsCommands(app, context);
        AddK40IoCommands(app, context);
        AddK40ControlCommands(app, context);
    };
    m.demo = [](Context& context) { K40Demo(context); };
    return m;
}
