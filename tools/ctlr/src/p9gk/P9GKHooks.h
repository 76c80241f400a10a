#pragma once

// The P9GK's share of the tool: the feature commands it answers.

namespace CLI {
class App;
}

namespace ctlr {
class Context;

// login, logout, settings, control
void AddP9GKCommands(CLI::App& app, Context& context);
// calendar, acquire (CalendarCommands.cpp)
void AddP9GKCalendarCommands(CLI::App& app, Context& context);
// Inputs and outputs: io.
void AddP9GKIoCommands(CLI::App& app, Context& context);

} // namespace ctlr
