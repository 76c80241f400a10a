// The tool's recording and acquisition commands against a simulated K12X: a
// recording read whole and checked against the program it followed, its
// table and chart, the measured records in the selected unit, and the
// commands on a device without the feature.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "K12XRecordings.h"
#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::ToolRun;
using nlohmann::json;

// Runs the tool's recording, acquire and call commands against a simulated K12X at address 5 and a
// base model at address 9. The central test reads a recording together with the program it names,
// rebuilds the expected temperature curve with the simulator's own profile and set-point
// functions, and holds the JSON, the CSV table and the SVG chart against it. The other tests
// compare whole reads with block reads, feed a read back into its write, and check unit
// conversion. The two text helpers load the files the tool writes and cut them into rows and
// cells.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A separator at the very end adds no empty part: "a\nb\n" gives two parts, so a table ending in a
// newline has exactly as many parts as rows. Empty text gives an empty list.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        out.push_back(part);
    return out;
}

// Each test gets a fresh line and fresh devices, so a cleared record or changed setting does not
// reach the next test.
class K12XRecordingsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        line.Add(ctlrsim::MakeDevice("k12x", 5, ctlrsim::ByteOrder::Little, 12778));
        line.Add(ctlrsim::MakeDevice("base", 9, ctlrsim::ByteOrder::Little, 1009));
        line.Start();
    }
    ToolRun Ctlr(const std::vector<std::string>& args, int address = 5) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args);
    }
    // Bound to the K12X at address 5; a command for the base model has to go through Ctlr with its
    // address.
    json Json(const std::vector<std::string>& args) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), 5, args);
    }

    ctlrsim::Line line;
};

