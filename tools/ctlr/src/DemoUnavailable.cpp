/*
 * Registers a `demo` subcommand whose callback does nothing but throw a ToolError, so running it
 * fails with a message.
 */
#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Context.h"

namespace ctlr {

void AddDemoCommand(CLI::App& app, Context&) {
    app.add_subcommand("demo", "Walk through a simulated controller (needs the simulator)")->callback([] {
        throw ToolError("demo: this build has no simulator");
    });
}

} // namespace ctlr
