// The tool against one `ctlr-sim` serving a line of every model at once, paced
// as a real line: the main-format models at 19200 baud and the P9 between them
// at 9600. Each device answers only its own format at its own rate.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PrintedJson.h"
#include "RunTool.h"

#ifndef CTLR_SIM_EXE
#error "CTLR_SIM_EXE names the simulator program"
#endif

namespace {

using nlohmann::json;

// ctlr-sim as a process of its own, stopped with SIGTERM at the end.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv{const_cast<char*>("ctlr-sim")};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(CTLR_SIM_EXE, argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = fdopen(out[0], "r");
        char line[256] = {};
        if (out_ && fgets(line, sizeof line, out_)) {
            path_ = line;
            if (!path_.empty() && path_.back() == '\n') path_.pop_back();
        }
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (out_) fclose(out_);
    }
    const std::string& Path() const { return path_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::string path_;
};

struct Member {
    int address;
    const char* family;
    const char* operation; // one of the model's own, read only
    const char* field;     // in its JSON output
};

// The line of the example: every model, the K12X big-endian.
const Member Line[] = {
    {1, "k40", "ProducerSettings_Get", "ProducerSettings"},
    {2, "k12X", "ProducerSettings_Get", "ProducerSettings"},
    {3, "k12", "ProgramsGlobal_Settings_Get", nullptr},
    {4, "p9", "Equiterm_Settings_Get", "lpsValue"},
    {5, "p9gk", "ProducerSettings_Get", "lpsParam"},
};

TEST(CtlrMixedLineEndToEnd, ScansEveryModelAndCallsEachBetweenTheOthers) {
    SimProcess sim({"--device", "k40:1", "--device", "k12x:2:be", "--device", "k12:3", "--device", "p9j:4",
                    "--device", "p9gk:5", "--pace"});
    ASSERT_FALSE(sim.Path().empty()) << "ctlr-sim printed no tty";

    const auto found = ctlrtest::RunCtlrJson(sim.Path(), 1, {"scan", "1-5"});
    ASSERT_EQ(found.size(), std::size(Line)) << found.dump();
    for (std::size_t i = 0; i < std::size(Line); ++i) {
        EXPECT_EQ(found[i]["address"], Line[i].address);
        EXPECT_EQ(found[i]["family_name"], Line[i].family) << found[i].dump();
        // The P9's in its own format, through its own driver.
        EXPECT_EQ(found[i]["serial"], 10000 + Line[i].address) << found[i].dump();
        EXPECT_FALSE(found[i].contains("failed")) << found[i].dump();
    }

    // Each model's own operation, each call between calls to the others; the
    // P9 in its own format and rate between main-format exchanges.
    const int order[] = {1, 4, 2, 5, 3, 4, 1, 5, 2, 3};
    for (const int address : order) {
        const Member& m = Line[address - 1];
        const auto r = ctlrtest::RunCtlrJson(sim.Path(), address, {"call", m.operation});
        EXPECT_EQ(r["result"], 0) << address << " " << m.operation << " " << r.dump();
        if (m.field) {
            EXPECT_TRUE(r.contains(m.field)) << address << " " << r.dump();
        }
    }
    // The model's operations are offered only at its own address.
    const auto p9 = ctlrtest::RunCtlrOn(sim.Path(), 4, {"call", "ProducerSettings_Get"});
    EXPECT_NE(p9.status, 0);
    EXPECT_NE(p9.err.find("no such operation"), std::string::npos) << p9.err;
}

