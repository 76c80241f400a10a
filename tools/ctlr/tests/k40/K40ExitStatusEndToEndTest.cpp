// What a script sees of each kind of failure, on a simulated K40: the exit
// status of the table in `ctlr --help` for each cause, with its words; the
// port held by another process (failing at once, or queued with --wait);
// one command's output piped into another's input on the same port; and
// the password of CTLR_PASSWORD, which the running tool keeps out of its
// environment.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "K12XDevice.h"
#include "K40Device.h"
#include "support/PtyDevice.h"
#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::RunCtlr;
using ctlrtest::ToolRun;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* Password = "Zq9!x";

class K40ExitStatus : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}}) {
            ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
            setup.address = address;
            setup.serialNumber = 42000u + address;
            ctlrsim::K40Options options;
            options.levels[3].password = Password;
            line.Add(ctlrsim::MakeK40Device(setup, options));
        }
        ctlrsim::DeviceSetup other = ctlrsim::ModelSetup("k12x");
        other.address = 3;
        line.Add(ctlrsim::MakeK12XDevice(other));
        line.Start();
        dir = fs::temp_directory_path() /
              ("ctlr-exit-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string File(const std::string& name, const std::string& text) const {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<std::string> On(std::vector<std::string> args, int address = 1) const {
        args.insert(args.begin(), {"--port", line.SlavePath(), "--address", std::to_string(address)});
        return args;
    }

    ctlrsim::Line line;
    fs::path dir;
};

TEST_F(K40ExitStatus, EachCauseHasItsStatus) {
    const std::string notJson = File("bad.json", "{\"header\": ");
    const std::string notAProgram = File("other.json", R"({"header": {}, "steps": []})");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> env;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no command at all", {}, {}, {}, 2, "Usage: ctlr"},
        {"a misspelt option", {"--adress", "2", "identify"}, {}, {}, 2,
         "\"--adress\" is not an option of ctlr; did you mean \"--address\"?"},
        {"a misspelt command", On({"identfy"}), {}, {}, 2, "did you mean \"identify\""},
        {"JSON arguments that do not parse", On({"call", "Info_DateTime_Set", "{"}), {}, {}, 2, "not valid JSON"},
        {"a program file that is no JSON", On({"program", "set", "3", notJson}), {}, {}, 2, "nothing was written"},
        {"a program file with a part missing", On({"program", "set", "3", notAProgram}), {}, {}, 2,
         "nothing was written"},
        {"an empty password", On({"login", "technology"}), "\n", {}, 2, "the password is empty; nothing was sent"},
        {"an empty CTLR_PASSWORD", On({"login", "technology"}), {}, {"CTLR_PASSWORD="}, 2,
         "the password is empty; nothing was sent"},
        {"a file that cannot be read", On({"program", "set", "3", (dir / "none.json").string()}), {}, {}, 1,
         "cannot read"},
        {"a wrong password", On({"login", "technology"}), {}, {"CTLR_PASSWORD=not-it"}, 3, "refused"},
        {"a silent address", On({"identify"}, 9), {}, {}, 4, "address 9: identify: no device answers"},
        {"a port that is not there", {"--port", (dir / "ttyUSB9").string(), "identify"}, {}, {}, 5,
         "open: no such file"},
        {"a port that is no serial device", {"--port", notJson, "clock", "get"}, {}, {}, 5,
         "open: not a serial device"},
        {"done", On({"clock", "get"}), {}, {}, 0, ""},
    };
    for (const auto& c : cases) {
        const auto run = RunCtlr(c.args, c.input, 60, c.env);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
        // Under --json the same status, and its name, in the error object.
        if (c.status == 0 || c.args.empty()) continue;
        auto args = c.args;
        args.insert(args.begin(), "--json");
        const auto j = RunCtlr(args, c.input, 60, c.env);
        EXPECT_EQ(j.status, c.status) << c.what << "\n" << j.err;
        const auto end = j.err.find_last_not_of('\n');
        const auto last = j.err.substr(j.err.rfind('\n', end) == std::string::npos ? 0 : j.err.rfind('\n', end) + 1);
        const auto error = json::parse(last, nullptr, false);
        ASSERT_FALSE(error.is_discarded()) << c.what << "\n" << j.err;
        EXPECT_EQ(error["exit_status"], c.status) << c.what;
    }

    // The device refuses the write; and then it stops answering altogether.
    ctlrsim::Faults refusing;
    refusing.refusals.push_back(ctlrsim::Refusal::Parse("0x61:every:1"));
    line.SetFaults(refusing);
    const auto refused = RunCtlr(On({"clock", "set", "2031-05-17T08:09:10"}));
    EXPECT_EQ(refused.status, 3) << refused.err;
    ctlrsim::Faults silent;
    silent.drop = ctlrsim::FaultRule::Always();
    line.SetFaults(silent);
    const auto lost = RunCtlr(On({"process", "state"}));
    EXPECT_EQ(lost.status, 4) << lost.err;
    line.SetFaults({});

    // The help lists every status of the table.
    const auto help = RunCtlr({"--help"});
    for (const char* row : {"  0    done", "  1    failed", "  2    usage", "  3    the device refused",
                            "  4    no answer", "  5    the port cannot be used", "  128+ "})
        EXPECT_NE(help.out.find(row), std::string::npos) << row;
}

