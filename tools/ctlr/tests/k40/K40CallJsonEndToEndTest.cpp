// `ctlr call` with records passed in as JSON, against a simulated K40: a key
// that is no field is refused wherever it stands and nothing is sent, a write
// names the fields it sent as zero, and what a _Get printed goes back into
// the matching _Set as it stands.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "K40Device.h"
#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::ToolRun;
using nlohmann::json;

// Drives the tool's call command against a simulated K40 at address 4, logged in at level 3 with
// this password, which is set in the device and passed to the tool through its environment.
// Arguments go in as JSON on the command line or through standard input. The tests judge a call by
// its notes on standard error, by the frames counted in a trace, and by reading the record again
// afterwards. Refusals are compared with a run that does no more than identify the device.
constexpr const char* Password = "Zq9!x";

class K40CallJson : public ::testing::Test {
protected:
    // The line has to be started before the login, which is itself a run of the tool. The device
    // keeps the level for later runs, and a failed login ends the setup with a fatal failure, so
    // the test body is not run.
    void SetUp() override {
        ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
        setup.address = 4;
        ctlrsim::K40Options options;
        options.levels[3].password = Password;
        line.Add(ctlrsim::MakeK40Device(setup, options));
        line.Start();
        const auto login = Ctlr({"login", "technology"}, {}, {std::string("CTLR_PASSWORD=") + Password});
        ASSERT_EQ(login.status, 0) << login.err;
    }

    // The input is given to the tool on standard input, which it reads when the argument of a call
    // is "-".
    ToolRun Ctlr(const std::vector<std::string>& args, const std::string& input = {},
                 const std::vector<std::string>& env = {}) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), 4, args, input, env);
    }
    json Json(const std::vector<std::string>& args) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), 4, args);
    }
    // Frames the tool sent in a traced run.
    static int FramesSent(const ToolRun& run) {
        int sent = 0;
        // The trace goes to standard error and marks a sent frame with " > ". A run without
        // --trace has no such marks to count.
        for (std::size_t at = run.err.find(" > "); at != std::string::npos; at = run.err.find(" > ", at + 1))
            ++sent;
        return sent;
    }

    ctlrsim::Line line;
};

TEST_F(K40CallJson, AKeyThatIsNoFieldIsRefusedWithItsPathAndNothingIsSent) {
    const auto before = Json({"call", "InputsAnalog_ChannelSettings_Get", R"({"iIndex": 0})"});
    // Listing the operations needs nothing from the device beyond finding out what it is, so this
    // count is the baseline for a call refused before its own first frame.
    const int identifying = FramesSent(Ctlr({"--trace", "call", "list"}));
    // Guards the counting itself: if the trace marked frames in another way, both counts would be
    // zero and the comparisons below would pass without proving anything.
    ASSERT_GT(identifying, 0);

    struct Case {
        std::string operation;
        std::string arguments;
        std::string path;
    };
    // The wrong key stands at different depths: in a record, in the third element of a list (hence
    // devices[2]), in a nested header, and next to the record as a parameter of the call. In the
    // last case the record itself is valid, so a good part does not get a bad one through.
    const std::vector<Case> cases = {
        {"InputsAnalog_ChannelSettings_Set",
         R"({"iIndex": 0, "InputsAnalog_ChannelSettings": {"bSensr": 3}})",
         "InputsAnalog_ChannelSettings.bSensr"},
        {"DeviceCommunication_Settings_Set",
         R"({"DeviceCommunication_Settings": {"devices": [{},{},{"bAdress": 9},{},{},{},{},{},{},{},{},{},{},{},{},{}]}})",
         "DeviceCommunication_Settings.devices[2].bAdress"},
        {"ProgramOne_Set",
         R"({"dwProgramNumber": 1, "ProgramOne": {"header": {"validity": 174, "sStepsCount": 1}}})",
         "ProgramOne.header.sStepsCount"},
        {"ProgramsGlobal_Settings_Set", R"({"ProgramsGlobal_Settings": {"bfSoundOn": 1}, "extra": 1})",
         "has no parameter extra"},
    };
    for (const auto& c : cases) {
        const auto run = Ctlr({"--trace", "call", c.operation, c.arguments});
        EXPECT_NE(run.status, 0) << c.operation;
        EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
        EXPECT_EQ(FramesSent(run), identifying) << c.operation << ": only the identification went out\n"
                                                << run.err;
    }
    // Compared whole, time of change included, so even a write of the same values would have to
    // leave no mark.
    EXPECT_EQ(Json({"call", "InputsAnalog_ChannelSettings_Get", R"({"iIndex": 0})"}), before);
}

