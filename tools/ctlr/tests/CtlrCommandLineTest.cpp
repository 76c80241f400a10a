// The command line as a user and a shell script meet it: options anywhere,
// misspelt commands named, exit statuses that tell the kinds of failure
// apart, JSON that a script can read (one object per line when watching,
// errors as objects), and the completions and the man page made from the
// same help.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "ctlrsim/Device.h"
#include "ctlrsim/Line.h"

namespace {

using ctlrtest::RunCtlr;
using ctlrtest::ToolRun;
using nlohmann::json;

// Every test gets a line of its own with simulated devices at addresses 1 and 3, and runs the tool
// as a separate program against the path of that line. Address 2 is left empty between them, which
// the scan test relies on, and address 9 has no device either, so it serves wherever a test wants
// silence. Ctlr hands over the port and an address; tests that place --port themselves, or leave
// it out, use RunCtlr.
class CtlrCommandLine : public ::testing::Test {
protected:
    // The addresses and serial numbers here are read back as literals by the scan and address
    // tests, so a change must be carried there too. Both devices are on the line before it starts.
    void SetUp() override {
        ctlrsim::DeviceSetup one;
        one.address = 1;
        one.serialNumber = 1001;
        device = &line.Emplace<ctlrsim::CommonDevice>(one);
        ctlrsim::DeviceSetup three;
        three.address = 3;
        three.serialNumber = 3003;
        line.Emplace<ctlrsim::CommonDevice>(three);
        line.Start();
    }
    ToolRun Ctlr(const std::vector<std::string>& args, int address = 1) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args);
    }
    // The lines of a text, without their ends.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        // getline drops the newline and adds no empty entry for a final one: "a\nb\n" gives two
        // entries and an empty text none. A size of 1 therefore means exactly one line was
        // printed.
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    ctlrsim::Line line;
    ctlrsim::Device* device = nullptr;
};

