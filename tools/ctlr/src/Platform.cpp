#include "Platform.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <algorithm>

#include "portlink/Trace.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace ctlr {

namespace {
// Stays 0 until a handler stores a signal, and nothing here sets it back; a later signal
// overwrites an earlier one.
volatile std::sig_atomic_t interruptSignal = 0;
} // namespace

int InterruptSignal() { return interruptSignal; }

const char* SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

#if defined(_WIN32)

namespace {
BOOL WINAPI OnConsoleControl(DWORD type) {
    // Runs on a thread of its own: note the event, let the tool stop itself.
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        interruptSignal = SIGINT;
        return TRUE;
    }
    if (type == CTRL_CLOSE_EVENT) {
        interruptSignal = SIGTERM;
        return TRUE;
    }
    return FALSE;
}
} // namespace

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

int StderrColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Both window edges are inclusive, hence the + 1: Left 0 and Right 119 make 120 columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0)
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool ReadHiddenLine(const std::string& prompt, std::string& line) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails on a pipe or file, so there the mode is neither changed nor put back.
    const bool console = GetConsoleMode(in, &mode) != 0;
    if (console) SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (console) SetConsoleMode(in, mode);
    std::fputs("\n", stderr);
    if (ok && !line.empty() && line.back() == '\r') line.pop_back();
    return ok;
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

std::string PermissionHint(const std::string&) { return {}; }

#else

namespace {
// The terminal's settings while a hidden prompt has turned its echo off.
termios promptSaved{};
volatile std::sig_atomic_t promptActive = 0;

volatile std::sig_atomic_t echoOff = 0;

// Nothing is being sent while a password is read: give the echo back and end
// as the signal ends a program by default.
void EndAtPrompt(int signal) {
    if (echoOff != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &promptSaved);
    (void)!::write(STDERR_FILENO, "\n", 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void OnInterrupt(int signal) {
    interruptSignal = signal;
    if (promptActive != 0) EndAtPrompt(signal);
}
} // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // A blocking read that the signal interrupts is resumed rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int StderrColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }
bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

bool ReadHiddenLine(const std::string& prompt, std::string& line) {
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    // From here a signal ends the process at once; one that came before
    // (while the device was identified, say) ends it here.
    promptSaved = saved;
    promptActive = 1;
    if (interruptSignal != 0) EndAtPrompt(interruptSignal);
    if (terminal) {
        // What was typed before the prompt stood on the screen and is no
        // password: it is dropped, and the user is told so.
        int pending = 0;
        const bool typedAhead = ::ioctl(STDIN_FILENO, FIONREAD, &pending) == 0 && pending > 0;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        echoOff = 1;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        if (typedAhead) std::fputs("(what was typed before this prompt was dropped)\n", stderr);
    }
    if (terminal) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        echoOff = 0;
        std::fputs("\n", stderr);
    }
    promptActive = 0;
    return ok;
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::string PermissionHint(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // Only where the device's group may read and write it, and this process
    // is not in that group.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) || ::geteuid() == st.st_uid) return {};
    if (::getegid() == st.st_gid) return {};
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<std::size_t>(i)] == st.st_gid) return {};
    const group* g = ::getgrgid(st.st_gid);
    if (g == nullptr || g->gr_name == nullptr) return {};
    const std::string name = g->gr_name;
    // Listed in the group, but this login began before that.
    if (const passwd* me = ::getpwuid(::geteuid()); me != nullptr && me->pw_name != nullptr)
        for (char** member = g->gr_mem; member != nullptr && *member != nullptr; ++member)
            if (std::string(*member) == me->pw_name)
                return "you were added to group " + name + " after this login began: log in again";
    return "add yourself to group " + name;
}

#endif

namespace {
std::string environmentPassword;
bool environmentPasswordSet = false;
std::optional<SecretHeld> environmentPasswordHeld;
} // namespace

void TakeEnvironmentPassword() {
    char* value = std::getenv("CTLR_PASSWORD");
    if (value == nullptr) return;
    environmentPasswordHeld.emplace();
    environmentPassword.reserve(std::max<std::size_t>(256, std::strlen(value) + 1));
    environmentPassword.assign(value);
    environmentPasswordSet = true;
    // The whole entry, name too, as it stands in the process's first memory
    // (which /proc/PID/environ shows), once it is out of the list.
    static constexpr std::string_view name = "CTLR_PASSWORD=";
    char* entry = value - name.size();
    const std::size_t size = name.size() + std::strlen(value);
    const bool whole = std::string_view(entry, name.size()) == name;
#if defined(_WIN32)
    _putenv_s("CTLR_PASSWORD", "");
#else
    ::unsetenv("CTLR_PASSWORD");
#endif
    if (whole) Telvik::IO::CommunicationInterfaces::WipeSecret(entry, size);
    else Telvik::IO::CommunicationInterfaces::WipeSecret(value, std::strlen(value));
}

const std::string* EnvironmentPassword() { return environmentPasswordSet ? &environmentPassword : nullptr; }

void WipeEnvironmentPassword() {
    Telvik::IO::CommunicationInterfaces::WipeSecret(environmentPassword);
    environmentPasswordSet = false;
    environmentPasswordHeld.reset();
}

#if defined(__linux__)
SecretHeld::SecretHeld() : previous_(::prctl(PR_GET_DUMPABLE)) { ::prctl(PR_SET_DUMPABLE, 0); }
SecretHeld::~SecretHeld() {
    if (previous_ > 0) ::prctl(PR_SET_DUMPABLE, previous_);
}
#else
SecretHeld::SecretHeld() = default;
SecretHeld::~SecretHeld() = default;
#endif

} // namespace ctlr
