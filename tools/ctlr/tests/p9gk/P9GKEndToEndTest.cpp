// The tool against a simulated P9GK on a pseudo-terminal: logging in (the
// password, a number, from the environment or standard input, never in the
// trace), a settings round trip and a control group round trip through
// `ctlr call` (write, read back, compare), what the family derivation says
// in `settings`, and the P9GK's operations in `ctlr call list`.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::ToolRun;
using nlohmann::json;

// Each test runs the command-line tool as a separate process against two simulated devices on one
// line, at address 4 and address 6, and checks exit status, output text and parsed JSON.
// GoogleTest builds a new fixture for each test, so logins and written settings don't carry over
// between tests. Within a test they do: the devices hold the state while each tool run starts
// anew, which is why a login in one run permits a write in the next. Writes are therefore tried
// before logging in, then repeated after it.
class P9GKEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        line.Add(ctlrsim::MakeDevice("p9gk", 4, ctlrsim::ByteOrder::Big, 31004));
        // An equithermal unit without measured records, little-endian.
        auto setup = ctlrsim::ModelSetup("p9gk");
        // The second unit needs an address of its own, as both devices share the line. Address and
        // derivation are set before the setup is moved into MakeDevice.
        setup.address = 6;
        setup.version.familyDerivation = 0x14;
        line.Add(ctlrsim::MakeDevice("p9gk", std::move(setup)));
        // The line starts once both devices are on it, so either address can be used from the
        // first tool run.
        line.Start();
    }

    // The address comes last because most runs use 4; a run against the unit at 6 has to spell out
    // the empty input and environment first.
    ToolRun Ctlr(const std::vector<std::string>& args, const std::string& input = {},
                 const std::vector<std::string>& env = {}, int address = 4) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args, input, env);
    }
    // Takes neither input nor environment, so runs that supply a password go through Ctlr instead.
    json Json(const std::vector<std::string>& args, int address = 4) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), address, args);
    }
    void LogIn(const char* level, const char* password) {
        const auto run = Ctlr({"login", level}, {}, {std::string("CTLR_PASSWORD=") + password});
        // A failed ASSERT leaves only this helper; the calling test goes on, and its later writes
        // then fail as well.
        ASSERT_EQ(run.status, 0) << run.err;
    }

    ctlrsim::Line line;
};

TEST_F(P9GKEndToEnd, LogsInWithTheNumberFromTheEnvironmentOrStandardInput) {
    // One off the number accepted further down, so the refusal comes from the device's comparison
    // and not from the number's form.
    const auto wrong = Ctlr({"login", "technology"}, {}, {"CTLR_PASSWORD=3334"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("address 4: login: the device refused the password"), std::string::npos)
        << wrong.err;
    EXPECT_EQ(wrong.err.find("3334"), std::string::npos) << "the password is not repeated";

    // The level may be given as a number or by name: 3 here is the technology level used above.
    const auto notANumber = Ctlr({"login", "3"}, {}, {"CTLR_PASSWORD=secret"});
    EXPECT_EQ(notANumber.status, 1);
    EXPECT_NE(notANumber.err.find("a P9GK password is a number 0..65535"), std::string::npos)
        << notANumber.err;
    EXPECT_EQ(notANumber.err.find("secret"), std::string::npos);

    // No CTLR_PASSWORD is passed this time, so the number is read from standard input, ended by a
    // newline.
    const auto piped = Ctlr({"--trace", "login", "3"}, "3333\n");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("logged in at level 3 (technology)"), std::string::npos) << piped.out;
    EXPECT_NE(piped.err.find("(payload masked)"), std::string::npos) << piped.err;
    // 3333 is 13 * 256 + 5, so these two bytes would show up in the trace if the payload were
    // printed unmasked.
    EXPECT_EQ(piped.err.find("0D 05"), std::string::npos) << piped.err; // 3333, most significant byte first

    // The device keeps the login between runs of the tool.
    EXPECT_EQ(Json({"call", "AccessLevel_LogsStates_Get"})["lpsStates"]["serial"]["levelActive"], 3);
    EXPECT_EQ(Json({"logout"})["level"], 0);
    EXPECT_EQ(Json({"call", "AccessLevel_LogsStates_Get"})["lpsStates"]["serial"]["levelActive"], 0);

    // `ctlr call` takes the password from standard input or CTLR_PASSWORD and masks it in what it prints.
    const auto refused =
        Ctlr({"call", "AccessLevel_Login", R"({"lpsPassword": {"level": 4, "password": 4444}})"});
    // The password stands in the argument itself, which the tool turns down; the same JSON is
    // accepted below when it arrives on standard input.
    EXPECT_NE(refused.status, 0);
    // The dash makes the tool read the call's JSON arguments from standard input.
    const auto called =
        Ctlr({"call", "AccessLevel_Login", "-"}, R"({"lpsPassword": {"level": 4, "password": 4444}})");
    ASSERT_EQ(called.status, 0) << called.err;
    const auto out = json::parse(called.out);
    EXPECT_EQ(out["lpsLogResult"]["level"], 4);
    EXPECT_EQ(out["lpsPassword"]["password"], "********");
    // The record leaves the password out, and the tool fills it in from the environment before
    // sending.
    const auto fromEnv = Ctlr({"--json", "call", "AccessLevel_Login", R"({"lpsPassword": {"level": 5}})"}, {},
                              {"CTLR_PASSWORD=5555"});
    ASSERT_EQ(fromEnv.status, 0) << fromEnv.err;
    EXPECT_EQ(json::parse(fromEnv.out)["lpsLogResult"]["level"], 5);
    EXPECT_EQ(fromEnv.err.find("sent_as_zero"), std::string::npos) << "the log result is only filled";
}