// RunCtlr is used because the test has to decide itself where --port stands: after the command,
// before it, and behind another option.
TEST_F(CtlrCommandLine, OptionsStandAnywhereAndVersionIsTold) {
    const std::string port = line.SlavePath();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"identify", "--port", port},
             {"--port", port, "identify", "--address", "1"},
             {"clock", "get", "--json", "--port", port},
         }) {
        const auto run = RunCtlr(args);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
    }
    // An exit status of 0 would not show that a trailing --json took effect, so the output itself
    // is parsed; plain text would make json::parse throw and fail the test.
    const auto late = RunCtlr({"clock", "get", "--port", port, "--json"});
    EXPECT_TRUE(json::parse(late.out).contains("wYear")) << late.out;

    const auto version = RunCtlr({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with start position 0 can match only at index 0, so this is a prefix test; the version
    // number after "ctlr " is left open.
    EXPECT_EQ(version.out.rfind("ctlr ", 0), 0u) << version.out;
}

// No row needs a device: the port is missing or is /dev/null, which is no serial line. Standard
// output must stay empty, so that a script reading it never takes an error for data.
TEST_F(CtlrCommandLine, UsageErrorsExitTwoAndNameTheWord) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is a fragment looked for anywhere on stderr. The first two rows hold the whole
    // sentence, because the level has to be right: "gte" is reported against "ctlr clock",
    // "identfy" against "ctlr". The date row expects the error to show a date in the accepted
    // form.
    const Case cases[] = {
        {{"identfy"}, "\"identfy\" is not a command of ctlr; did you mean \"identify\"?"},
        {{"--port", "/dev/null", "clock", "gte"}, "\"gte\" is not a command of ctlr clock; did you mean \"get\"?"},
        {{"scna", "--port", "/dev/null"}, "did you mean \"scan\"?"},
        {{"identify", "--bogus"}, "--bogus"},
        {{"process", "run"}, "N is required"},
        {{"clock", "set", "24.12.2026 18:33", "--port", "/dev/null"}, "2026-12-24 18:35:58"},
        {{"identify"}, "no port given"},
    };
    for (const auto& c : cases) {
        const auto run = RunCtlr(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The same as one JSON object on stderr.
    const auto asJson = RunCtlr({"--json", "identfy"});
    EXPECT_EQ(asJson.status, 2);
    // Asserted before parsing: a second line, such as a usage hint, would make the text as a whole
    // invalid JSON.
    ASSERT_EQ(Lines(asJson.err).size(), 1u) << asJson.err;
    const auto error = json::parse(asJson.err);
    // The object repeats the status of the process, so a log of stderr alone is enough to tell the
    // kind of failure.
    EXPECT_EQ(error["exit_status"], 2);
    EXPECT_EQ(error["kind"], "usage");
    EXPECT_NE(error["error"].get<std::string>().find("did you mean"), std::string::npos);
}

// The injected fault comes last and is taken off again, so that the refusal, the success and the
// silence before it are seen on an undisturbed line.
TEST_F(CtlrCommandLine, TheExitStatusSaysWhetherTheDeviceRefusedOrDidNotAnswer) {
    // A refusal: the JSON is printed as ever, the status is 3.
    const auto refused = Ctlr({"call", "Info_DateTime_Set",
                               R"({"dateTime": {"bSecond": 0, "bMinute": 0, "bHour": 0, "bDay": 0, "bMonth": 0,
                                                "wYear": 2026}})"});
    EXPECT_EQ(refused.status, 3) << refused.err;
    const auto out = json::parse(refused.out);
    EXPECT_LT(out["result"].get<int>(), 0);
    EXPECT_NE(refused.err.find("Info_DateTime_Set: the device refused: "), std::string::npos) << refused.err;

    const auto fine = Ctlr({"call", "Info_DateTime_Get"});
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(json::parse(fine.out)["result"], 0);

    // No answer: 4, in words and as an object under --json.
    const auto silent = Ctlr({"call", "Info_DateTime_Get"}, 9);
    EXPECT_EQ(silent.status, 4) << silent.err;
    const auto silentJson = Ctlr({"--json", "identify"}, 9);
    EXPECT_EQ(silentJson.status, 4);
    ASSERT_EQ(Lines(silentJson.err).size(), 1u) << silentJson.err;
    const auto error = json::parse(silentJson.err);
    EXPECT_EQ(error["kind"], "no_answer");
    // Port, address and operation are fields of their own, so that a script working through
    // several devices need not take the message apart.
    EXPECT_EQ(error["address"], 9);
    EXPECT_EQ(error["port"], line.SlavePath());
    EXPECT_EQ(error["operation"], "identify");

    // An unknown operation name is a usage error even with a good port and an answering device.
    const auto unknown = Ctlr({"call", "Nothing_Like_It"});
    EXPECT_EQ(unknown.status, 2) << unknown.err;

    // A device that answers a write with "stored record corrupted" (0xFF): the
    // libraries go on as after a success, the tool says so and exits 3, for
    // `call` and for a command of its own alike.
    ctlrsim::Faults corrupted;
    corrupted.refusals.push_back(ctlrsim::Refusal::Parse("0x61:every:1:0xFF"));
    // The fault stays on the line for every later run until SetFaults is called with an empty set,
    // so both the clock command and the call below meet it.
    line.SetFaults(corrupted);
    const auto clock = Ctlr({"clock", "set", "2031-05-17T08:09:10"});
    EXPECT_EQ(clock.status, 3) << clock.err;
    EXPECT_NE(clock.err.find("clock set: the device reports a stored record as corrupted"), std::string::npos)
        << clock.err;
    const auto call = Ctlr({"--json", "call", "Info_DateTime_Set", R"({"dateTime": {"wYear": 2031, "bMonth": 5, "bDay": 17}})"});
    EXPECT_EQ(call.status, 3) << call.err;
    EXPECT_EQ(json::parse(call.out)["result_name"], "data_record_corrupted") << call.out;
    // back() on an empty vector is undefined, hence the assertion. Only the last line of stderr
    // has to be the error object; other lines may stand before it.
    ASSERT_FALSE(Lines(call.err).empty());
    EXPECT_EQ(json::parse(Lines(call.err).back())["kind"], "refused") << call.err;
    line.SetFaults({});

    // The leading spaces belong to the searched text, so these checks hold the layout of the
    // status table as well as its words.
    const auto help = RunCtlr({"--help"});
    for (const char* status : {"  2    usage error", "  3    the device refused", "  4    no answer", "  5    the port cannot be used",
                               "  128+ 128 + the signal (130 SIGINT"})
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
}

TEST_F(CtlrCommandLine, WatchingWithJsonPrintsOneObjectPerLine) {
    const auto run = Ctlr({"--json", "process", "values", "--watch", "1.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    // At least two lines are needed to show that watching repeats; a single reading would pass the
    // object check just as well.
    ASSERT_GE(lines.size(), 2u) << run.out;
    for (const auto& l : lines) EXPECT_TRUE(json::parse(l).is_object()) << l;

    // --watch 0 watches until Ctrl-C, which ends it as asked.
    const auto start = std::chrono::steady_clock::now();
    // The clock is started before the program, so the 2.5 seconds until the predicate turns true
    // include its start-up. That has to leave room for the two readings expected below.
    const auto untilStopped = ctlrtest::RunCtlrSignalled(
        {"--json", "process", "values", "--watch", "0", "--port", line.SlavePath()}, SIGINT,
        [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(2500); });
    // Ctrl-C is the normal end of an unlimited watch, so the status is 0 and not the 130 that the
    // help lists for SIGINT.
    EXPECT_EQ(untilStopped.status, 0) << untilStopped.err;
    const auto watched = Lines(untilStopped.out);
    EXPECT_GE(watched.size(), 2u);
    for (const auto& l : watched) EXPECT_TRUE(json::parse(l).contains("header")) << l;
}

TEST_F(CtlrCommandLine, PortsAndScanPrintObjectsOfOneShape) {
    // With --json, --quiet must not change the shape. An empty array passes too, since the machine
    // running the test may have no ports.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--json", "ports"}, {"--json", "ports", "--quiet"}}) {
        const auto run = RunCtlr(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto list = json::parse(run.out);
        ASSERT_TRUE(list.is_array());
        for (const auto& p : list) EXPECT_TRUE(p.is_object() && p["port"].is_string()) << p;
    }
    // Quick: each address asked once; a device found does not hide the next.
    const auto scan = Ctlr({"--json", "scan", "0-4", "--quick"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const auto found = json::parse(scan.out);
    ASSERT_EQ(found.size(), 2u) << found;
    // The checks go by position, so the result has to be in ascending order of address: entry 0 is
    // address 1 with serial 1001, entry 1 is address 3 with serial 3003.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i]["port"], line.SlavePath());
        EXPECT_EQ(found[i]["address"], i == 0 ? 1 : 3);
        EXPECT_EQ(found[i]["serial"], i == 0 ? 1001 : 3003);
    }
}

TEST_F(CtlrCommandLine, AddressGetFindsADeviceBySerialNumberAndFailuresAreInWords) {
    // No address is given here; the serial number alone picks the device, and the reply tells its
    // address.
    const auto bySerial = RunCtlr({"--json", "address", "get", "--serial", "1001", "--port", line.SlavePath()});
    ASSERT_EQ(bySerial.status, 0) << bySerial.err;
    EXPECT_EQ(json::parse(bySerial.out)["bAddress"], 1);
    const auto itself = Ctlr({"address", "get"});
    EXPECT_EQ(itself.status, 0) << itself.err;
    // Without --json the output is the bare number and a newline, so a shell can take it straight
    // into a variable.
    EXPECT_EQ(itself.out, "1\n");

    // Neither device has serial number 4242, so nobody replies to the broadcast and the status is
    // 4, as for a silent address.
    const auto nobody = RunCtlr({"address", "get", "--serial", "4242", "--port", line.SlavePath()});
    EXPECT_EQ(nobody.status, 4);
    EXPECT_NE(nobody.err.find("broadcast: address get: no device with serial number 4242 answered"), std::string::npos)
        << nobody.err;
    const auto unset = RunCtlr({"address", "set", "--serial", "4242", "7", "--port", line.SlavePath()});
    EXPECT_EQ(unset.status, 4);
    EXPECT_NE(unset.err.find("address set: no device with serial number 4242 confirmed the new address 7"),
              std::string::npos)
        << unset.err;
}

TEST(CtlrDocuments, CompletionsAndTheManPageComeFromTheHelp) {
    const auto bash = RunCtlr({"completion", "bash"});
    ASSERT_EQ(bash.status, 0);
    EXPECT_NE(bash.out.find("complete -o default -F _ctlr ctlr"), std::string::npos);
    const auto zsh = RunCtlr({"completion", "zsh"});
    ASSERT_EQ(zsh.status, 0);
    // zsh reads the #compdef tag from the first line of a completion file, so it has to stand at
    // the very start.
    EXPECT_EQ(zsh.out.rfind("#compdef ctlr\n", 0), 0u);
    EXPECT_NE(zsh.out.find("'identify:Family, version"), std::string::npos);
    // zsh is not at hand to run it: the levels, the models and the file's device names are offered.
    for (const char* offered : {"_values 'level' staff programs technology service producer",
                                "--model) _values 'model' k40", "--device) local -a names", "ctlr/ctlr.toml"})
        EXPECT_NE(zsh.out.find(offered), std::string::npos) << offered;

    // The bash script completes commands, their subcommands and options.
    const auto dir = std::filesystem::temp_directory_path() / ("ctlr-completion-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto script = (dir / "ctlr.bash").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before bash sources it.
    std::ofstream(script) << bash.out;
    // The words go into COMP_WORDS as bash would split them, and current is the index of the word
    // being completed, with ctlr as 0. In "ctlr --port /dev/x clock ''" index 4 is the empty word
    // after clock, so its subcommands are offered; the value of --port must not be taken for the
    // command.
    struct Case {
        std::string words;
        int current;
        std::string expected;
    };
    const Case cases[] = {
        {"ctlr clo", 1, "clock"},
        {"ctlr --port /dev/x clock ''", 4, "get set"},
        {"ctlr process values --w", 3, "--watch"},
        {"ctlr login t", 2, "technology"},
        {"ctlr demo --model k12", 3, "k12x k12"},
        {"ctlr --device o", 2, "oven1 oven2"},
    };
    // The last case completes device names out of this file, so it has to be written, and
    // CTLR_CONFIG set for the child shells to inherit, before the loop runs.
    std::ofstream(dir / "ctlr.toml") << "[[lines]]\nname = \"hall1\"\nport = \"/dev/null\"\n"
                                        "[[devices]]\nname = \"oven1\"\nline = \"hall1\"\naddress = 1\n"
                                        "[[devices]]\nname = \"oven2\"\nline = \"hall1\"\naddress = 2\n";
    ::setenv("CTLR_CONFIG", (dir / "ctlr.toml").c_str(), 1);
    for (const auto& c : cases) {
        // Two shells read this text: the one popen starts, then bash. The escaped dollar sign gets
        // COMPREPLY past the first, so that bash expands it after _ctlr has filled it.
        const std::string command = "bash -c \"source " + script + "; COMP_WORDS=(" + c.words +
                                    "); COMP_CWORD=" + std::to_string(c.current) +
                                    "; _ctlr; echo \\${COMPREPLY[*]}\"";
        std::string got;
        // If popen fails, got stays empty and the check below fails, since no expected text is
        // empty.
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, pipe) != nullptr) got += buf;
            ::pclose(pipe);
        }
        // Only the beginning is compared, so further candidates may follow, but the order of the
        // first ones is fixed.
        EXPECT_EQ(got.rfind(c.expected, 0), 0u) << c.words << " -> " << got;
    }
    ::unsetenv("CTLR_CONFIG");
    std::filesystem::remove_all(dir);

    const auto man = RunCtlr({"--man-page"});
    ASSERT_EQ(man.status, 0);
    // The option is searched for in its roff form, where each hyphen is escaped to print as a
    // plain minus that can be copied into a shell.
    for (const char* part : {".TH CTLR 1", ".SH COMMANDS", ".SS \"ctlr clock set\"", "\\fB\\-\\-port\\fR",
                             ".SH \"EXIT STATUS\"", "Read the device clock"})
        EXPECT_NE(man.out.find(part), std::string::npos) << part;
}

} // namespace
