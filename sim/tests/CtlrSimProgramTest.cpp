// The program: prints its tty on the first line, serves it, and ends cleanly
// on SIGTERM.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "HostSide.h"

using namespace simtest;

#ifndef CTLR_SIM_PATH
#error "CTLR_SIM_PATH names the program under test"
#endif

namespace {

TEST(CtlrSimProgram, PrintsItsTtyServesDevicesAndStopsOnSigterm) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // The child's standard output becomes the pipe, from which the parent learns the tty's path.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(CTLR_SIM_PATH, "ctlr-sim", "--device", "k40:3:be", "--device", "p9:5", "--device", "base:9:serial=77",
              "--device", "p9gk:6:derivation=20", "--pace", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit keeps the child from running the test program's own
        // exit handlers.
        _exit(127);
    }
    // With its own write end open, the parent would never see end of file and would hang in fgets
    // if the child died before printing.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    std::string path(line);
    ASSERT_FALSE(path.empty());
    // fgets keeps the newline, which is not part of the path.
    path.pop_back();
    EXPECT_EQ(path.rfind("/dev/", 0), 0u) << path;

    {
        HostPort host(path);
        auto v = host.Main(MainRequest(3, 0x00));
        ASSERT_TRUE(v);
        EXPECT_EQ(MainPayload(*v)[0], 1) << "big-endian";
        auto p = host.P9(P9Request(5, 0x00));
        ASSERT_TRUE(p);
        EXPECT_EQ((*p)[4], 51);
        auto s = host.Main(MainRequest(9, 0x04));
        ASSERT_TRUE(s);
        EXPECT_EQ(MainPayload(*s)[0], 77);
        auto d = host.Main(MainRequest(6, 0x00));
        ASSERT_TRUE(d);
        EXPECT_EQ(MainPayload(*d)[6], 20) << "the family derivation asked for";
    }

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False if the signal itself killed the process, so the program has to handle SIGTERM and exit
    // by itself.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(f);
}

TEST(CtlrSimProgram, RefusesBadArguments) {
    // In order: an unknown model, a missing address, an address above 255, an unknown suffix, and
    // a derivation one above what a byte holds.
    for (const char* arg : {"nosuch:1", "k40", "k40:300", "k40:1:xx", "p9gk:1:derivation=256"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            freopen("/dev/null", "w", stderr);
            execl(CTLR_SIM_PATH, "ctlr-sim", "--device", arg, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << arg;
        EXPECT_NE(WEXITSTATUS(status), 0) << arg;
        // 127 is the child's own code for a failed execl, which must not pass for a refusal.
        EXPECT_NE(WEXITSTATUS(status), 127) << arg;
    }
}

} // namespace