TEST_F(P9GKEndToEnd, SettingsWrittenThroughCallAreReadBackEqual) {
    // The record is read first and then changed, so the fields the test doesn't touch go back with
    // the values the device gave.
    auto communication = Json({"call", "DeviceCommunication_Settings_Get"})["lpsParam"];
    EXPECT_EQ(communication["bAddress"], 4);
    communication["bBaudRateIndex"] = 2;
    // Later runs still use address 4 and get answers, so the simulated device doesn't move to the
    // stored address during the test.
    communication["bAddress"] = 17;
    const std::string args = json{{"lpsParam", communication}}.dump();
    EXPECT_EQ(Json({"call", "DeviceCommunication_Settings_Set", args})["result_name"], "write_access_denied");
    LogIn("technology", "3333");
    EXPECT_EQ(Json({"call", "DeviceCommunication_Settings_Set", args})["result"], 0);
    // Comparing the whole record also catches a write that disturbs a field the test didn't
    // change.
    EXPECT_EQ(Json({"call", "DeviceCommunication_Settings_Get"})["lpsParam"], communication);

    // The whole output of a _Get is the input of its _Set; the EEPROM size stays the device's.
    LogIn("producer", "5555");
    auto producer = Json({"call", "ProducerSettings_Get"});
    EXPECT_EQ(producer["lpsParam"]["dwSizeOfEEPROM"], 4096);
    producer["lpsParam"]["bOutputsBinary_Count"] = 3;
    // The write reports success although this field is not taken over: 512 is sent, and 4096 is
    // read back below.
    producer["lpsParam"]["dwSizeOfEEPROM"] = 512;
    EXPECT_EQ(Json({"call", "ProducerSettings_Set", producer.dump()})["result"], 0);
    auto back = Json({"call", "ProducerSettings_Get"})["lpsParam"];
    EXPECT_EQ(back["bOutputsBinary_Count"], 3);
    EXPECT_EQ(back["dwSizeOfEEPROM"], 4096);

    const auto settings = Json({"settings"});
    EXPECT_EQ(settings["DeviceCommunication_Settings"]["bAddress"], 17);
    EXPECT_EQ(settings["SerialCommunication_BaudRate"][2]["szText"], "4800");
    EXPECT_EQ(settings["ProducerSettings"]["bOutputsBinary_Count"], 3);
    // The list starts at level 1, so position 0 holds level 1.
    EXPECT_EQ(settings["AccessLevelOne_Settings"][0]["level"], 1);
    EXPECT_EQ(settings["FamilyDerivations"]["bFamilyDerivation"], 0x0B);
    const auto human = Ctlr({"settings"});
    // The asterisk marks the rate in use: index 2, counted from 0, is the third entry, 4800.
    EXPECT_NE(human.out.find("baud rate             index 2 of 1200, 2400, 4800 *, 9600, 19200"),
              std::string::npos)
        << human.out;
    EXPECT_NE(human.out.find("EEPROM                4096 bytes"), std::string::npos) << human.out;
}

