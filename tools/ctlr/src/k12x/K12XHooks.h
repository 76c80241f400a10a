#pragma once

// The K12X's share of the tool: the operations it adds to `ctlr call` and
// the feature commands it answers.

namespace CLI {
class App;
}

namespace ctlr {
class Context;
class OperationTable;

void AddK12XOperations(OperationTable& table);
// login, logout, settings, io, control, diagnostics
void AddK12XCommands(CLI::App& app, Context& context);
// Acquisition and program recordings: their operations; recording list|get, acquire.
void AddK12XRecordingOperations(OperationTable& table);
void AddK12XRecordingCommands(CLI::App& app, Context& context);

// Programs: their operations, and `program list|get|set|lock`.
void AddK12XProgramsOperations(OperationTable& table);
void AddK12XProgramsCommands(CLI::App& app, Context& context);

} // namespace ctlr
