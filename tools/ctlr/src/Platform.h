#pragma once

// The few things the tool needs from the terminal and the clock, on POSIX and
// on Windows.

#include <ctime>
#include <optional>
#include <string>

namespace ctlr {

bool StdinIsTerminal();
bool StderrIsTerminal();
// Reads one line from the terminal into `line` without echoing it (the
// prompt goes to stderr); false when standard input is closed. The line is
// read in place, so that a password leaves no copies of its own behind.
bool ReadHiddenLine(const std::string& prompt, std::string& line);
std::tm LocalTime(std::time_t when);
// The width of the terminal on stderr in columns; 80 when it cannot be told.
int StderrColumns();

// From here on SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on Windows) are
// noted, not fatal: the tool finishes the exchange in flight and stops at the
// next point between exchanges. At a hidden password prompt the terminal's
// echo comes back first and the signal ends the process as usual.
void InstallInterruptHandler();
// The signal noted (SIGINT, SIGTERM), or 0.
int InterruptSignal();
// The signal's name: "SIGINT".
const char* SignalName(int signal);
// What to do about a device this process may not open, when that is certain
// ("add yourself to group dialout"); empty otherwise.
std::string PermissionHint(const std::string& path);

// While one lives, the process cannot be dumped (no core file, no tracing by
// another user) where the system has that switch: a password is in memory.
class SecretHeld {
public:
    SecretHeld();
    ~SecretHeld();
    SecretHeld(const SecretHeld&) = delete;
    SecretHeld& operator=(const SecretHeld&) = delete;

private:
    int previous_ = -1;
};

} // namespace ctlr