TEST_F(P9GKEndToEnd, TheVariantTheFamilyDerivationNames) {
    const auto calendar = Ctlr({"settings"});
    ASSERT_EQ(calendar.status, 0) << calendar.err;
    // The expected text spans several lines, so it fixes the order and spacing of the variant's
    // rows as well as their values.
    EXPECT_NE(calendar.out.find("Variant (family derivation 0x0B)\n  control               calendar\n"
                                "  measured records      yes\n  relay times           no\n"),
              std::string::npos)
        << calendar.out;
    const auto equithermal = Ctlr({"settings"}, {}, {}, 6);
    ASSERT_EQ(equithermal.status, 0) << equithermal.err;
    EXPECT_NE(equithermal.out.find("Variant (family derivation 0x14)\n  control               equithermal\n"
                                   "  measured records      no\n  relay times           yes\n"),
              std::string::npos)
        << equithermal.out;
}

TEST_F(P9GKEndToEnd, AControlGroupRoundTrip) {
    const auto control = Json({"control"});
    auto group = control["ControlParam_Group_Settings"];
    // These starting values differ from the ones written below, so an ignored write can't pass for
    // a successful one.
    EXPECT_EQ(group["controlType"], 5);
    EXPECT_EQ(group["bGroupIndex"], 0);
    EXPECT_EQ(group["iAllowedValueDelay_Fall"], 60);

    group["bTimeConstant"] = 99;
    group["controlType"] = 2;
    group["iAllowedValueDelay_Fall"] = 300;
    group["iAllowedValueDelay_Rise"] = 600;
    // The write has no separate index argument; the record carries its own bGroupIndex, 0 here.
    const std::string args = json{{"lpsParam", group}}.dump();
    EXPECT_EQ(Json({"call", "ControlParam_Group_Settings_Set", args})["result_name"], "write_access_denied");
    LogIn("technology", "3333");
    EXPECT_EQ(Json({"call", "ControlParam_Group_Settings_Set", args})["result"], 0);
    EXPECT_EQ(Json({"call", "ControlParam_Group_Settings_Get", R"({"bGroupIndex": 0})"})["lpsParam"], group);
    // Index 0 is the only group this unit has, so 1 is already past the end.
    EXPECT_EQ(Json({"call", "ControlParam_Group_Settings_Get", R"({"bGroupIndex": 1})"})["result_name"],
              "index_out_of_range");
    const auto human = Ctlr({"control"});
    // The controlType of 2 written above is printed as P control.
    EXPECT_NE(human.out.find("Group 0: P control\n  time constant 99"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("value delay falling 300, rising 600"), std::string::npos) << human.out;
}

TEST_F(P9GKEndToEnd, CallListsEveryOperationOfTheModel) {
    const auto list = Ctlr({"call", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    // The newline added to each entry makes the parameter list end where the line ends, so a
    // further parameter would fail the match.
    for (const char* op :
         {"AccessLevel_Login(lpsPassword, lpsLogResult)", "AccessLevel_Logout()",
          "AccessLevelOne_Password_Set(lpsPassword)", "AccessLevel_LogsStates_Get(lpsStates)",
          "AccessLevelOne_Settings_Get(eLevel, lpsParam)", "AccessLevelOne_Settings_Set(lpsParam)",
          "ControlParam_Group_Settings_Get(bGroupIndex, lpsParam)",
          "ControlParam_Group_Settings_Set(lpsParam)", "ProducerSettings_Get(lpsParam)",
          "ProducerSettings_Set(lpsParam)", "DeviceCommunication_Settings_Get(lpsParam)",
          "DeviceCommunication_Settings_Set(lpsParam)", "SerialCommunication_BaudRate_Count(iCount)",
          "SerialCommunication_BaudRate_Get(iIndex, lpsRates)"})
        EXPECT_NE(list.out.find(std::string(op) + "\n"), std::string::npos) << op;

    // Five rates mean indexes 0 to 4, and the next check reads the last of them.
    EXPECT_EQ(Json({"call", "SerialCommunication_BaudRate_Count"})["iCount"], 5);
    EXPECT_EQ(Json({"call", "SerialCommunication_BaudRate_Get", R"({"iIndex": 4})"})["lpsRates"]["szText"],
              "19200");
    auto level = Json({"call", "AccessLevelOne_Settings_Get", R"({"eLevel": 2})"})["lpsParam"];
    EXPECT_EQ(level["serial_bTimeOfValidity"], 10);
}

} // namespace