TEST_F(K40CallJson, AWriteNamesTheFieldsItSentAsZeroOrTookFromAReadFirst) {
    const auto before = Json({"call", "InputsAnalog_ChannelSettings_Get", R"({"iIndex": 0})"});
    // Leaves out iIndex, which then goes out as 0. That is why channel 0 was read before and is
    // read again after the write.
    const auto run = Ctlr({"call", "InputsAnalog_ChannelSettings_Set",
                           R"({"InputsAnalog_ChannelSettings": {"bSensor": 3, "iValueAllowed_Max": 900}})"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The index left out is sent as zero; the record's other fields are the
    // device's own, read just before.
    const auto zero = run.err.find("sent as zero");
    const auto read = run.err.find("read just before");
    ASSERT_NE(zero, std::string::npos) << run.err;
    ASSERT_NE(read, std::string::npos) << run.err;
    // Cuts from the marker to the end of its line, so a name found in one note cannot come from
    // the other.
    const std::string zeroLine = run.err.substr(zero, run.err.find('\n', zero) - zero);
    const std::string readLine = run.err.substr(read, run.err.find('\n', read) - read);
    EXPECT_NE(zeroLine.find("iIndex"), std::string::npos) << zeroLine;
    for (const char* taken : {"InputsAnalog_ChannelSettings.bChannelIndex",
                              "InputsAnalog_ChannelSettings.iValueAllowed_Min",
                              "InputsAnalog_ChannelSettings.dwTimeOfChange"})
        EXPECT_NE(readLine.find(taken), std::string::npos) << taken << " in " << readLine;
    // A field the caller gave belongs in neither note, so the whole error output is searched.
    for (const char* given : {".bSensor", ".iValueAllowed_Max"})
        EXPECT_EQ(run.err.find(given), std::string::npos) << given << " in " << run.err;
    // What was read before plus the two given values: a left-out field that had been written as
    // zero would show up here as a difference.
    auto expected = before["InputsAnalog_ChannelSettings"];
    expected["bSensor"] = 3;
    expected["iValueAllowed_Max"] = 900;
    auto after = Json({"call", "InputsAnalog_ChannelSettings_Get", R"({"iIndex": 0})"})["InputsAnalog_ChannelSettings"];
    // The time of change is left out of the comparison on both sides, as the write itself may move
    // it.
    expected.erase("dwTimeOfChange");
    after.erase("dwTimeOfChange");
    EXPECT_EQ(ctlrtest::RawFields(after), ctlrtest::RawFields(expected));

    const auto machine = Ctlr({"--json", "call", "InputsAnalog_ChannelSettings_Set", R"({"iIndex": 1})"});
    ASSERT_EQ(machine.status, 0) << machine.err;
    // With --json the note on standard error is a JSON document too. The call gave no record at
    // all, so the record is named as a whole and not field by field.
    const auto noted = json::parse(machine.err);
    EXPECT_EQ(noted["taken_from_read"], json::array({"InputsAnalog_ChannelSettings"}));

    const auto get = Ctlr({"call", "InputsAnalog_ChannelSettings_Get", R"({"iIndex": 1})"});
    EXPECT_EQ(get.err.find("sent as zero"), std::string::npos) << "a read says nothing of what it left out";
    // The record passed here holds the level alone, and the password comes from the environment.
    // The operation is no _Get, yet it must stay as quiet about left-out fields as a read.
    const auto login = Ctlr({"call", "AccessLevel_Login", R"({"lpsPassword": {"level": 3}})"}, {},
                            {std::string("CTLR_PASSWORD=") + Password});
    ASSERT_EQ(login.status, 0) << login.err;
    EXPECT_EQ(login.err.find("sent as zero"), std::string::npos) << "the login's result is only filled";
}

TEST_F(K40CallJson, WhatAGetPrintedIsTheInputOfTheMatchingSet) {
    auto channel = Json({"call", "InputsAnalog_ChannelSettings_Get", R"({"iIndex": 2})"});
    ASSERT_EQ(channel["result_name"], "no_errors");
    channel["InputsAnalog_ChannelSettings"]["iValueOffset"] = 12;
    channel["iIndex"] = 2;
    // The whole printed answer goes back in, result fields included, so these must be accepted
    // beside the real arguments. With the record complete, there is nothing to note as zero.
    const auto write = Ctlr({"--json", "call", "InputsAnalog_ChannelSettings_Set", "-"}, channel.dump());
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(json::parse(write.out)["result_name"], "no_errors");
    EXPECT_EQ(write.err.find("sent as zero"), std::string::npos) << write.err;
    const auto back = Json({"call", "InputsAnalog_ChannelSettings_Get", R"({"iIndex": 2})"});
    EXPECT_EQ(back["InputsAnalog_ChannelSettings"]["iValueOffset"], 12);

    // A program prints every view of its relays' shared area; all of them
    // come back, and each relay keeps the view of its own function.
    auto program = Json({"call", "ProgramOne_Get", R"({"dwProgramNumber": 0})"});
    ASSERT_EQ(program["result_name"], "no_errors");
    // A reference into the document, so the edits below are part of what is sent, and the same
    // object serves as the expected value at the end.
    auto& relay = program["ProgramOne"]["relays"]["relays"][1];
    // Function 3 makes servo the view that counts. The other views of the shared area are still in
    // the document with their old contents, and must not overwrite the 10 and 20 set here.
    relay["programFunction"] = 3;
    relay["servo"] = {{"sValueOff", 10}, {"sValueOn", 20}};
    program["dwProgramNumber"] = 0;
    const auto programWrite = Ctlr({"--json", "call", "ProgramOne_Set", "-"}, program.dump());
    ASSERT_EQ(programWrite.status, 0) << programWrite.err;
    EXPECT_EQ(json::parse(programWrite.out)["result_name"], "no_errors") << programWrite.out;
    EXPECT_EQ(programWrite.err.find("sent as zero"), std::string::npos) << programWrite.err;
    const auto programBack = Json({"call", "ProgramOne_Get", R"({"dwProgramNumber": 0})"});
    EXPECT_EQ(programBack["ProgramOne"]["relays"]["relays"][1]["servo"], relay["servo"]);
}

} // namespace
