// `ctlr program ...` and the program operations of `ctlr call` against two
// simulated K12Xs on one pseudo-terminal line, of opposite byte orders: the
// program list, a program copied from one controller to the other and read
// back the same, files refused before anything is sent (naming the field),
// locks kept in the header, and the feature commands on a model without
// programs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "K12XDevice.h"
#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::ToolRun;
using nlohmann::json;
namespace fs = std::filesystem;

// Runs the command-line tool against a simulated pseudo-terminal line with a little-endian K12X at
// address 3, a big-endian one at address 4 and a base model at address 9. The line lives as long
// as the fixture, so programs written, locks set and a login made by one tool run are still there
// for the next run in the same test, and the order of runs matters. Program documents travel
// through JSON files in a directory of the test's own. Checks look at the tool's status and
// output, and at the request counters of the simulated devices to show what was sent.
class CtlrK12XPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // The order here fixes the indexes in devices: 0 is the controller at address 3, 1 the one
        // at address 4. The base model added afterwards is not kept there.
        for (const auto& [address, order] : {std::pair{std::uint8_t{3}, ctlrsim::ByteOrder::Little},
                                             std::pair{std::uint8_t{4}, ctlrsim::ByteOrder::Big}}) {
            ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k12x");
            setup.address = address;
            setup.order = order;
            setup.serialNumber = 12300u + address;
            devices.push_back(&line.Add(ctlrsim::MakeK12XDevice(setup)));
        }
        line.Add(ctlrsim::MakeDevice("base", 9, ctlrsim::ByteOrder::Little, 1009));
        line.Start();
        // The process id and the test's name keep tests that run at the same time from sharing or
        // deleting one another's files.
        dir = fs::temp_directory_path() / ("ctlr-k12x-programs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun Ctlr(const std::vector<std::string>& args, int address = 3,
                 const std::vector<std::string>& env = {}) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args, {}, env);
    }
    json Json(const std::vector<std::string>& args, int address = 3) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), address, args);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // A file that cannot be opened gives an empty string, which json::parse in the callers then
    // rejects with an exception.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the tool is started on it. An existing file is replaced.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // The program as a device holds it, without what the device stamps itself.
    static json Comparable(json program) {
        // The argument is a copy, so the caller's document keeps both fields and can still be
        // edited or sent.
        program["header"].erase("dwLastModify");
        program.erase("device"); // where and when the file was made
        return program;
    }
    // Takes an index into devices, not a line address, and adds up three request counters. They
    // accumulate over the tool runs of a test, so a zero at the end speaks for all the runs before
    // it.
    std::uint64_t Writes(std::size_t device) const {
        const auto& d = *devices.at(device);
        return d.Received(0x81) + d.Received(0x85) + d.Received(0x87);
    }

    ctlrsim::Line line;
    std::vector<ctlrsim::Device*> devices;
    fs::path dir;
};

