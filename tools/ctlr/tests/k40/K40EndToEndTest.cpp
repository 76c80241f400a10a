// The tool against a simulated K40 on a pseudo-terminal: logging in (the
// password from the environment or standard input, never the command line,
// never in the trace), a settings round trip, the settings and diagnostics
// views, and the demo on a K40.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "K40Device.h"
#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::RunCtlr;
using ctlrtest::ToolRun;
using nlohmann::json;

// Each step of a test starts the ctlr tool once through the Ctlr or Json helper and judges it by
// exit status, printed text or parsed JSON, so whatever has to last between steps, such as the
// login level or a written setting, lives in the simulated device. The order inside a test
// therefore matters: protected writes are refused until a login has succeeded, and the views are
// read after the writes they should show. The demo test at the end uses neither the simulated line
// nor the helpers.
constexpr const char* TechnologyPassword = "Zq9!x"; // 5A 71 39 21 78 on the wire

// GoogleTest builds a new fixture object for each test, so each one starts with its own line and
// device, nobody logged in and no settings left over from another test.
class K40EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
        setup.address = 3;
        setup.order = ctlrsim::ByteOrder::Big;
        setup.serialNumber = 40777;
        ctlrsim::K40Options options;
        // Only level 3 gets this password. The tests name that level either "3" or "technology",
        // and both reach this entry.
        options.levels[3].password = TechnologyPassword;
        line.Add(ctlrsim::MakeK40Device(setup, options));
        line.Start();
    }

    // With the default empty input the tool finds its standard input closed, which the test
    // without a password relies on.
    ToolRun Ctlr(const std::vector<std::string>& args, const std::string& input = {},
                 const std::vector<std::string>& env = {}) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), 3, args, input, env);
    }
    // There is no input parameter here: a test that has to feed standard input calls Ctlr with
    // --json and parses the output itself.
    json Json(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), 3, args, env);
    }
    // Returns void because ASSERT_EQ can only be used in a function that does. The login outlasts
    // this run, so later runs in the same test write at level 3.
    void LogIn() {
        const auto run =
            Ctlr({"login", "technology"}, {}, {std::string("CTLR_PASSWORD=") + TechnologyPassword});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    ctlrsim::Line line;
};

TEST_F(K40EndToEnd, ALoginWithoutAPasswordSendsNothing) {
    // Standard input closed and no CTLR_PASSWORD: an empty password would only
    // count as a wrong login on the device.
    const auto before = line.Find(3)->Received(0xF0);
    const auto run = Ctlr({"login", "3"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("login: no password: standard input is closed"), std::string::npos) << run.err;
    // Status 2 alone would not show that the device was left alone, so the count of 0xF0 it has
    // received must be the same as before the run.
    EXPECT_EQ(line.Find(3)->Received(0xF0), before);
}

TEST_F(K40EndToEnd, LogsInWithThePasswordFromTheEnvironmentOrStandardInput) {
    const auto wrong = Ctlr({"login", "3"}, {}, {"CTLR_PASSWORD=not-it"});
    EXPECT_EQ(wrong.status, 3); // refused
    EXPECT_NE(wrong.err.find("address 3: login: the device refused the password"), std::string::npos)
        << wrong.err;
    EXPECT_EQ(wrong.err.find("not-it"), std::string::npos) << "the password is not repeated";

    // The line end belongs to the piped input and not to the password: "Zq9!x" plus a newline has
    // to log in just as the bare password does.
    const auto piped = Ctlr({"login", "3"}, std::string(TechnologyPassword) + "\n");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("logged in at level 3 (technology)"), std::string::npos) << piped.out;
    EXPECT_EQ(piped.out.find(TechnologyPassword), std::string::npos);

    // The device keeps the login between runs of the tool.
    const auto states = Json({"call", "AccessLevel_LogsStates_Get"});
    EXPECT_EQ(states["AccessLevel_LogsStates"]["serial"]["levelActive"], 3);

    const auto out = Json({"logout"});
    // The level the tool reports after logging out is not enough: the next check asks the device
    // again, in a separate run, and expects 0 there as well.
    EXPECT_EQ(out["level"], 0);
    EXPECT_EQ(Json({"call", "AccessLevel_LogsStates_Get"})["AccessLevel_LogsStates"]["serial"]["levelActive"],
              0);
}

