#pragma once

// The few things the tool needs from the terminal and the clock, on POSIX and
// on Windows.

#include <ctime>
#include <optional>
#include <string>

namespace ctlr {

bool StdinIsTerminal();
bool StderrIsTerminal();
// Reads one line from the terminal without echoing it (the prompt goes to
// stderr); nothing when standard input is closed.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);
std::tm LocalTime(std::time_t when);
// What to do about a device this process may not open, when that is certain
// ("add yourself to group dialout"); empty otherwise.
std::string PermissionHint(const std::string& path);

} // namespace ctlr
