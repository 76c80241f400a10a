// The tool against a simulated K12X on a pseudo-terminal: logging in (the
// password, a number, from the environment or standard input, never in the
// trace), a settings round trip and an input's settings round trip through
// `ctlr call` (write, read back, compare), the control parameters, and a
// feature command on a model that lacks it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::ToolRun;
using nlohmann::json;

// Drives the ctlr program against a simulated K12X at address 5 and a plain base at address 9,
// both on one line. Each call starts a new run of the tool, while the login, the settings and a
// started program stay in the simulated device, so later steps of a test build on earlier ones. A
// new fixture per test means that each starts logged out with the model's initial settings. Ctlr
// gives the raw status and text; Json gives the parsed output with the exit status already
// checked.
class K12XEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The big-endian order matters to the login test, which looks for the password's bytes in
        // the trace in that order.
        line.Add(ctlrsim::MakeDevice("k12x", 5, ctlrsim::ByteOrder::Big, 12777));
        line.Add(ctlrsim::MakeDevice("base", 9, ctlrsim::ByteOrder::Little, 1009));
        line.Start();
    }

    ToolRun Ctlr(const std::vector<std::string>& args, const std::string& input = {},
                 const std::vector<std::string>& env = {}, int address = 5) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args, input, env);
    }
    // Fixed to address 5 and without standard input; use Ctlr for the base or for piped input.
    json Json(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), 5, args, env);
    }
    // The password goes through the environment, not the arguments. ASSERT_EQ leaves only this
    // helper, so after a failed login the calling test runs on and its writes are refused as well.
    void LogIn(const char* level, const char* password) {
        const auto run = Ctlr({"login", level}, {}, {std::string("CTLR_PASSWORD=") + password});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    ctlrsim::Line line;
};

TEST_F(K12XEndToEnd, LogsInWithTheNumberFromTheEnvironmentOrStandardInput) {
    // One off the accepted 3333, so the number is well formed and it is the device that says no:
    // status 3, where the malformed password below gives 2.
    const auto wrong = Ctlr({"login", "technology"}, {}, {"CTLR_PASSWORD=3334"});
    EXPECT_EQ(wrong.status, 3); // refused
    EXPECT_NE(wrong.err.find("address 5: login: the device refused the password"), std::string::npos)
        << wrong.err;
    EXPECT_EQ(wrong.err.find("3334"), std::string::npos) << "the password is not repeated";

    const auto notANumber = Ctlr({"login", "3"}, {}, {"CTLR_PASSWORD=secret"});
    EXPECT_EQ(notANumber.status, 2); // a usage error
    EXPECT_NE(notANumber.err.find("a K12X password is a number 0..65535"), std::string::npos)
        << notANumber.err;
    EXPECT_EQ(notANumber.err.find("secret"), std::string::npos);

    // The newline that ends the piped line is not taken as part of the password, or the login
    // would fail.
    const auto piped = Ctlr({"--trace", "login", "3"}, "3333\n");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("logged in at level 3 (technology)"), std::string::npos) << piped.out;
    EXPECT_NE(piped.err.find("(payload masked)"), std::string::npos) << piped.err;
    // 3333 is 13 * 256 + 5, so an unmasked payload would show 0D 05 in the trace.
    EXPECT_EQ(piped.err.find("0D 05"), std::string::npos) << piped.err; // 3333, most significant byte first

    // The device keeps the login between runs of the tool.
    EXPECT_EQ(Json({"call", "AccessLevel_LogsStates_Get"})["AccessLevel_LogsStates"]["serial"]["levelActive"],
              3);
    EXPECT_EQ(Json({"logout"})["level"], 0);

    // `ctlr call` takes the password from standard input or CTLR_PASSWORD and masks it in what it prints.
    const auto refused =
        Ctlr({"call", "AccessLevel_Login", R"({"lpsPassword": {"level": 4, "password": 4444}})"});
    EXPECT_NE(refused.status, 0);
    const auto called =
        Ctlr({"call", "AccessLevel_Login", "-"}, R"({"lpsPassword": {"level": 4, "password": 4444}})");
    ASSERT_EQ(called.status, 0) << called.err;
    const auto out = json::parse(called.out);
    EXPECT_EQ(out["lpsLogResult"]["level"], 4);
    EXPECT_EQ(out["lpsPassword"]["password"], "********");
    // Here the JSON holds the level alone, and the password is filled in from the environment.
    const auto fromEnv = Ctlr({"--json", "call", "AccessLevel_Login", R"({"lpsPassword": {"level": 5}})"}, {},
                              {"CTLR_PASSWORD=5555"});
    ASSERT_EQ(fromEnv.status, 0) << fromEnv.err;
    EXPECT_EQ(json::parse(fromEnv.out)["lpsLogResult"]["level"], 5);
}