TEST_F(K40ExitStatus, AHeldPortFailsAtOnceOrIsWaitedFor) {
    std::optional<portlink_test::LockHolder> holder;
    holder.emplace(line.SlavePath());
    ASSERT_NE(holder->Pid(), 0);
    const auto busy = RunCtlr(On({"identify"}));
    EXPECT_EQ(busy.status, 5) << busy.err;
    EXPECT_NE(busy.err.find("in use by process " + std::to_string(holder->Pid()) + " (--wait SECONDS"),
              std::string::npos)
        << busy.err;
    const auto gaveUp = RunCtlr(On({"--wait", "0.3", "identify"}));
    EXPECT_EQ(gaveUp.status, 5) << gaveUp.err;

    // The holder lets go while the tool waits: the tool then goes on.
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        holder.reset();
    });
    const auto waited = RunCtlr(On({"--wait", "30", "identify"}));
    release.join();
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_NE(waited.out.find("serial        42001"), std::string::npos) << waited.out;
}

TEST_F(K40ExitStatus, ANamedDeviceOfTheConfigurationFile) {
    const std::string config = File("plant.toml", "[[lines]]\nname = \"hall1\"\nport = \"" + line.SlavePath() +
                                                      "\"\n\n[[devices]]\nname = \"oven2\"\nline = \"hall1\"\n"
                                                      "address = 2\nmodel = \"k40\"\n");
    const auto named = RunCtlr({"--config", config, "--device", "oven2", "identify"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.out.find("serial        42002"), std::string::npos) << named.out;
    const auto fromEnvironment =
        RunCtlr({"identify"}, {}, 60, {"CTLR_CONFIG=" + config, "CTLR_DEVICE=oven9"});
    EXPECT_EQ(fromEnvironment.status, 2) << fromEnvironment.err;
    EXPECT_NE(fromEnvironment.err.find("--device oven9: " + config + " names no such device (it names oven2)"),
              std::string::npos)
        << fromEnvironment.err;
}

TEST_F(K40ExitStatus, AProgramPipedFromOneCommandToAnother) {
    const std::string port = line.SlavePath();
    // Program 2 of the first device onto the second, through a pipe; the
    // second command waits for the first to let the port go.
    const auto piped = ctlrtest::RunShell("\"$CTLR\" --port " + port + " program get 2 | \"$CTLR\" --port " + port +
                                          " --address 2 program set 2 -");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("program 2 written from -"), std::string::npos) << piped.out;
    const auto one = RunCtlr(On({"program", "get", "2", "-o", "-"}));
    const auto two = RunCtlr(On({"program", "get", "2", "-o", "-"}, 2));
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_FALSE(fs::exists("-"));
    auto a = json::parse(one.out), b = json::parse(two.out);
    EXPECT_EQ(a["steps"], b["steps"]);
    EXPECT_EQ(a["relays"], b["relays"]);
    EXPECT_EQ(a["header"]["bStepsCount"], b["header"]["bStepsCount"]);
    // The file says where it comes from; another model will not take it.
    EXPECT_EQ(a["device"]["model"], "k40");
    EXPECT_EQ(a["device"]["serial"], 42001);
    EXPECT_EQ(b["device"]["serial"], 42002);
    EXPECT_TRUE(a["device"]["date"].is_string());
    const auto file = File("k40.json", one.out);
    const auto wrong = RunCtlr(On({"program", "set", "2", file}, 3));
    EXPECT_EQ(wrong.status, 2) << wrong.err;
    EXPECT_NE(wrong.err.find("this file is from a K40 (serial 42001), and this device is a K12X; nothing was written"),
              std::string::npos)
        << wrong.err;
}