TEST_F(K40EndToEnd, ThePasswordIsNeverTakenFromTheCommandLineNorShownInTheTrace) {
    EXPECT_NE(Ctlr({"login", "3", TechnologyPassword}).status, 0);

    const auto traced =
        Ctlr({"--trace", "login", "3"}, {}, {std::string("CTLR_PASSWORD=") + TechnologyPassword});
    ASSERT_EQ(traced.status, 0) << traced.err;
    EXPECT_NE(traced.err.find("(payload masked)"), std::string::npos) << traced.err;
    // The trace prints bytes in hex, so a search for the plain text would miss a leak. The pattern
    // is the first four of the five password bytes, "Zq9!".
    EXPECT_EQ(traced.err.find("5A 71 39 21"), std::string::npos) << traced.err;

    // `ctlr call` refuses a password in its command-line JSON; it takes the
    // JSON from standard input, or the password from CTLR_PASSWORD, and gives
    // the record back with the password masked.
    const std::string login = std::string(R"({"lpsPassword": {"level": 3, "szPassword": ")") + TechnologyPassword + "\"}}";
    // The JSON is complete and holds the right password, so the refusal can only come from where
    // it was given. The same text is accepted from standard input just below, where "-" stands in
    // its place.
    const auto refused = Ctlr({"call", "AccessLevel_Login", login});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("never taken from the command line"), std::string::npos) << refused.err;

    const auto fromStdin = Ctlr({"--json", "call", "AccessLevel_Login", "-"}, login);
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    const auto call = json::parse(fromStdin.out);
    EXPECT_EQ(call["result_name"], "no_errors");
    // The mask has eight characters and the password five, so the mask does not give away the
    // length either.
    EXPECT_EQ(call["lpsPassword"]["szPassword"], "********");
    EXPECT_EQ(call["lpsLogResult"]["level"], 3);

    // JSON on the command line is accepted as long as the password is left out of it; the tool
    // fills the gap from CTLR_PASSWORD.
    const auto fromEnv = Json({"call", "AccessLevel_Login", R"({"lpsPassword": {"level": 3}})"},
                              {std::string("CTLR_PASSWORD=") + TechnologyPassword});
    EXPECT_EQ(fromEnv["result_name"], "no_errors");
}

TEST_F(K40EndToEnd, SettingsWrittenThroughCallAreReadBack) {
    // The whole record is read, two fields are changed and everything is sent back, so the
    // comparison below also covers the fields that were not touched.
    auto global = Json({"call", "DeviceGlobal_Settings_Get"})["DeviceGlobal_Settings"];
    global["bDisplayLightness"] = 2;
    global["timeUnits"] = 1;
    const std::string args = json{{"DeviceGlobal_Settings", global}}.dump();
    // The same arguments are sent before and after the login, so the level is all that differs
    // between the refusal and the success.
    EXPECT_EQ(Json({"call", "DeviceGlobal_Settings_Set", args})["result_name"], "write_access_denied");

    LogIn();
    EXPECT_EQ(Json({"call", "DeviceGlobal_Settings_Set", args})["result_name"], "no_errors");
    auto back = Json({"call", "DeviceGlobal_Settings_Get"})["DeviceGlobal_Settings"];
    // The time of change may move on when the device stores the record, so it only must not go
    // backwards. It is then set to the old value so that the comparison covers the other fields:
    // 1000 sent and 1007 read back passes here and is compared as 1000.
    EXPECT_GE(back["dwTimeOfChange"].get<std::uint32_t>(), global["dwTimeOfChange"].get<std::uint32_t>());
    back["dwTimeOfChange"] = global["dwTimeOfChange"];
    EXPECT_EQ(ctlrtest::RawFields(back), ctlrtest::RawFields(global));

    auto printer = Json({"call", "DevicePrinter_Settings_Get"})["DevicePrinter_Settings"];
    printer["szOrderNumber"] = "RUN 7 / OVEN B";
    printer["bNoteLines"] = 4;
    EXPECT_EQ(Json({"call", "DevicePrinter_Settings_Set",
                    json{{"DevicePrinter_Settings", printer}}.dump()})["result"],
              0);
    const auto printerBack = Json({"call", "DevicePrinter_Settings_Get"})["DevicePrinter_Settings"];
    EXPECT_EQ(printerBack["szOrderNumber"], "RUN 7 / OVEN B");
    EXPECT_EQ(printerBack["bNoteLines"], 4);

    // Has to follow both writes, since the order number expected here is the one stored above. The
    // expected texts include the padding between label and value, so a change of column width
    // breaks them.
    const auto settings = Ctlr({"settings"});
    ASSERT_EQ(settings.status, 0) << settings.err;
    for (const char* expected :
         {"device\n", "time unit              seconds", "order number           yes \"RUN 7 / OVEN B\"",
          "line speed             19200 baud (entry 4)", "relays                 6 of 8",
          "baud rates               1200, 2400"})
        EXPECT_NE(settings.out.find(expected), std::string::npos) << expected << "\n" << settings.out;
}