TEST_F(K12XEndToEnd, SettingsWrittenThroughCallAreReadBackEqual) {
    // auto makes a copy; a reference would dangle, because the JSON document returned by Json is
    // gone at the end of the statement.
    auto communication = Json({"call", "DeviceCommunication_Settings_Get"})["DeviceCommunication_Settings"];
    EXPECT_EQ(communication["bAddress"], 5);
    communication["bBaudRateIndex"] = 2;
    // The device stores 17, yet the runs below still use address 5 and reach it: the new value
    // does not move the simulated device within the test.
    communication["bAddress"] = 17;
    const std::string args = json{{"DeviceCommunication_Settings", communication}}.dump();
    // The same arguments are sent before and after the login, so the login alone accounts for the
    // change from refusal to success.
    EXPECT_EQ(Json({"call", "DeviceCommunication_Settings_Set", args})["result_name"], "write_access_denied");
    LogIn("technology", "3333");
    const auto set = Json({"call", "DeviceCommunication_Settings_Set", args});
    EXPECT_EQ(set["result"], 0);
    EXPECT_EQ(Json({"call", "DeviceCommunication_Settings_Get"})["DeviceCommunication_Settings"],
              communication);

    const auto settings = Json({"settings"});
    EXPECT_EQ(settings["DeviceCommunication_Settings"]["bAddress"], 17);
    // Index 2 is the rate chosen above, so the table gives the text for the stored bBaudRateIndex.
    EXPECT_EQ(settings["SerialCommunication_BaudRate"][2]["szText"], "4800");
    EXPECT_EQ(settings["ProducerSettings"]["bOutputsBinary_Count"], 4);
}

TEST_F(K12XEndToEnd, AnInputsSettingsRoundTrip) {
    auto input = Json(
        {"call", "InputsAnalog_ChannelSettings_Get", R"({"iIndex": 0})"})["InputsAnalog_ChannelSettings"];
    EXPECT_EQ(input["bSensor"], 0);
    input["bSensor"] = 2;
    // Negative values check that the sign survives the trip through the device's byte order in
    // both directions.
    input["iValueOffset"] = -25;
    input["iValueDefBounds_Min"] = -100;
    LogIn("3", "3333");
    const auto set = Json({"call", "InputsAnalog_ChannelSettings_Set",
                           json{{"iIndex", 0}, {"InputsAnalog_ChannelSettings", input}}.dump()});
    EXPECT_EQ(set["result"], 0);
    EXPECT_EQ(Json({"call", "InputsAnalog_ChannelSettings_Get",
                    R"({"iIndex": 0})"})["InputsAnalog_ChannelSettings"],
              input);

    // A value the device refuses: the result names it.
    input["bSensor"] = 40;
    const auto bad = Json({"call", "InputsAnalog_ChannelSettings_Set",
                           json{{"iIndex", 0}, {"InputsAnalog_ChannelSettings", input}}.dump()});
    EXPECT_EQ(bad["result_name"], "incorrect_operation");

    const auto io = Ctlr({"io"});
    ASSERT_EQ(io.status, 0) << io.err;
    // Still sensor 2, so the refused write of 40 left the earlier settings in place. The text
    // counts inputs from 1, which makes iIndex 0 "Analog input 1".
    EXPECT_NE(io.out.find("Analog input 1: sensor 2 (Ni100), offset -25"), std::string::npos) << io.out;
    EXPECT_NE(io.out.find("Relay 3: cooler (function 11)"), std::string::npos) << io.out;
}

TEST_F(K12XEndToEnd, ControlParametersAndDiagnostics) {
    const auto control = Json({"control"});
    auto group = control["ControlParam_Group_Settings"];
    EXPECT_EQ(group["controlType"], 5);
    EXPECT_EQ(group["bGroupIndex"], 0);

    // Changes two fields of the group just read and sends the whole group back, so the comparison
    // below also shows that the untouched fields were kept.
    group["bTimeConstant"] = 99;
    group["iAllowedValueDelay_Rise"] = 600;
    LogIn("technology", "3333");
    EXPECT_EQ(Json({"call", "ControlParam_Group_Settings_Set",
                    json{{"ControlParam_Group_Settings", group}}.dump()})["result"],
              0);
    EXPECT_EQ(Json({"call", "ControlParam_Group_Settings_Get",
                    R"({"bGroupIndex": 0})"})["ControlParam_Group_Settings"],
              group);
    // Index 0 is accepted above and 1 is already past the end.
    EXPECT_EQ(Json({"call", "ControlParam_Group_Settings_Get", R"({"bGroupIndex": 1})"})["result_name"],
              "index_out_of_range");
    const auto human = Ctlr({"control"});
    EXPECT_NE(human.out.find("time constant 99"), std::string::npos) << human.out;

    // The live values move while a program runs.
    ASSERT_EQ(Ctlr({"process", "run", "3"}).status, 0);
    const auto watched = Ctlr({"control", "--watch", "1"});
    ASSERT_EQ(watched.status, 0) << watched.err;
    EXPECT_NE(watched.out.find("measured"), std::string::npos) << watched.out;

    const auto diagnostics = Json({"diagnostics"});
    EXPECT_EQ(diagnostics["ErrorStates"]["bProcessErrors"], 0);
    // Level 3 comes from the LogIn above, which has outlasted the runs in between.
    EXPECT_EQ(diagnostics["AccessLevel_LogsStates"]["serial"]["levelActive"], 3);
}

TEST_F(K12XEndToEnd, AFeatureCommandOnAModelWithoutItSaysSoInOneLine) {
    // The base at address 9 answers on the same line, so it is the model and not a silent address
    // that causes the refusal.
    const auto run = Ctlr({"settings"}, {}, {}, 9);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("address 9: settings: the device is a base (1), which has no `settings` command"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

} // namespace