TEST(CtlrMixedLineEndToEnd, TheDemoWalksAMixedLineAndEachModelAlone) {
    const auto mixed = ctlrtest::RunCtlr({"demo", "--line", "mixed"}, {}, 120);
    ASSERT_EQ(mixed.status, 0) << mixed.err << mixed.out;
    for (const char* expected : {"  1  k40", "  2  k12X", "  3  k12", "  4  p9", "  5  p9gk", "week program read",
                                 "0 of them at the wrong rate"})
        EXPECT_NE(mixed.out.find(expected), std::string::npos) << expected << "\n" << mixed.out;
    // Three whole programs, one from each model that stores them.
    std::size_t programs = 0;
    for (auto at = mixed.out.find("program 1 read whole"); at != std::string::npos;
         at = mixed.out.find("program 1 read whole", at + 1))
        ++programs;
    EXPECT_EQ(programs, 3u) << mixed.out;

    // Alone, each model is found whatever it is and walked through its own way.
    for (const char* model : {"k12x", "k12", "p9j", "p9gk"}) {
        const auto run = ctlrtest::RunCtlr({"demo", "--model", model, "--seconds", "1"}, {}, 120);
        EXPECT_EQ(run.status, 0) << model << "\n" << run.err << run.out;
        EXPECT_NE(run.out.find("Done."), std::string::npos) << model << "\n" << run.out;
    }
}

// The devices of a configuration file: two that answer (one of them a P9,
// asked in its own format first), one that is silent, one whose file expects
// another model than the one at its address, and one on a port that is not
// there.
TEST(CtlrMixedLineEndToEnd, DevicesListsTheFilesDevicesAndWhichAnswer) {
    SimProcess sim({"--device", "k40:1", "--device", "p9j:4", "--device", "k12:3"});
    ASSERT_FALSE(sim.Path().empty()) << "ctlr-sim printed no tty";
    char dir[] = "/tmp/ctlr-devices-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/ctlr.toml";
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f,
                     "[[lines]]\nname = \"hall1\"\nport = \"%s\"\n\n"
                     "[[devices]]\nname = \"oven1\"\nline = \"hall1\"\naddress = 1\nmodel = \"k40\"\n\n"
                     "[[devices]]\nname = \"dryer\"\nline = \"hall1\"\naddress = 4\nmodel = \"p9\"\n\n"
                     "[[devices]]\nname = \"gone\"\nline = \"hall1\"\naddress = 7\nmodel = \"k12\"\n\n"
                     "[[devices]]\nname = \"wrong\"\nline = \"hall1\"\naddress = 3\nmodel = \"k40\"\n\n"
                     "[[lines]]\nname = \"hall2\"\nport = \"%s/no-such-port\"\n\n"
                     "[[devices]]\nname = \"far\"\nline = \"hall2\"\naddress = 1\n",
                     sim.Path().c_str(), dir);
        std::fclose(f);
    }
    const auto run = ctlrtest::RunCtlr({"--json", "--config", file, "devices"}, {}, 60);
    const auto text = ctlrtest::RunCtlr({"--config", file, "devices"}, {}, 60);
    std::remove(file.c_str());
    rmdir(dir);
    EXPECT_NE(text.out.find("yes: k40, serial 10001"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("yes: p9, serial 10004"), std::string::npos) << text.out;
    // Not every device answers as the file has it: no answer, the list printed all the same.
    EXPECT_EQ(run.status, 4) << run.err;
    const auto list = json::parse(run.out);
    ASSERT_EQ(list.size(), 5u) << run.out;
    struct Expected {
        const char* name;
        int address;
        bool answers;
        json model, serial;
        bool problem;
    } const expected[] = {
        {"oven1", 1, true, "k40", 10001, false},
        {"dryer", 4, true, "p9", 10004, false},
        {"gone", 7, false, nullptr, nullptr, false},
        {"wrong", 3, true, "k12", 10003, true},
        {"far", 1, false, nullptr, nullptr, true},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& d = list[i];
        const auto& e = expected[i];
        EXPECT_EQ(d["name"], e.name) << d.dump();
        EXPECT_EQ(d["line"], i < 4 ? "hall1" : "hall2") << d.dump();
        EXPECT_EQ(d["address"], e.address) << d.dump();
        EXPECT_EQ(d["answers"], e.answers) << d.dump();
        EXPECT_EQ(d["model"], e.model) << d.dump();
        EXPECT_EQ(d["serial"], e.serial) << d.dump();
        EXPECT_EQ(!d["problem"].is_null(), e.problem) << d.dump();
    }
    EXPECT_EQ(list[0]["port"], sim.Path());
    EXPECT_NE(list[3]["problem"].get<std::string>().find("expected a k40, found a k12"), std::string::npos);
    // A port that cannot be opened is told for its devices; the other line is asked all the same.
    EXPECT_NE(list[4]["problem"].get<std::string>().find("port: no such file"), std::string::npos) << list[4];

    // A file that is not there: a usage error, nothing asked.
    EXPECT_EQ(ctlrtest::RunCtlr({"--config", file, "devices"}, {}, 60).status, 2);
}