// The text form hides free programs and counts them, so 93 hidden out of 100 leaves 7 shown. The
// JSON form gives all 100 entries, and is read from the big-endian controller.
TEST_F(CtlrK12XPrograms, ListsThePrograms) {
    const auto text = Ctlr({"program", "list"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("slope"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("technology"), std::string::npos) << text.out; // the stress relief's lock
    EXPECT_NE(text.out.find("corrupted"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("93 free programs not shown"), std::string::npos) << text.out;

    const auto list = Json({"program", "list"}, 4);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0]["header"]["validity"], 0xAE);
    EXPECT_EQ(list[0]["header"]["bStepsCount"], 6);
    EXPECT_EQ(list[1]["header"]["programType"], 2);
    // 0x3D is the validity of a slot that holds no program, the same value the copy test expects
    // of the unwritten slot 30.
    EXPECT_EQ(list[99]["header"]["validity"], 0x3D);
}

TEST_F(CtlrK12XPrograms, AProgramCopiedToTheControllerOfTheOtherByteOrderReadsBackTheSame) {
    const auto file = Path("tempering.json");
    const auto got = Ctlr({"program", "get", "0", "-o", file});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.out.find("written to"), std::string::npos) << got.out;
    json program = json::parse(Read(file));
    // The document carries all nine step slots, more than the 6 steps the listing test finds in
    // the header of program 0.
    ASSERT_EQ(program["steps"].size(), 9u);
    ASSERT_EQ(program["relays"]["relays"].size(), 4u);
    EXPECT_EQ(program["steps"][1]["iGoalValue"], 4500);
    EXPECT_EQ(program["relays"]["relays"][1]["programFunction"], 8); // bands
    EXPECT_EQ(program["relays"]["relays"][1]["band"]["bDeviationPlus"], 20);

    // The number on the command line wins over the one in the file: program 0 is stored as 30, and
    // the tool says so.
    const auto set = Ctlr({"program", "set", "30", file}, 4);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("the file held program 0"), std::string::npos) << set.out;

    // The number stands in the header and again in each step, so the expected document needs 30 in
    // all of these places before it can equal what is read back.
    program["header"]["bProgramNumber"] = 30;
    for (auto& step : program["steps"])
        step["bProgramNumber"] = 30;
    const auto back = Json({"program", "get", "30"}, 4);
    EXPECT_EQ(Comparable(back), Comparable(program));
    EXPECT_EQ(Json({"program", "get", "30"}, 3)["header"]["validity"], 0x3D); // the source is untouched

    // The same through `ctlr call`, the whole output of the read as the write's input.
    const auto read = Json({"call", "ProgramOne_Get", R"({"dwProgramNumber": 1})"}, 3);
    ASSERT_EQ(read["result"], 0);
    json args = read;
    args.erase("result");
    args["dwProgramNumber"] = 31;
    args["lpcProgram"]["header"]["bProgramNumber"] = 31;
    // Program 1 carries the technology lock and nobody is logged in here; a header that asks for a
    // lock above the current level would be refused.
    args["lpcProgram"]["header"]["prgLock"] = 0;
    const auto write = Json({"call", "ProgramOne_Set", args.dump()}, 4);
    EXPECT_EQ(write["result"], 0);
    const auto copied = Json({"call", "ProgramOne_Get", R"({"dwProgramNumber": 31})"}, 4);
    // The arguments changed the number in the header alone and left the steps at 1, yet the steps
    // are expected back with 31: the write gives them the number of their new program.
    EXPECT_EQ(copied["lpcProgram"]["steps"], [&] {
        json steps = read["lpcProgram"]["steps"];
        for (auto& step : steps)
            step["bProgramNumber"] = 31;
        return steps;
    }());
    EXPECT_EQ(copied["lpcProgram"]["relays"], read["lpcProgram"]["relays"]);
}

TEST_F(CtlrK12XPrograms, AFileThatDoesNotDescribeAK12XProgramIsRefusedBeforeAnythingIsSent) {
    const auto good = Path("good.json");
    ASSERT_EQ(Ctlr({"program", "get", "0", "-o", good}).status, 0);
    const json program = json::parse(Read(good));

    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    };
    // Works on a copy, so each case differs from the good program in one place. Writing through a
    // JSON pointer also creates a missing key, which is how the K40 field gets into a step.
    const auto edited = [&](const char* pointer, const json& value) {
        json p = program;
        p[json::json_pointer(pointer)] = value;
        return p.dump();
    };
    // A key is erased through its parent: for "/relays" the parent is the whole document, for
    // "/relays/relays" the outer relays object.
    const auto without = [&](const char* pointer) {
        json p = program;
        const json::json_pointer at(pointer);
        p[at.parent_pointer()].erase(at.back());
        return p.dump();
    };
    // Values sit just outside what is accepted where that matters: 9 steps are refused although
    // there are nine slots, and 40000 is past 32767, the top of a signed 16-bit goal. Slot 7 lies
    // beyond the steps in use and is checked all the same.
    const Case cases[] = {
        {"not JSON", "{\"header\": ", "not a JSON document"},
        {"an etap that does not exist", edited("/steps/2/stepEtap", 6), "steps[2].stepEtap"},
        {"an unused slot the device would refuse", edited("/steps/7/stepType", 3), "steps[7].stepType"},
        {"flags that are no flags", edited("/steps/0/bFlags", 4), "steps[0].bFlags"},
        {"too many steps", edited("/header/bStepsCount", 9), "header.bStepsCount"},
        {"a program type that does not exist", edited("/header/programType", 3), "header.programType"},
        {"a goal past 16 bits", edited("/steps/1/iGoalValue", 40000), "steps[1].iGoalValue"},
        {"a relay function the device has no code for", edited("/relays/relays/2/programFunction", 6),
         "relays.relays[2].programFunction"},
        {"a relay out of its place", edited("/relays/relays/1/bRelayIndex", 2),
         "relays.relays[1].bRelayIndex"},
        {"a K40 field", edited("/steps/0/wStepTime", 5), "steps[0].wStepTime"},
        {"no relays", without("/relays"), "relays"},
        {"no relay list", without("/relays/relays"), "relays.relays"},
        {"eight slots",
         [&] {
             // Erasing index 8 drops the last of the nine slots, so the list itself is named as
             // wrong and not one of its steps.
             json p = program;
             p["steps"].erase(8);
             return p.dump();
         }(),
         "steps"},
    };
    for (const auto& c : cases) {
        const auto file = Path("bad.json");
        Write(file, c.text);
        const auto run = Ctlr({"program", "set", "0", file});
        EXPECT_NE(run.status, 0) << c.name;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": one line: " << run.err;
    }
    // Covers all thirteen refused runs at once, as the counters are not reset between them.
    EXPECT_EQ(Writes(0), 0u);
    EXPECT_EQ(devices[0]->Received(0x80), 1u); // only the first get's header read reached the device
}

