// The tool against two simulated K12s on one pseudo-terminal line, the second
// in the other byte order, as a person runs it: a program copied from one to
// the other through a file, `ctlr call` over the operations, the feature
// commands, and the K40's own commands refused in one line.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "K12Device.h"
#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::ToolRun;
using nlohmann::json;
namespace fs = std::filesystem;

// Each test gets its own line, devices and scratch directory, so programs or settings written in
// one are not seen by the next. Address 1 is the little-endian K12 and the default for Ctlr and
// Json, address 2 the big-endian one, and address 3 the device without these features. Ctlr
// returns the raw run for tests of failures and messages; Json also checks the exit status against
// the printed result.
class CtlrK12 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [address, order] : {std::pair{std::uint8_t{1}, ctlrsim::ByteOrder::Little},
                                             std::pair{std::uint8_t{2}, ctlrsim::ByteOrder::Big}}) {
            ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k12");
            setup.address = address;
            setup.order = order;
            // Gives serial numbers 12001 and 12002; the copy test relies on the second being one
            // higher than the first.
            setup.serialNumber = 12000u + address;
            // The downcast holds because the device was made by MakeK12Device in the same
            // expression. The pointer is kept for looking inside the device later; its index is
            // the address less one.
            devices.push_back(static_cast<ctlrsim::K12Device*>(&line.Add(ctlrsim::MakeK12Device(setup))));
        }
        line.Add(ctlrsim::MakeDevice("base", 3)); // a controller with none of the features
        line.Start();
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() / ("ctlr-k12-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    ToolRun Ctlr(const std::vector<std::string>& args, int address = 1) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args);
    }
    json Json(const std::vector<std::string>& args, int address = 1) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), address, args);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // A file that cannot be opened gives an empty string, which json::parse then rejects with an
    // exception, so a missing output file still fails the test.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ctlrsim::Line line;
    std::vector<ctlrsim::K12Device*> devices;
    fs::path dir;
};

TEST_F(CtlrK12, AProgramIsCopiedBetweenControllersOfOppositeByteOrder) {
    const std::string file = Path("program0.json");
    const auto get = Ctlr({"program", "get", "0", "-o", file});
    ASSERT_EQ(get.status, 0) << get.err;
    const json program = json::parse(Read(file));
    EXPECT_EQ(program["header"]["programType"], 0);
    EXPECT_EQ(program["segments"][1]["sValue"], 9500);
    EXPECT_EQ(program["ending"]["opt1"]["sValue_FlapSwitchOn"], 8000);

    // The number on the command line decides where the program goes: program 0 from the first
    // device is stored as 12 on the second, and the tool mentions the number in the file.
    const auto set = Ctlr({"program", "set", "12", file}, 2);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("the file held program 0"), std::string::npos) << set.out;

    // The same program on the other device, apart from its number; and the
    // same values in that device's own byte order.
    const auto back = Ctlr({"program", "get", "12"}, 2);
    ASSERT_EQ(back.status, 0) << back.err;
    json expected = program;
    expected["header"]["bProgramNumber"] = 12;
    json got = json::parse(back.out);
    // The serial numbers are 12001 in the file and 12002 in the new reading, so the device block
    // must differ and is removed from both sides before the whole programs are compared.
    EXPECT_EQ(got["device"]["serial"], expected["device"]["serial"].get<int>() + 1) << "the file says its device";
    got.erase("device"); // where and when the file was made
    expected.erase("device");
    EXPECT_EQ(got, expected);
    // Looks at the stored bytes, which a round trip through the tool could not prove. 9500 is
    // 0x251C: the little-endian device holds 1C at offset 17 and 25 at 18, the big-endian one 25
    // and then 1C, so each byte equals its neighbour in the other copy.
    const auto source = devices[0]->StoredProgram(0);
    const auto copy = devices[1]->StoredProgram(12);
    EXPECT_EQ(source[6 + 7 + 4], copy[6 + 7 + 5]); // 9500 at offset 17: bytes swapped
    EXPECT_EQ(source[6 + 7 + 5], copy[6 + 7 + 4]);

    const auto list = Json({"program", "list"}, 2);
    // The list is indexed by program number, so entry 12 is the program just written.
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ(list[12]["header"]["validity"], 0xAE);
}

TEST_F(CtlrK12, ProgramFilesAreCheckedBeforeAnythingIsSent) {
    const std::string file = Path("program1.json");
    ASSERT_EQ(Ctlr({"program", "get", "1", "-o", file}).status, 0);
    json p = json::parse(Read(file));
    p["ending"]["opt3"]["sValueOtep_Minus"] = -40; // the view of the program's type wins over the others
    std::ofstream(file) << p.dump();
    ASSERT_EQ(Ctlr({"program", "set", "5", file}).status, 0);
    // Reads the program back from the device instead of trusting the exit status of the set: the
    // edited -40 must have arrived in program 5.
    EXPECT_EQ(Json({"call", "ProgramOne_Get",
                    R"({"iProgramNumber": 5})"})["lpcProgram"]["ending"]["opt3"]["sValueOtep_Minus"],
              -40);

    // Taken after the good write above, as the mark to compare with: if either bad file below led
    // to another such message, the comparison after the loop would fail.
    const auto writes = devices[0]->Received(0x89);
    for (const auto& [key, value] : {std::pair{"header", json{{"programType", 7}}},
                                     std::pair{"ending", json{{"opt5", json::object()}}}}) {
        // Each round starts from a fresh copy of the valid program, and update() merges one key
        // into it and leaves the rest. The refusal can therefore be due only to the program type 7
        // or to the added "opt5".
        json bad = p;
        bad[key].update(value);
        std::ofstream(file) << bad.dump();
        const auto r = Ctlr({"program", "set", "5", file});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    }
    EXPECT_EQ(devices[0]->Received(0x89), writes);

    // A program the device lacks: the read arrives, the device's status says no.
    const auto missing = Ctlr({"program", "get", "45"});
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("index_out_of_range"), std::string::npos) << missing.err;
}