TEST_F(K40ExitStatus, ThePasswordOfTheEnvironmentLeavesIt) {
    // Every reply late, so that the login takes long enough to look at.
    ctlrsim::Faults slow;
    slow.replyDelay = std::chrono::milliseconds(100);
    line.SetFaults(slow);
    int looked = 0;
    bool seen = false;
    const std::string port = fs::canonical(line.SlavePath()).string();
    const auto run = ctlrtest::RunCtlrWatching(
        On({"login", "technology"}), {}, {std::string("CTLR_PASSWORD=") + Password}, [&](int pid) {
            // Once the port is open, the tool has long taken the password.
            const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
            bool open = false;
            std::error_code ec;
            for (const auto& fd : fs::directory_iterator(fds, ec))
                open = open || fs::read_symlink(fd.path(), ec).string() == port;
            if (!open) return;
            std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
            ++looked;
            seen = seen || text.find(Password) != std::string::npos || text.find("CTLR_PASSWORD") != std::string::npos;
        });
    line.SetFaults({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(looked, 0);
    EXPECT_FALSE(seen) << "the password stood in /proc/PID/environ";
}

} // namespace

namespace {

// The device falls silent after the Nth reply of a run: a read the command
// makes after that, to the very last one, fails the run as a line failure,
// never shows as an empty list or zeros.
TEST_F(K40ExitStatus, AReadThatGetsNoAnswerFailsTheRun) {
    std::atomic<std::uint64_t> replies{0}, silentAfter{0};
    auto* device = line.Find(1);
    ASSERT_NE(device, nullptr);
    line.SetObserver([&](const ctlrsim::ReplyEvent&) {
        const auto n = ++replies;
        if (silentAfter != 0 && n >= silentAfter) device->SetPowered(false);
    });
    for (const std::vector<std::string>& command : {std::vector<std::string>{"settings"}, {"io"}}) {
        SCOPED_TRACE(command.front());
        replies = 0;
        silentAfter = 0;
        const auto clean = RunCtlr(On(command));
        ASSERT_EQ(clean.status, 0) << clean.err;
        const auto all = replies.load();
        ASSERT_GT(all, 6u);
        // The last read, and one halfway through.
        for (const auto last : {all - 1, all / 2}) {
            replies = 0;
            silentAfter = last;
            device->SetPowered(true);
            const auto cut = RunCtlr(On(command));
            EXPECT_EQ(cut.status, 4) << "silent after reply " << last << " of " << all << "\n" << cut.out << cut.err;
            EXPECT_NE(cut.err.find("no valid reply"), std::string::npos) << cut.err;
        }
        silentAfter = 0;
        device->SetPowered(true);
    }
    line.SetObserver({});
}

} // namespace

namespace {

// A whole K40 backed up, restored onto a second K40 and verified equal; the
// backup is refused by a K12X, which it names.
TEST_F(K40ExitStatus, ABackupRestoresOntoAnotherK40AndVerifies) {
    // Locked programs need the level they are locked at.
    const std::vector<std::string> password = {std::string("CTLR_PASSWORD=") + Password};
    for (int address : {1, 2}) ASSERT_EQ(RunCtlr(On({"login", "technology"}, address), {}, 60, password).status, 0);
    // Program 5 on the first device only, so that the two differ.
    const auto program0 = RunCtlr(On({"program", "get", "0"}));
    ASSERT_EQ(program0.status, 0) << program0.err;
    ASSERT_EQ(RunCtlr(On({"program", "set", "5", "-"}), program0.out).status, 0);

    const auto backup = (dir / "backup").string();
    const auto get = RunCtlr(On({"program", "get", "--all", backup}));
    ASSERT_EQ(get.status, 0) << get.err;
    ASSERT_TRUE(fs::exists(backup + "/program-05.json")) << get.out;
    const json stamp = json::parse(std::ifstream(backup + "/program-05.json"))["device"];
    EXPECT_EQ(stamp["model"], "k40");
    EXPECT_EQ(stamp["serial"], 42001);

    const auto before = RunCtlr(On({"--json", "program", "verify", "--all", backup}, 2));
    EXPECT_EQ(before.status, 1) << before.err;
    EXPECT_NE(before.err.find("differ"), std::string::npos) << before.err;

    const auto set = RunCtlr(On({"program", "set", "--all", backup}, 2));
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    const auto after = RunCtlr(On({"--json", "program", "verify", "--all", backup}, 2));
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    for (const auto& one : json::parse(after.out)) EXPECT_TRUE(one["equal"].get<bool>()) << one.dump();

    const auto wrong = RunCtlr(On({"program", "set", "--all", backup}, 3));
    EXPECT_EQ(wrong.status, 2) << wrong.err;
    EXPECT_NE(wrong.err.find("this file is from a K40 (serial 42001), and this device is a K12X; nothing was written"),
              std::string::npos)
        << wrong.err;
}

} // namespace
