// Runs ctlrd as its own process for a test, on loopback, and talks to it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ctlrd::test {

// A fresh folder under the temporary folder, removed at the end.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ctlrd-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable string.
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test program.
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct Finished {
    // Stays -1 when the process could not be started.
    int status = -1; // exit status, or -signal
    std::string out, err;
};

#ifdef CTLRD_BINARY
class Daemon {
public:
    // Starts ctlrd with `args`; Ready() waits for its first line.
    explicit Daemon(std::vector<std::string> args) {
        int out[2], err[2];
        // O_CLOEXEC closes these four ends in the child at exec; the copies dup2 makes on 1 and 2
        // lack the flag and stay open. It also keeps a second daemon from inheriting the write
        // ends of the first, which would hold back the end of its output.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            // Built in the child from its own copy of the strings, with the closing null that
            // execv requires. If execv fails, the child leaves with 127 through _exit and so skips
            // the exit handlers of the test program.
            std::vector<char*> argv;
            std::string binary = CTLRD_BINARY;
            argv.push_back(binary.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Daemon() {
        // Leaves no process behind, even when an assertion returns from the test early. After an
        // earlier Wait() both calls find done_ set and touch no process.
        Kill(SIGKILL);
        Wait();
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // The port of "listening on http://127.0.0.1:PORT"; nullopt when it
    // ended or did not say so in time.
    std::optional<int> Ready(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        const auto line = ReadLine(timeout);
        if (!line) return std::nullopt;
        const auto colon = line->rfind(':');
        if (line->rfind("listening on http://", 0) != 0 || colon == std::string::npos) return std::nullopt;
        return std::stoi(line->substr(colon + 1));
    }
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // One read may bring several lines, so the buffer is searched before the pipe. What
            // follows the newline stays for the next call, or for Wait().
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, where the time left decides.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const auto n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    void Kill(int sig) {
        // Once the process has been reaped, its id may belong to another one, so done_ stops
        // further signals.
        if (pid_ > 0 && !done_) ::kill(pid_, sig);
    }
    // Waits for the end (killing it after `timeout`) and collects stderr.
    Finished Wait(std::chrono::seconds timeout = std::chrono::seconds(30)) {
        Finished f;
        if (pid_ <= 0) return f;
        const auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (!done_) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                done_ = true;
                // A normal exit gives 0 or more and a death by signal its negative number: SIGKILL
                // shows as -9.
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                break;
            }
            // The loop goes on after the kill, as the process still has to be reaped.
            if (std::chrono::steady_clock::now() > end) ::kill(pid_, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        f.status = status_;
        f.err = Drain(err_);
        // Output that ReadLine() read but did not return, then the rest of the pipe. Lines already
        // returned are not repeated.
        f.out = buffer_ + Drain(out_);
        return f;
    }

private:
    static std::string Drain(int fd) {
        std::string text;
        char chunk[4096];
        pollfd p{fd, POLLIN, 0};
        // A poll without waiting takes what is there now. At the end of the stream poll still
        // reports the pipe, and the read of 0 bytes ends the loop.
        while (fd >= 0 && ::poll(&p, 1, 0) > 0) {
            const auto n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
        return text;
    }
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool done_ = false;
    int status_ = -1;
    std::string buffer_;
};
#endif

// Calls `ready` until it holds or `timeout` passes.
inline bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A last try after the deadline, so the condition is asked at least once even with a timeout
    // of zero.
    return ready();
}

} // namespace ctlrd::test