TEST_F(CtlrK12, CallCoversEveryOperationAndAGetFeedsItsSet) {
    const auto names = Ctlr({"call", "list"});
    for (const char* op :
         {"RunningProgram_StateValues_Get", "ProgramsGlobal_Settings_Get", "ProgramsGlobal_Settings_Set",
          "InputsAnalog_SensorParametersTable_Count", "InputsAnalog_SensorParametersTable_Get",
          "InputsAnalog_ChannelSettings_Get", "InputsAnalog_ChannelSettings_Set", "InputCalibration_Get",
          "OutputsBinary_ChannelSettings_Get", "OutputsBinary_ChannelSettings_Set",
          "ControlParam_Group_Settings_Get", "ControlParam_Group_Settings_Set", "ControlVariables_Get",
          "ProgramOne_Get", "ProgramOne_Set"})
        EXPECT_NE(names.out.find(op), std::string::npos) << op << "\n" << names.out;

    for (const auto& [get, set, record] :
         {std::tuple{"ControlParam_Group_Settings_Get", "ControlParam_Group_Settings_Set",
                     "ControlParam_Group_Settings"},
          std::tuple{"InputsAnalog_ChannelSettings_Get", "InputsAnalog_ChannelSettings_Set",
                     "InputsAnalog_ChannelSettings"},
          std::tuple{"ProgramsGlobal_Settings_Get", "ProgramsGlobal_Settings_Set",
                     "ProgramsGlobal_Settings"}}) {
        // Address 2 is the big-endian device, so both the get and the set have to convert the byte
        // order. The result and its name belong to the reply and not to the record, so they are
        // taken out before the output is passed on as the input of the set.
        json read = Json({"call", get}, 2);
        read.erase("result");
        read.erase("result_name");
        const auto written = Json({"call", set, read.dump()}, 2);
        EXPECT_EQ(written["result"], 0) << set;
        EXPECT_EQ(written[record], read[record]) << set;
    }

    EXPECT_EQ(Json({"call", "InputsAnalog_SensorParametersTable_Count"})["iCount"], 6);
    const auto sensor = Json({"call", "InputsAnalog_SensorParametersTable_Get", R"({"iIndex": 2})"});
    EXPECT_EQ(sensor["InputsAnalog_SensorParametersTable"]["szName"], "K");
    EXPECT_EQ(sensor["InputsAnalog_SensorParametersTable"]["allowed"],
              (json{{"Min", -2000}, {"Max", 13720}}));
    // Goes through RunCtlr directly, without --address and without the status check that Json
    // makes; what counts here is the name of the result in the printed JSON.
    const auto refused =
        ctlrtest::RunCtlr({"--port", line.SlavePath(), "--json", "call", "OutputsBinary_ChannelSettings_Set",
                           R"({"OutputsBinary_ChannelSettings": {"deviceType": 5}})"});
    EXPECT_EQ(json::parse(refused.out)["result_name"], "incorrect_operation");
}

TEST_F(CtlrK12, FeatureCommandsShowTheK12sOwnFields) {
    const auto io = Json({"io"}, 2);
    EXPECT_EQ(io["InputsAnalog_ChannelSettings"]["bInputType"], 2);
    // The same 6 that InputsAnalog_SensorParametersTable_Count reports: the command shows the
    // whole table, not just the entry in use.
    EXPECT_EQ(io["InputsAnalog_SensorParametersTable"].size(), 6u);
    EXPECT_EQ(io["OutputsBinary_ChannelSettings"]["deviceType"], 0);

    const auto control = Json({"control"});
    EXPECT_EQ(control["ControlParam_Group_Settings"]["controlType"], 5);

    ASSERT_EQ(Ctlr({"process", "run", "1"}).status, 0);
    // Moves the line's own clock on by five seconds at once, so the test need not wait for the
    // program to get under way. This has to come after the run command and before the values are
    // read.
    line.Clock().Advance(std::chrono::seconds(5));
    const auto watch = Json({"control", "--watch", "0.5"});
    EXPECT_EQ(watch["RunningProgram_StateValues"]["programStatus"], 0);
    EXPECT_EQ(watch["RunningProgram_StateValues"]["bProgram_Active"], 1);
    EXPECT_GT(watch["ControlParam_Variables"]["sGoalValue"], 200);

    // What the K12 has not: one line, non-zero.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"recording", "list"}, std::vector<std::string>{"settings"},
          std::vector<std::string>{"program", "lock", "1", "2"}}) {
        // Uses Ctlr, since a refusal is told on the error stream and need not print JSON. The
        // message must name the model, and exactly one newline shows that it is a single line.
        const auto r = Ctlr(args);
        EXPECT_NE(r.status, 0) << args[0];
        EXPECT_NE(r.err.find("k12"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"io"}, std::vector<std::string>{"control"},
          std::vector<std::string>{"program", "list"}, std::vector<std::string>{"program", "get", "1"}}) {
        // The same kind of commands that work on a K12, now sent to address 3: the refusal must
        // come from what that device lacks, not from the command being unknown.
        const auto r = Ctlr(args, 3);
        EXPECT_NE(r.status, 0) << args[0];
        EXPECT_NE(r.err.find("which has no `"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

} // namespace
