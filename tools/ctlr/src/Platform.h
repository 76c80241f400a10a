#pragma once

// The few things the tool needs from the terminal and the clock, on POSIX and
// on Windows.

#include <ctime>
#include <optional>
#include <string>

namespace ctlr {

bool StdinIsTerminal();
bool StderrIsTerminal();
// Reads one line from standard input into `line`; from a terminal without
// echoing it, after the prompt on stderr (what was typed before the prompt is
// dropped, saying so). False when standard input is closed. The line is read
// in place, so that a password leaves no copies of its own behind. A signal
// that came before, or comes while it waits, ends the process as the signal
// does by default (the terminal's echo given back first).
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
// CTLR_PASSWORD, taken once at start: kept in the process's own memory,
// removed from the environment (its bytes overwritten, so that neither
// /proc/PID/environ nor a core shows it), and the process undumpable from
// then on. Later reads of the environment find nothing.
void TakeEnvironmentPassword();
// The password CTLR_PASSWORD held at start; nullptr when it was not set.
const std::string* EnvironmentPassword();
// Wipes it (at the end of the run).
void WipeEnvironmentPassword();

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
