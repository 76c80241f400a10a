#pragma once

// The K12X's share of the tool: the feature commands it answers.

namespace CLI {
class App;
}

namespace ctlr {
class Context;

// login, logout, settings, io, control, diagnostics
void AddK12XCommands(CLI::App& app, Context& context);
// Acquisition and program recordings: recording list|get, acquire.
void AddK12XRecordingCommands(CLI::App& app, Context& context);

// Programs: `program list|get|set|lock`.
void AddK12XProgramsCommands(CLI::App& app, Context& context);

} // namespace ctlr