TEST_F(K12XRecordingsEndToEnd, RecordingFollowsTheProgramItRecorded) {
    const auto list = Json({"recording", "list"});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]["bValidity"], 2); // finished
    EXPECT_EQ(list[2]["bValidity"], 3); // running
    EXPECT_EQ(list[3]["bValidity"], 0); // free

    const std::string csvPath = ::testing::TempDir() + "k12x-recording-1.csv";
    const std::string svgPath = ::testing::TempDir() + "k12x-recording-1.svg";
    // One run yields three forms of the same recording: JSON on standard output, the table and the
    // chart.
    const auto got = Json({"recording", "get", "1", "--csv", csvPath, "--svg", svgPath});
    EXPECT_EQ(got["result_name"], "no_errors");
    const auto& header = got["ProgramRecords"]["header"];
    const int length = header["wLength"];
    const int interval = header["bRecordInterval"];
    // The program it followed, as the tool reads it from the device.
    const auto number = header["bProgramNumber"].get<int>();
    // Without -o the program document goes to standard output, where it is parsed below.
    const auto document = Ctlr({"program", "get", std::to_string(number)});
    ASSERT_EQ(document.status, 0) << document.err;
    const auto read = json::parse(document.out);
    std::vector<ctlrsim::K12XProgramStep> steps;
    // Takes the steps the header counts and leaves out the unused slots behind them, which would
    // otherwise add stretches the recording never followed.
    for (int k = 0; k < read["header"]["bStepsCount"].get<int>(); ++k) {
        const auto& s = read["steps"][static_cast<std::size_t>(k)];
        steps.push_back({s["stepEtap"].get<std::uint8_t>(), s["iGoalValue"].get<std::int16_t>(),
                         s["wRiseTime"].get<std::uint16_t>(), s["iSlope"].get<std::int16_t>(),
                         s["wHoldTime"].get<std::uint16_t>()});
    }
    ASSERT_FALSE(steps.empty());
    // The curve starts from the simulator's resting value, and program type 2 is passed on as a
    // flag of its own.
    const auto profile = ctlrsim::K12XProfileOf(static_cast<std::uint8_t>(number), ctlrsim::K12XRestingValue,
                                                read["header"]["programType"] == 2, steps);
    const auto* program = &profile;
    // At 16 values a block, more than 256 values means at least 17 blocks, so the read has to join
    // many of them.
    ASSERT_GT(length, 256); // many blocks
    const auto& data = got["ProgramRecords"]["data"];
    // The JSON data comes in whole blocks, rounded up: a length of 300 gives (300 + 15) / 16 = 19
    // blocks, or 304 values. The table stops at the length itself.
    EXPECT_EQ(data.size(), static_cast<std::size_t>((length + 15) / 16 * 16));

    // The table: one row per recorded value, each close to the program's set-point then.
    const auto rows = Split(ReadText(csvPath), '\n');
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(length) + 1);
    EXPECT_EQ(rows[0], "record,device_time,seconds,value");
    double highest = -1e9;
    // The share of the gap between value and set-point that is left after one recording interval,
    // for an exponential lag.
    const double keep = std::exp(-interval / ctlrsim::K12XRecordingLagSeconds);
    double expected = program->start;
    for (int k = 0; k < length; ++k) {
        const auto cells = Split(rows[static_cast<std::size_t>(k) + 1], ',');
        ASSERT_EQ(cells.size(), 4u) << rows[static_cast<std::size_t>(k) + 1];
        EXPECT_EQ(std::stoi(cells[0]), k);
        // The seconds column counts from the start of the recording, so row 3 at an interval of 10
        // reads 30.
        EXPECT_EQ(std::stoi(cells[2]), k * interval);
        const int value = std::stoi(cells[3]);
        EXPECT_EQ(value, data[static_cast<std::size_t>(k)].get<int>());
        // The set-point then, trailing by the furnace's lag, give or take a
        // unit of noise and the rounding.
        const double setPoint = ctlrsim::K12XSetPoint(*program, k * interval);
        // Moves the expected value towards the set-point and keeps part of the old gap. With a
        // set-point of 100, an expected value of 80 and keep at 0.5, the next is 100 + (80 - 100)
        // * 0.5 = 90. Row 0 has no interval behind it and stays at the program's start.
        if (k > 0) expected = setPoint + (expected - setPoint) * keep;
        // An assertion that ends the test at the first value out of range, since a shifted curve
        // would otherwise fail on hundreds of rows.
        ASSERT_LE(std::abs(value - expected), 2.0) << "value " << k << " against set-point " << setPoint;
        highest = std::max<double>(highest, value);
    }
    double target = 0;
    for (const auto& step : program->steps)
        target = std::max<double>(target, step.target);
    // Following the curve alone would also pass for a recording cut off during the rise; this asks
    // that the highest goal was really approached.
    EXPECT_NEAR(highest, target, 5); // the program's hold is reached

    const auto svg = ReadText(svgPath);
    // rfind with position 0 can match at the very start alone, so this tests a prefix.
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("Recording 1: program " + std::to_string(number)), std::string::npos);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // The one input's sensor names the curve and the axis.
    EXPECT_NE(svg.find(">input 1: Pt100<"), std::string::npos);
    EXPECT_NE(svg.find(">value (Pt100)<"), std::string::npos);

    // Without files the table alone goes to standard output, the summary to stderr.
    const auto shown = Ctlr({"recording", "get", "0"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("recording 0 (finished): program 0"), std::string::npos) << shown.err;
    // The prefix takes in the header row and the start of record 0, so nothing may be printed to
    // standard output ahead of the table.
    EXPECT_EQ(shown.out.rfind("record,device_time,seconds,value\n0,", 0), 0u) << shown.out;

    // A free recording is no error: it is read as one without data. Index 4 lies past the last of
    // the four and is refused with the valid range.
    const auto free = Json({"recording", "get", "3"});
    EXPECT_TRUE(free["ProgramRecords"]["data"].empty());
    const auto past = Ctlr({"recording", "get", "4"});
    EXPECT_NE(past.status, 0);
    EXPECT_NE(past.err.find("0..3"), std::string::npos) << past.err;
}

TEST_F(K12XRecordingsEndToEnd, WholeRecordingThroughCallEqualsTheBlocks) {
    const auto whole = Json({"call", "ProgramRecord_Get", R"({"iRecordIndex": 0})"});
    ASSERT_EQ(whole["result_name"], "no_errors");
    const auto& data = whole["ProgramRecords"]["data"];
    const auto block = Json({"call", "ProgramRecord_DataBlock_Get", R"({"bRecIndex": 0, "bBlockIndex": 2})"});
    // Passing the optional list, even empty, asks for the values in that form as well; both forms
    // must hold the same 16 numbers.
    const auto list =
        Json({"call", "ProgramRecord_DataBlock_Get", R"({"bRecIndex": 0, "bBlockIndex": 2, "alData": []})"});
    ASSERT_EQ(block["lpsBlock"]["asValues"].size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        // Block 2 starts at value 2 * 16 = 32 of the whole recording, so it covers 32 to 47.
        EXPECT_EQ(block["lpsBlock"]["asValues"][i], data[32 + i]);
        EXPECT_EQ(list["alData"][i], data[32 + i]);
    }
}

