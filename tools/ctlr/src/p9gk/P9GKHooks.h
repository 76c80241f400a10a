#pragma once

// The P9GK's share of the tool: the operations it adds to `ctlr call` and
// the feature commands it answers.

namespace CLI {
class App;
}

namespace ctlr {
class Context;
class OperationTable;

void AddP9GKOperations(OperationTable& table);
// acquisition and calendar (CalendarOps.cpp)
void AddP9GKCalendarOperations(OperationTable& table);
// login, logout, settings, control
void AddP9GKCommands(CLI::App& app, Context& context);
// calendar, acquire (CalendarCommands.cpp)
void AddP9GKCalendarCommands(CLI::App& app, Context& context);

} // namespace ctlr
