/*
 * Starts the command-line tool as a child process for the end-to-end tests and hands back its exit
 * status and both output streams. The launchers differ in the command line, environment, timeout
 * and callback they prepare, and lead to one private runner. It spawns the child, feeds its input,
 * collects output until both streams close or the deadline passes, and then reaps it. The JSON
 * helpers on top tie a printed result to the exit status it calls for, and strip derived fields so
 * that records can be compared.
 */
#include "RunTool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace ctlrtest {

namespace {
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Runs argv[0] (a full path) with the rest as its arguments.
// `tick`, when set, is called with the child's pid every few milliseconds
// while it runs.
ToolRun Run(const std::vector<std::string>& argvIn, const std::string& input, int timeoutSeconds,
            const std::vector<std::string>& env, const std::function<void(pid_t)>& tick = {}) {
    // Close-on-exec keeps the child from inheriting the parent's ends. The copies made by the dup2
    // actions below do not carry the flag, so 0, 1 and 2 survive the exec. Without it the child
    // would hold the writing end of its own input and could not see that input end.
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<std::string> argvStore = argvIn;
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the child's ends: while it held a writing end itself, the
    // reads below could not reach the end of the output.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) throw std::runtime_error(std::string("spawn: ") + std::strerror(rc));
    if (!input.empty()) (void)!write(inPipe[1], input.data(), input.size());
    close(inPipe[1]);

    ToolRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (tick) tick(pid);
        // Without a tick, poll may sleep for all the time left; with one, for at most 5 ms, so
        // 2000 ms left gives a wait of 5 and 3 ms left a wait of 3.
        const int wait = tick ? std::min<int>(5, static_cast<int>(left.count())) : static_cast<int>(left.count());
        if (poll(fds, 2, wait) <= 0) continue;
        for (auto& f : fds) {
            // A finished stream has fd -1, which poll ignores. POLLHUP counts like POLLIN, because
            // a closed stream may still hold data and needs the read that returns 0 to be counted
            // as done.
            if (f.fd < 0 || (f.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buf[4096];
            const ssize_t k = read(f.fd, buf, sizeof buf);
            if (k > 0) {
                (f.fd == outPipe[0] ? run.out : run.err).append(buf, static_cast<std::size_t>(k));
            } else {
                close(f.fd);
                f.fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // The kill is looked at first, so a timeout gives -9 instead of 137 (128 + 9 for SIGKILL).
    // Otherwise an exit code of 3 stays 3, and an end by SIGTERM, 15, gives 143.
    run.status = killed ? -9 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return run;
}

} // namespace

int ExpectedStatus(const nlohmann::json& out) {
    // The results that are not a success, and a stored record reported as
    // corrupted; every other value (device states among them) is a success.
    static const int failures[] = {-1, -2, -3, -4, -10, -11, -12, -13, -14, -15, -16, -20, -21, -30, -31, -32, -33, -34};
    if (!out.is_object() || !out.contains("result") || !out["result"].is_number_integer()) return 0;
    const int result = out["result"].get<int>();
    // Tested before the table, which holds these two as well: -12 gives 4 here, while -14 goes on
    // to the loop and gives 3.
    if (result == -12 || result == -13) return 4; // no answer
    for (const int f : failures)
        if (result == f) return 3; // the device refused
    return 0;
}

ToolRun RunCtlr(const std::vector<std::string>& args, const std::string& input, int timeoutSeconds,
                const std::vector<std::string>& env) {
    std::vector<std::string> argv{CTLR_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, input, timeoutSeconds, env);
}

ToolRun RunCtlrSignalled(const std::vector<std::string>& args, int signal, const std::function<bool()>& ready,
                         int timeoutSeconds) {
    std::vector<std::string> argv{CTLR_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    bool sent = false;
    return Run(argv, {}, timeoutSeconds, {}, [&](pid_t pid) {
        // Once the signal is sent, ready() is not asked again. If the program ends before ready()
        // holds, no signal is sent and the run reports its ordinary status.
        if (!sent && ready()) {
            kill(pid, signal);
            sent = true;
        }
    });
}

ToolRun RunCtlrWatching(const std::vector<std::string>& args, const std::string& input,
                        const std::vector<std::string>& env, const std::function<void(int pid)>& tick) {
    std::vector<std::string> argv{CTLR_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, input, 60, env, [&](pid_t pid) { tick(static_cast<int>(pid)); });
}

ToolRun RunShell(const std::string& script, int timeoutSeconds) {
    return Run({"/bin/sh", "-c", script}, {}, timeoutSeconds, {std::string("CTLR=") + CTLR_EXE});
}

ToolRun RunCtlrAs(unsigned uid, unsigned gid, const std::vector<std::string>& args) {
    if (access(kSetpriv, X_OK) != 0) return {};
    std::vector<std::string> argv{kSetpriv, "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                  "--clear-groups", CTLR_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, {}, 60, {});
}

ToolRun RunCtlrOn(const std::string& port, int address, const std::vector<std::string>& args,
                  const std::string& input, const std::vector<std::string>& env) {
    std::vector<std::string> all{"--port", port, "--address", std::to_string(address)};
    all.insert(all.end(), args.begin(), args.end());
    return RunCtlr(all, input, 60, env);
}

nlohmann::json RunCtlrJson(const std::string& port, int address, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    std::vector<std::string> all{"--json"};
    all.insert(all.end(), args.begin(), args.end());
    const auto run = RunCtlrOn(port, address, all, {}, env);
    // Output that is not one JSON document throws here, before the status is compared. A wrong
    // status only marks the test as failed; the parsed output is still returned.
    auto out = nlohmann::json::parse(run.out);
    EXPECT_EQ(run.status, ExpectedStatus(out)) << run.err;
    return out;
}

nlohmann::json RawFields(const nlohmann::json& printed) {
    if (printed.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& e : printed)
            out.push_back(RawFields(e));
        return out;
    }
    if (!printed.is_object()) return printed;
    nlohmann::json out = nlohmann::json::object();
    // Works down through nested objects and arrays: {"errors": 0, "errors_name": "no_errors"}
    // becomes {"errors": 0}. The underscore matters, since a raw field such as "szName" has to
    // stay.
    for (const auto& [key, value] : printed.items())
        if (!key.ends_with("_name") && !key.ends_with("_utc")) out[key] = RawFields(value);
    return out;
}

} // namespace ctlrtest