// The process values of every model in one shape, and the device's times
// beside their raw seconds as dates.
TEST(CtlrMixedLineEndToEnd, ProcessValuesOfEveryModelInOneShape) {
    SimProcess sim({"--device", "k40:1", "--device", "k12x:2:be", "--device", "k12:3", "--device", "p9j:4",
                    "--device", "p9gk:5"});
    ASSERT_FALSE(sim.Path().empty()) << "ctlr-sim printed no tty";
    for (const auto& m : Line) {
        const auto v = ctlrtest::RunCtlrJson(sim.Path(), m.address, {"process", "values"});
        ASSERT_TRUE(v["bands"].is_array() && !v["bands"].empty()) << m.family << " " << v.dump();
        EXPECT_TRUE(v["bands"][0].contains("rValueMeasured")) << m.family << " " << v.dump();
        EXPECT_EQ(v["header"]["errors_name"], "no_errors") << m.family << " " << v.dump();
        EXPECT_EQ(v["header"]["dwSecTime_utc"].get<std::string>().back(), 'Z') << m.family << " " << v.dump();
    }
}

// Every read command of every model (those the model has; a P9 pays for the
// main-format probe at every run, so it is asked its own few): the JSON
// parses, and has no NUL in a text, no float noise, and beside its raw fields
// only their names and dates.
TEST(CtlrMixedLineEndToEnd, EveryReadCommandOfEveryModelPrintsCleanJson) {
    SimProcess sim({"--device", "k40:1", "--device", "k12x:2:be", "--device", "k12:3", "--device", "p9j:4",
                    "--device", "p9gk:5"});
    ASSERT_FALSE(sim.Path().empty()) << "ctlr-sim printed no tty";
    using Command = std::vector<std::string>;
    const Command common[] = {{"identify"}, {"clock", "get"}, {"process", "state"}, {"process", "values"}};
    const struct {
        int address;
        std::vector<Command> own;
    } models[] = {
        {1, {{"settings"}, {"diagnostics"}, {"program", "list"}, {"program", "get", "1"}, {"recording", "list"},
             {"recording", "get", "0"}, {"io"}, {"control"}}},
        {2, {{"settings"}, {"diagnostics"}, {"program", "list"}, {"program", "get", "1"}, {"recording", "list"},
             {"recording", "get", "0"}, {"io"}, {"control"}, {"acquire"}}},
        {3, {{"program", "list"}, {"program", "get", "1"}, {"io"}, {"control"}}},
        {4, {{"curve"}, {"week"}}},
        {5, {{"settings"}, {"io"}, {"control"}, {"acquire"}, {"calendar"}}},
    };
    for (const auto& m : models) {
        std::vector<Command> commands = m.own;
        for (const auto& c : common)
            if (m.address != 4 || c[0] != "process" || c[1] != "state") commands.push_back(c); // no P9 process state
        for (const auto& c : commands) {
            std::string where = std::to_string(m.address);
            for (const auto& w : c) where += " " + w;
            const auto run = ctlrtest::RunCtlrOn(sim.Path(), m.address, [&] {
                Command args{"--json"};
                args.insert(args.end(), c.begin(), c.end());
                return args;
            }());
            EXPECT_EQ(run.status, 0) << where << ": " << run.err;
            json printed;
            try {
                printed = json::parse(run.out);
            } catch (const json::exception& e) {
                ADD_FAILURE() << where << ": " << e.what() << "\n" << run.out;
                continue;
            }
            jsontest::CheckPrinted(printed, where);
        }
    }
}

} // namespace