TEST_F(CtlrK12XPrograms, ALockedProgramIsNotWrittenAndTheLockTravelsInTheHeader) {
    const auto file = Path("relief.json");
    ASSERT_EQ(Ctlr({"program", "get", "1", "-o", file}).status, 0);
    const auto denied = Ctlr({"program", "set", "1", file});
    EXPECT_EQ(denied.status, 3); // refused
    EXPECT_NE(denied.err.find("locked above the level logged in"), std::string::npos) << denied.err;
    // The refusal came before this write request reached the controller.
    EXPECT_EQ(devices[0]->Received(0x85), 0u);

    const auto lock = Ctlr({"program", "lock", "3", "staff"});
    EXPECT_NE(lock.status, 0); // logged out: even the lowest lock is refused
    EXPECT_NE(lock.err.find("write_access_denied"), std::string::npos) << lock.err;
    const auto bad = Ctlr({"program", "lock", "3", "wizard"});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("not a level"), std::string::npos) << bad.err;

    // The login is held by the simulated controller, not by the tool's process, so the separate
    // runs below work at this level until the logout.
    ASSERT_EQ(Ctlr({"login", "technology"}, 3, {"CTLR_PASSWORD=3333"}).status, 0);
    const auto locked = Ctlr({"program", "lock", "3", "programs"});
    ASSERT_EQ(locked.status, 0) << locked.err;
    EXPECT_NE(locked.out.find("program 3 locked at level programs (2)"), std::string::npos) << locked.out;
    EXPECT_EQ(
        Json({"call", "ProgramOne_Header_Get", R"({"bProgramNumber": 3})"})["ProgramOne_Header"]["prgLock"],
        2);
    EXPECT_NE(Ctlr({"program", "lock", "3", "producer"}).status, 0); // above the level held
    // Unlocks the stored program while the level still allows it. After the logout, the lock
    // inside the file is then what stands in the way of the next write.
    EXPECT_EQ(Json({"program", "lock", "1", "unlocked"})["result"], 0);
    ASSERT_EQ(Ctlr({"logout"}).status, 0);
    const auto written = Ctlr({"program", "set", "1", file}); // the file still says technology
    EXPECT_NE(written.status, 0);
    // Clearing the lock in the file is the one change between the refused write and the accepted
    // one.
    json unlocked = json::parse(Read(file));
    unlocked["header"]["prgLock"] = 0;
    Write(file, unlocked.dump());
    EXPECT_EQ(Ctlr({"program", "set", "1", file}).status, 0);
}

// Address 9 is the base model; the status is 1 here, unlike the 3 of a locked program.
TEST_F(CtlrK12XPrograms, AModelWithoutProgramsSaysSo) {
    const auto run = Ctlr({"program", "list"}, 9);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("which has no `program list` command"), std::string::npos) << run.err;
}

} // namespace