TEST_F(K12XRecordingsEndToEnd, CallCoversTheOperationsAndAGetFeedsItsSet) {
    const auto list = Json({"call", "list"});
    std::vector<std::string> names;
    for (const auto& e : list)
        names.push_back(e["name"]);
    for (const char* name :
         {"Acquire_Settings_Get", "Acquire_Settings_Set", "Acquire_Settings_Unit_Count",
          "Acquire_Settings_Unit_Get", "Acquire_MeasuredRecord_Get", "Acquire_MeasuredRecord_Clear",
          "Acquire_MeasuredRecordIndexes_Get", "ProgramRecord_Directory_Header_Get",
          "ProgramRecord_DataBlock_Get", "ProgramRecord_Get", "ProgramRecord_Directory_Delete"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // Calls the runner directly because the password goes in through the environment, which this
    // fixture's Ctlr does not pass on. The login lasts in the device for the write and the clear
    // that follow.
    const auto login =
        ctlrtest::RunCtlrOn(line.SlavePath(), 5, {"login", "technology"}, {}, {"CTLR_PASSWORD=3333"});
    ASSERT_EQ(login.status, 0) << login.err;
    // The whole output of the read is kept, changed in one field and handed to the write, so the
    // comparison afterwards also shows that the other settings survived.
    auto got = Json({"call", "Acquire_Settings_Get"});
    got["Acquire_Settings"]["sAlarmValueBound_Low"] = -250;
    EXPECT_EQ(Json({"call", "Acquire_Settings_Set", got.dump()})["result_name"], "no_errors");
    EXPECT_EQ(Json({"call", "Acquire_Settings_Get"})["Acquire_Settings"], got["Acquire_Settings"]);

    EXPECT_EQ(Json({"call", "Acquire_MeasuredRecord_Clear", R"({"iIndex": 3})"})["result_name"], "no_errors");
    const auto cleared = Json({"call", "Acquire_MeasuredRecord_Get", R"({"iIndex": 3})"});
    // The record's clock runs on after the clear, so a few seconds are allowed for the time
    // between the two runs.
    EXPECT_LT(cleared["Acquire_MeasuredRecord"]["inBounds"]["dwTime"].get<int>(), 5);
}

TEST_F(K12XRecordingsEndToEnd, AcquireShowsTheRecordsInTheSelectedUnit) {
    const auto a = Json({"acquire"});
    EXPECT_EQ(a["Acquire_Settings"]["bUnits"], 1);
    // bUnits is an index into the list of units, and 1 picks the minute.
    const auto& unit = a["Acquire_Settings_Unit"][1];
    EXPECT_EQ(unit["szName"], "min");
    const auto& records = a["Acquire_MeasuredRecord"];
    ASSERT_EQ(records.size(), a["Acquire_MeasuredRecordIndexes"]["Indexes"].size());
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const double time = records[k]["inBounds"]["dwTime"];
        const double quantity = records[k]["inBounds"]["qwQuantum"];
        const auto& converted = a["in_units"][k]["inBounds"];
        // Converts back to the raw count: a raw time of 90 seconds shows as 1.5 minutes, and 1.5 *
        // 60 is 90 again. Quantities use the factor 600.
        EXPECT_NEAR(std::stod(converted["time"].get<std::string>()) * 60, time, 1e-6);
        // The tolerance grows with the quantity: at 10,000,000,000 it is about 0.01. Neighbouring
        // doubles there are already some 0.000002 apart, so the fixed part alone would demand an
        // exact match.
        EXPECT_NEAR(std::stod(converted["quantity"].get<std::string>()) * 600, quantity,
                    quantity * 1e-12 + 1e-6);
    }
    // The total's quantity is past 2^32, its billions part at work.
    EXPECT_GT(records[0]["inBounds"]["qwQuantum"].get<std::uint64_t>(), 10'000'000'000ull);

    const auto text = Ctlr({"acquire"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("alarm bounds        150 .. 850"), std::string::npos) << text.out;
    // The asterisk marks the selected unit, and the index in front of the list counts from zero.
    EXPECT_NE(text.out.find("unit                1 of s, min *, h"), std::string::npos) << text.out;
}

TEST_F(K12XRecordingsEndToEnd, DeviceWithoutRecordingsSaysSo) {
    // Both commands are checked up to the opening backquote, since the command name that follows
    // differs between them.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"recording", "list"}, std::vector<std::string>{"acquire"}}) {
        const auto run = Ctlr(args, 9);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find("which has no `"), std::string::npos) << run.err;
    }
}

} // namespace
