// The tool against a simulated K40 that answers late: three replies in ten
// come 650 ms late, after the request has been sent again. A recording read
// and a program write give either the right data or a failed run, never
// wrong data with success. And a password in arguments that do not parse is
// never echoed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "K40Device.h"
#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The line starts without faults, and tests switch the late replies on and off while it runs. The
// directory name holds the process id and the test name, so tests running side by side do not
// share files.
class CtlrK40LateLine : public ::testing::Test {
protected:
    void SetUp() override {
        ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
        setup.address = 1;
        line.Add(ctlrsim::MakeK40Device(setup));
        line.Start();
        dir = fs::temp_directory_path() / ("ctlr-k40-late-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A reply this late can arrive when the tool is already waiting for the answer to a repeated
    // or later request. Taking it for that answer is the mistake these tests would expose.
    void Late() {
        ctlrsim::Faults f;
        f.late = ctlrsim::FaultRule::Share(0.3);
        f.lateBy = 650ms;
        line.SetFaults(f);
    }
    // Replaces the whole set of faults with a default one, so nothing of Late stays in force.
    void Clean() { line.SetFaults({}); }

    ctlrtest::ToolRun Ctlr(const std::vector<std::string>& args, const std::string& input = {}) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), 1, args, input);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // A file that cannot be opened gives an empty string, not an error, so callers have to treat
    // empty as missing.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ctlrsim::Line line;
    fs::path dir;
};

TEST_F(CtlrK40LateLine, ARecordingIsReadRightOrTheRunFails) {
    const auto reference = Path("clean.csv");
    // The reference is read before the faults are switched on. It must not be empty, or an empty
    // or missing late file would count as equal to it.
    ASSERT_EQ(Ctlr({"recording", "get", "1", "--csv", reference}).status, 0);
    const std::string expected = Read(reference);
    ASSERT_FALSE(expected.empty());

    Late();
    int right = 0;
    for (int run = 0; run < 3; ++run) {
        const auto csv = Path("late.csv");
        // Without this, a run that reported success but wrote nothing would be judged by the file
        // of the run before it.
        fs::remove(csv);
        const auto r = Ctlr({"recording", "get", "1", "--csv", csv});
        if (r.status == 0) {
            const bool same = Read(csv) == expected;
            EXPECT_TRUE(same) << "run " << run << ": wrong data reported as success";
            right += same ? 1 : 0;
        }
    }
    // Failed runs are allowed, so the test also passes with 0 of 3 right. The printed count shows
    // how much was really compared.
    std::printf("recording reads on the late line: %d of 3 right and reported so, the others failed\n", right);
}

TEST_F(CtlrK40LateLine, AProgramIsWrittenRightOrTheRunFails) {
    const auto file = Path("program.json");
    ASSERT_EQ(Ctlr({"program", "get", "0", "-o", file}).status, 0);
    json program = json::parse(Read(file));

    int right = 0;
    for (int run = 0; run < 2; ++run) {
        // The values differ in each pass, 610 and 40 in the first, 611 and 41 in the second. A
        // second write that changed nothing but claimed success would thus be noticed.
        program["steps"][1]["valuesWithSlope"]["iGoalValue"] = 610 + run;
        program["steps"][2]["wStepTime"] = 40 + run;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the tool opens it.
        std::ofstream(file) << program.dump(2);
        // Only the write runs on the late line. The faults are off again before the read back, so
        // a difference found there comes from the write.
        Late();
        const auto set = Ctlr({"program", "set", "0", file});
        Clean();
        const auto back = ctlrtest::RunCtlrJson(line.SlavePath(), 1, {"program", "get", "0"});
        if (set.status == 0) {
            const bool same = back["steps"] == program["steps"] && back["relays"] == program["relays"];
            EXPECT_TRUE(same) << "run " << run << ": wrong steps or relays written with success";
            right += same ? 1 : 0;
        }
    }
    std::printf("program writes on the late line: %d of 2 right and reported so, the others failed\n", right);
}

TEST_F(CtlrK40LateLine, APasswordInArgumentsThatDoNotParseIsNotEchoed) {
    const std::string secret = "S3cr3tPw";
    // The invalid escape \q follows the secret, so the parser has already read the password when
    // it fails. An error message that quoted the text read so far would reveal it.
    const auto r = Ctlr({"call", "AccessLevel_Login", "-"},
                        R"({"lpsPassword": {"level": 3, "szPassword": ")" + secret + R"(\q"}})");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("not valid JSON"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
}

} // namespace