TEST_F(K40EndToEnd, DiagnosticsShowTheFlagsThatAreSetAndTheTrackedValues) {
    const auto text = Ctlr({"diagnostics"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The last text spans a line break to tie "none" to the heading "running program"; the word
    // alone could match elsewhere.
    for (const char* expected :
         {"settings   clear", "runtime.powerCheck.bWarning = 0x01", "switched on 187 times", "(still on)",
          "since production", "phases checked         L1 L2 L3", "running program\n  none"})
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;

    const auto j = Json({"diagnostics"});
    // Index 1 is the second entry of the array, as JSON arrays count from 0.
    EXPECT_EQ(j["ErrorStates"]["runtime"]["powerCheck"]["phases_abFailureDurationOff"][1], 3);
    EXPECT_EQ(j["Info_TrackedValues_Monitored"].size(), 3u);
    // Running the test on the device resets the warning, from 0x01 in the text above to 0 in the
    // next read, so this must stay behind the checks that expect the warning.
    EXPECT_EQ(Json({"call", "Test_ExecuteTest"})["result"], 0);
    EXPECT_EQ(Json({"diagnostics"})["ErrorStates"]["runtime"]["powerCheck"]["bWarning"], 0);
    // This test never logs in, which is why clearing the records is refused.
    EXPECT_EQ(Json({"call", "Info_TrackedValues_Clear", R"({"recType": 3})"})["result_name"],
              "write_access_denied");
}

TEST_F(K40EndToEnd, CallOffersEveryOperationOfAccessSettingsAndDiagnostics) {
    const auto list = Json({"call", "list"});
    std::vector<std::string> names;
    for (const auto& e : list)
        names.push_back(e["name"]);
    // Checked in one direction only: each of these names must be in the list, while further
    // operations in the list do no harm.
    for (const char* op : {"AccessLevel_Login",
                           "AccessLevel_Logout",
                           "AccessLevelOne_Password_Set",
                           "AccessLevel_LogsStates_Get",
                           "AccessLevelOne_Settings_Get",
                           "AccessLevelOne_Settings_Set",
                           "ProducerSettings_Get",
                           "ProducerSettings_Set",
                           "DeviceGlobal_Settings_Get",
                           "DeviceGlobal_Settings_Set",
                           "DevicePrinter_Settings_Get",
                           "DevicePrinter_Settings_Set",
                           "DeviceCommunication_Settings_Get",
                           "DeviceCommunication_Settings_Set",
                           "SerialCommunication_BaudRate_Count",
                           "SerialCommunication_BaudRate_Get",
                           "Test_ErrorStates_Get",
                           "Test_ExecuteTest",
                           "RunningProgram_StateValues_Get",
                           "Info_TrackedValues_GlobalAll_Get",
                           "Info_TrackedValues_Monitored_Get",
                           "Info_TrackedValues_Clear",
                           "PowerMeasure_Settings_Get",
                           "PowerMeasure_Settings_Set",
                           "PowerMeasure_Runtime_Get"})
        EXPECT_NE(std::find(names.begin(), names.end(), op), names.end()) << op;

    // Eight rates mean the indexes 0 to 7: 7 is the last valid one and gives 115200, and 8 is the
    // first to be refused.
    EXPECT_EQ(Json({"call", "SerialCommunication_BaudRate_Count"})["iCount"], 8);
    const auto rate = Json({"call", "SerialCommunication_BaudRate_Get", R"({"iIndex": 7})"});
    EXPECT_EQ(rate["SerialCommunication_BaudRate"]["szText"], "115200");
    EXPECT_EQ(Json({"call", "SerialCommunication_BaudRate_Get", R"({"iIndex": 8})"})["result_name"],
              "index_out_of_range");
    const auto level = Json({"call", "AccessLevelOne_Settings_Get", R"({"eLevel": 3})"});
    EXPECT_EQ(level["AccessLevelOne_Settings"]["serial_bTimeOfValidity"], 15);
}

// A plain TEST without the fixture: the demo is given no port or address and has to bring its own
// device.
TEST(K40Demo, LogsInAndShowsTheSettings) {
    const auto run = RunCtlr({"demo", "--seconds", "1"}, {}, 120);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* expected : {"== login", "logged in at level 3 (technology)", "== settings",
                                 "order number", "== logout", "Done."})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

} // namespace
