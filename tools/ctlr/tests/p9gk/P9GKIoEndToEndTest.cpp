// The tool against a simulated P9GK on a pseudo-terminal: an input's and an
// output's settings, and both calibrations, written through `ctlr call` and
// read back equal (the output of each _Get is the input of its _Set), and
// `ctlr io` showing the unit as its producer settings say it is fitted.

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

// Each test drives the tool against one simulated device at address 5 and checks JSON results as
// well as the printed text. RoundTrip carries most of the work: it reads a record, changes some
// fields, writes the whole record and compares what comes back. It needs a login made beforehand
// through LogIn, since the device keeps the access level between tool runs and refuses the write
// otherwise. The fixture is rebuilt for each test, so the second test sees the values the device
// starts with, not those written by the first.
class P9GKIoEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        line.Add(ctlrsim::MakeDevice("p9gk", 5, ctlrsim::ByteOrder::Big, 31005));
        line.Start();
    }

    ToolRun Ctlr(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), 5, args, {}, env);
    }
    json Json(const std::vector<std::string>& args) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), 5, args);
    }
    void LogIn(const char* level, const char* password) {
        const auto run = Ctlr({"login", level}, {std::string("CTLR_PASSWORD=") + password});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Reads with `get`, changes the record, writes it whole with `set` and
    // reads it back; the write takes the read's index unless it has none.
    void RoundTrip(const std::string& get, const std::string& set, const json& index, const std::string& name,
                   const json& changes, bool writeTakesIndex = true) {
        // Several records pass through this helper, so a failure message names the write operation
        // it belongs to.
        SCOPED_TRACE(set);
        auto read = Json({"call", get, index.dump()});
        // A failed read ends only this helper, before a write could be built from a missing
        // record; the calling test continues.
        ASSERT_EQ(read["result"], 0) << read;
        // Without an index argument the record itself has to say where it belongs, as the input
        // calibration does.
        json args = writeTakesIndex ? index : json::object();
        args[name] = read[name];
        // Only the named fields are replaced; the others keep the values just read.
        for (const auto& [key, value] : changes.items())
            args[name][key] = value;
        EXPECT_EQ(Json({"call", set, args.dump()})["result_name"], "no_errors");
        auto back = Json({"call", get, index.dump()});
        // The comparison is with the whole record sent, not just the changes, so a field altered
        // by accident fails too.
        EXPECT_EQ(back[name], args[name]);
    }

    ctlrsim::Line line;
};

