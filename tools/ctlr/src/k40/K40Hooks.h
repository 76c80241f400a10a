#pragma once

// The K40's share of the tool, one pair of functions per area of the driver:
// the commands it adds to the line.

namespace CLI {
class App;
}

namespace ctlr {
class Context;

// Access levels, device settings, diagnostics.
void AddK40AccessCommands(CLI::App& app, Context& context);      // login, logout
void AddK40SettingsCommands(CLI::App& app, Context& context);    // settings
void AddK40DiagnosticsCommands(CLI::App& app, Context& context); // diagnostics

// Programs and recordings.
void AddK40ProgramsCommands(CLI::App& app, Context& context); // program ..., recording ...

// Inputs, outputs and control parameters.
void AddK40IoCommands(CLI::App& app, Context& context);      // io
void AddK40ControlCommands(CLI::App& app, Context& context); // control

// Further demo steps on a K40 (login, settings).
void K40Demo(Context& context);
} // namespace ctlr