TEST_F(P9GKIoEndToEnd, AnInputsAndAnOutputsSettingsRoundTrip) {
    const json analogIn = {{"iIndex", 0}};
    // Kept for two later writes: the one refused before login and the one with a sensor the device
    // doesn't take.
    auto before = Json({"call", "InputsAnalog_ChannelSettings_Get", analogIn.dump()})["lpsParam"];
    EXPECT_EQ(before["conversionType"], 4);
    json refused = analogIn;
    refused["lpsParam"] = before;
    // The record goes back unchanged, so the refusal can only be about the missing login.
    EXPECT_EQ(Json({"call", "InputsAnalog_ChannelSettings_Set", refused.dump()})["result_name"],
              "write_access_denied");

    LogIn("technology", "3333");
    // The negative offset checks that the sign survives the trip in both directions.
    RoundTrip("InputsAnalog_ChannelSettings_Get", "InputsAnalog_ChannelSettings_Set", analogIn, "lpsParam",
              {{"bSensor", 4}, {"conversionType", 1}, {"iValueOffset", -7}, {"iValueAllowed_Max", 10000}});
    RoundTrip("InputsBinary_ChannelSettings_Get", "InputsBinary_ChannelSettings_Set", {{"iIndex", 0}},
              "lpsParam", {{"bFunction", 3}, {"bLogic", 1}});
    // Index 3 is the last of the four relays and is printed as relay 4.
    RoundTrip("OutputsBinary_ChannelSettings_Get", "OutputsBinary_ChannelSettings_Set", {{"iIndex", 3}},
              "lpsParam", {{"bFunction", 2}, {"bLogic", 1}});
    RoundTrip("OutputsAnalog_ChannelSettings_Get", "OutputsAnalog_ChannelSettings_Set", {{"iIndex", 0}},
              "lpsParam", {{"bFunction", 2}});

    // The login is raised from technology to service before the calibrations are written.
    LogIn("service", "4444");
    // Index 2 is the last of the input's three calibrations. The values 0.125 and -273.25 are sums
    // of powers of two, so binary floating point holds them exactly and the equality check needs
    // no tolerance.
    RoundTrip("InputsAnalog_ChannelCalibration_Get", "InputsAnalog_ChannelCalibration_Set",
              {{"bChannelIndex", 0}, {"bCalibrationIndex", 2}}, "lpsCalibration",
              {{"bValid", 1}, {"rOffset", 0.125}, {"rReference", -273.25}}, false);
    // Unlike the input calibration, this write takes the index next to the record.
    RoundTrip("OutputsAnalog_ChannelCalibration_Get", "OutputsAnalog_ChannelCalibration_Set", {{"iIndex", 0}},
              "lpsParam", {{"iOffset", -40}, {"rReference", 9.75}});

    // A value the device does not take.
    json bad = analogIn;
    bad["lpsParam"] = before;
    // The sensor table has six entries, 0 to 5, so 6 is the first number past it. The service
    // login still holds, so the answer concerns the value and not the access level.
    bad["lpsParam"]["bSensor"] = 6;
    EXPECT_EQ(Json({"call", "InputsAnalog_ChannelSettings_Set", bad.dump()})["result_name"],
              "incorrect_operation");

    // What was written shows in io.
    const auto io = Json({"io"});
    // Still 4 from the round trip: the refused write of 6 left the stored setting alone.
    EXPECT_EQ(io["InputsAnalog_ChannelSettings"][0]["bSensor"], 4);
    EXPECT_EQ(io["OutputsBinary_ChannelSettings"][3]["bFunction"], 2);
    EXPECT_EQ(io["InputsAnalog_ChannelCalibration"].size(), 3u);
    const auto human = Ctlr({"io"});
    ASSERT_EQ(human.status, 0) << human.err;
    // The text counts inputs from 1 where the JSON counts from 0, and it names sensor 4 and
    // conversion type 1 in words.
    EXPECT_NE(human.out.find("Analog input 1: sensor 4 (0-10V), linear, offset -7"), std::string::npos)
        << human.out;
    EXPECT_NE(human.out.find("Relay 4: cool (function 2), logic 1\n"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("Binary input 1: pause (function 3), logic 1\n"), std::string::npos)
        << human.out;
    // This line joins two records, function and logic from the settings and offset and reference
    // from the calibration.
    EXPECT_NE(human.out.find("Analog output 1: 4-20mA (function 2), logic 0, offset -40, reference 9.75\n"),
              std::string::npos)
        << human.out;
}

TEST_F(P9GKIoEndToEnd, IoShowsTheListsAndCallCoversEveryOperation) {
    const auto io = Json({"io"});
    EXPECT_EQ(io["InputsAnalog_SensorParametersTable"].size(), 6u);
    EXPECT_EQ(io["InputsAnalog_SensorParametersTable"][3]["szName"], "TC K");
    // The whole object is compared, so an additional key would fail as well as a wrong limit.
    EXPECT_EQ(io["InputsAnalog_SensorParametersTable"][3]["allowed"], (json{{"Min", -2000}, {"Max", 13700}}));
    EXPECT_EQ(io["InputsBinary_ChannelFunction"].size(), 5u);
    EXPECT_EQ(io["OutputsBinary_ChannelFunction"][5], (json{{"programFunction", 0}, {"szName", "Hi-Al"}}));
    EXPECT_EQ(io["OutputsAnalog_ChannelFunction"][1]["szName"], "0-10V");
    EXPECT_EQ(io["OutputsBinary_ChannelSettings"].size(), 4u);
    const auto human = Ctlr({"io"});
    // Nothing is written in this test, so this is a calibration the simulated device starts with.
    EXPECT_NE(human.out.find("  calibration 1: offset -0.5, reference 138.5\n"), std::string::npos)
        << human.out;

    // Agrees with the five entries io lists above, which ties the count operation to the list.
    EXPECT_EQ(Json({"call", "InputsBinary_ChannelFunction_Count"})["iCount"], 5);
    // With six sensors the last valid index is 5, so 6 checks the upper bound exactly.
    EXPECT_EQ(Json({"call", "InputsAnalog_SensorParametersTable_Get", R"({"iIndex": 6})"})["result_name"],
              "index_out_of_range");
    EXPECT_EQ(
        Json({"call", "OutputsAnalog_ChannelFunction_Get", R"({"iIndex": 3})"})["lpsFunctions"]["szName"],
        "0-20mA");

    const auto list = Ctlr({"call", "list"});
    // Each entry is looked up on its own, so the order of the list doesn't matter and a failure
    // names the operation that was not found.
    for (const char* op :
         {"InputsAnalog_SensorParametersTable_Count(iCount)",
          "InputsAnalog_SensorParametersTable_Get(iIndex, lpsTable)",
          "InputsAnalog_ChannelSettings_Get(iIndex, lpsParam)",
          "InputsAnalog_ChannelSettings_Set(iIndex, lpsParam)",
          "InputsAnalog_ChannelCalibration_Get(bChannelIndex, bCalibrationIndex, lpsCalibration)",
          "InputsAnalog_ChannelCalibration_Set(lpsCalibration)",
          "InputsBinary_ChannelSettings_Set(iIndex, lpsParam)",
          "InputsBinary_ChannelSettings_Get(iIndex, lpsParam)",
          "InputsBinary_ChannelFunction_Count(iCount)",
          "InputsBinary_ChannelFunction_Get(iIndex, lpsFunction)",
          "OutputsBinary_ChannelSettings_Get(iIndex, lpsParam)",
          "OutputsBinary_ChannelSettings_Set(iIndex, lpsParam)",
          "OutputsBinary_ChannelFunction_Count(iCount)",
          "OutputsBinary_ChannelFunction_Get(iIndex, lpsFunctions)",
          "OutputsAnalog_ChannelSettings_Get(iIndex, lpsParam)",
          "OutputsAnalog_ChannelSettings_Set(iIndex, lpsParam)",
          "OutputsAnalog_ChannelCalibration_Get(iIndex, lpsParam)",
          "OutputsAnalog_ChannelCalibration_Set(iIndex, lpsParam)",
          "OutputsAnalog_ChannelFunction_Count(iCount)",
          "OutputsAnalog_ChannelFunction_Get(iIndex, lpsFunctions)"})
        EXPECT_NE(list.out.find(std::string(op) + "\n"), std::string::npos) << op;
}

} // namespace
