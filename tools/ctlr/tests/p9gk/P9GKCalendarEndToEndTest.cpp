// The tool's calendar and acquisition against a simulated P9GK on a
// pseudo-terminal: a calendar read, changed in its JSON and written back
// whole from a file, then read back equal; a file that fails its checks
// writes nothing; acquisition settings, units and the measured records in
// the selected unit; the operations in `ctlr call`.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::ToolRun;
using nlohmann::json;

// Runs the tool against two simulated units on one line: address 5 has a calendar and measured
// records, address 6 has neither. The calendar tests read it as JSON, change it, pass it through
// File to `calendar --write` and read the unit again to see what was stored. A login made by one
// run of the tool still holds for the next, so tests that write log in first with a separate
// command. Json talks to address 5 only; Ctlr can also reach address 6.
class P9GKCalendarEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        line.Add(ctlrsim::MakeDevice("p9gk", 5, ctlrsim::ByteOrder::Big, 31005));
        // An equithermal unit without measured records.
        auto setup = ctlrsim::ModelSetup("p9gk");
        setup.address = 6;
        // This value decides which features the simulated unit has, and the tool quotes it in its
        // refusal. It must be set before the setup is moved into MakeDevice.
        setup.version.familyDerivation = 0x14;
        line.Add(ctlrsim::MakeDevice("p9gk", std::move(setup)));
        line.Start();
    }
    // A test that never calls File has nothing to remove; remove then fails and its result is
    // ignored.
    void TearDown() override { std::remove(file.c_str()); }

    // `env` holds NAME=value entries for the tool's environment, which is how a password is
    // passed. It comes before `address`, so a call for address 6 must give an empty list first.
    ToolRun Ctlr(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 int address = 5) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args, {}, env);
    }
    json Json(const std::vector<std::string>& args) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), 5, args);
    }
    // Each call overwrites the same file and returns the same path, so a document must be used
    // before the next one is written. The stream is closed before the return, so the tool sees the
    // whole text.
    const std::string& File(const json& doc) {
        std::ofstream(file) << doc.dump(2);
        return file;
    }

    ctlrsim::Line line;
    // One file per test and process: ctest runs the tests of this suite side by side.
    std::string file = ::testing::TempDir() + "p9gk-calendar-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                       std::to_string(::getpid()) + ".json";
};

TEST_F(P9GKCalendarEndToEnd, ACalendarWrittenFromItsJsonIsReadBackEqual) {
    json calendar = Json({"calendar"});
    EXPECT_EQ(calendar["Calendar_Settings"]["calendarType"], 2);
    ASSERT_EQ(calendar["CalendarTable"]["items"].size(), 7u);
    ASSERT_EQ(calendar["CalendarData_Item"].size(), 32u);
    EXPECT_EQ(calendar["CalendarData_Item"][1]["bIndex_Prev"], 0);
    // Items are linked in both directions. Item 0 starts the chain 0 -> 1, so it has 0x80 where
    // item 1 has the index of the item before it.
    EXPECT_EQ(calendar["CalendarData_Item"][0]["bIndex_Prev"], 0x80);

    // Daily, Monday's evening at 23:00, a third switching point on Sunday from a free item.
    calendar["Calendar_Settings"]["calendarType"] = 1;
    calendar["Calendar_Settings"]["sControlTransitionSpeed"] = 25;
    // Times are minutes since midnight: 23 * 60 = 1380, which the readable output shows as 23:00.
    calendar["CalendarData_Item"][1]["wTimeAt"] = 23 * 60;
    // Sunday's chain grows from 12 -> 13 to 12 -> 13 -> 20. That takes changes in three places
    // that must agree: the next link of item 13, the previous link of item 20 and the last index
    // of table entry 6.
    calendar["CalendarData_Item"][13]["bIndex_Next"] = 20;
    // The 255 in bIndex_Next ends the chain. The time 1430 is 23 * 60 + 50, shown further down as
    // 23:50.
    calendar["CalendarData_Item"][20] = {{"errors", 0},        {"bIndex_This", 20}, {"bIndex_Prev", 13},
                                         {"bIndex_Next", 255}, {"bControlType", 1}, {"wTimeAt", 1430},
                                         {"sValue", -12}};
    calendar["CalendarTable"]["items"][6]["bIndex_Last"] = 20;

    // The same document is accepted after the login below, so this refusal is about access and not
    // about the contents.
    const auto denied = Ctlr({"calendar", "--write", File(calendar)});
    EXPECT_NE(denied.status, 0);
    EXPECT_NE(denied.err.find("write_access_denied"), std::string::npos) << denied.err;
    ASSERT_EQ(Ctlr({"login", "technology"}, {"CTLR_PASSWORD=3333"}).status, 0);
    const auto written = Ctlr({"calendar", "--write", File(calendar)});
    ASSERT_EQ(written.status, 0) << written.err;
    // All entries and items are written, free ones included, not just those that changed.
    EXPECT_NE(written.out.find("7 table entries written\n32 data items written\n"), std::string::npos)
        << written.out;
    EXPECT_EQ(ctlrtest::RawFields(Json({"calendar"})), ctlrtest::RawFields(calendar));

    const auto human = Ctlr({"calendar"});
    ASSERT_EQ(human.status, 0) << human.err;
    EXPECT_NE(human.out.find("Calendar: daily, control type 5, transition speed 25\n"
                             "Table: 7 entries, 32 data items\n"
                             "  entry 0 (first item 0, last 1)\n"
                             "      6:00     210  control type 5  (item 0)\n"
                             "     23:00     170  control type 5  (item 1)\n"),
              std::string::npos)
        << human.out;
    EXPECT_NE(human.out.find("     23:50     -12  control type 1  (item 20)\n"), std::string::npos)
        << human.out;
    // Seven entries of two items use 0 to 13. Item 20 is missing between 19 and 21 because
    // Sunday's chain now holds it.
    EXPECT_NE(human.out.find("Free items: 14, 15, 16, 17, 18, 19, 21,"), std::string::npos) << human.out;
}

TEST_F(P9GKCalendarEndToEnd, AFileThatFailsItsChecksWritesNothing) {
    // Logged in first, so that missing access cannot be the reason for the refusals below.
    ASSERT_EQ(Ctlr({"login", "technology"}, {"CTLR_PASSWORD=3333"}).status, 0);
    const json before = Json({"calendar"});

    json bad = before;
    bad["Calendar_Settings"]["sControlTransitionSpeed"] = 10000;
    // 24 * 60 = 1440 is one past the last minute of a day, 1439.
    bad["CalendarData_Item"][3]["wTimeAt"] = 1440;
    // With 32 items the highest index is 31.
    bad["CalendarData_Item"][4]["bIndex_Next"] = 40;
    // Item 5 now claims number 6, so the clash is reported at position 6, where that number turns
    // up for the second time.
    bad["CalendarData_Item"][5]["bIndex_This"] = 6;
    // Breaks one direction only: item 8 still names 9 as its next, while 9 names 1 as its
    // previous.
    bad["CalendarData_Item"][9]["bIndex_Prev"] = 1;
    bad["CalendarTable"]["items"][2] = nullptr;
    const auto refused = Ctlr({"calendar", "--write", File(bad)});
    EXPECT_EQ(refused.status, 2) << refused.err; // a file's contents
    // All the faults must appear in the output of one run, so the check may not stop at the first.
    for (const char* problem :
         {"nothing was written", "Calendar_Settings.sControlTransitionSpeed: 10000 is outside 0..9999",
          "CalendarTable.items[2]: an empty entry", "CalendarData_Item[3].wTimeAt: 1440 is no time of day",
          "CalendarData_Item[4].bIndex_Next: no item 40",
          "CalendarData_Item[6].bIndex_This: item 6 is given twice",
          "item 8 links to 9 next, whose previous link is 1"})
        EXPECT_NE(refused.err.find(problem), std::string::npos) << problem << "\n" << refused.err;

    json unknown = before;
    unknown["CalendarData_Item"][0]["sVolume"] = 1;
    const auto strict = Ctlr({"calendar", "--write", File(unknown)});
    EXPECT_NE(strict.status, 0);
    EXPECT_NE(strict.err.find("CalendarData_Item[0].sVolume: no such field"), std::string::npos)
        << strict.err;
    // Covers both refused files: had either of them written a part, the calendar would differ from
    // the one read at the start.
    EXPECT_EQ(Json({"calendar"}), before);

    // A part alone is written alone.
    const auto settings = Ctlr({"calendar", "--write", File({{"Calendar_Settings", {{"calendarType", 0}}}})});
    ASSERT_EQ(settings.status, 0) << settings.err;
    // The file held the settings alone. The type must change while the table, absent from the
    // file, stays as it was.
    EXPECT_EQ(Json({"calendar"})["Calendar_Settings"]["calendarType"], 0);
    EXPECT_EQ(Json({"calendar"})["CalendarTable"], before["CalendarTable"]);
}

TEST_F(P9GKCalendarEndToEnd, AcquisitionInTheSelectedUnit) {
    const json a = Json({"acquire"});
    // An index into the list of units, counted from 0: 1 selects "min" out of s, min and h.
    EXPECT_EQ(a["Acquire_Settings"]["bUnits"], 1);
    EXPECT_EQ(a["Acquire_Settings"]["sAlarmValueBound_High"], 800);
    ASSERT_EQ(a["Acquire_Settings_Unit"].size(), 3u);
    EXPECT_EQ(a["Acquire_Settings_Unit"][1]["szName"], "min");
    EXPECT_EQ(a["Acquire_MeasuredRecordIndexes"]["Indexes"], json({0, 1, 2, 3}));
    ASSERT_EQ(a["Acquire_MeasuredRecord"].size(), 4u);
    // The total record's time in bounds, in minutes: exactly its seconds / 60.
    const auto seconds = a["Acquire_MeasuredRecord"][0]["inBounds"]["dwTime"].get<std::uint64_t>();
    // 24 days are 2073600 seconds, or 34560 minutes.
    EXPECT_GE(seconds, 24u * 86400);
    const std::string minutes = a["in_units"][0]["inBounds"]["time"];
    // Compared without a tolerance: the minutes are printed as text, and 60 times that number must
    // give back the exact seconds.
    EXPECT_EQ(std::stod(minutes) * 60, static_cast<double>(seconds)) << minutes;

    const auto human = Ctlr({"acquire"});
    ASSERT_EQ(human.status, 0) << human.err;
    EXPECT_NE(human.out.find("  unit                1 of s, min *, h\n"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("Measured records (time and quantity in min)"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("total"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("watch 3"), std::string::npos) << human.out;
}

TEST_F(P9GKCalendarEndToEnd, AUnitWithoutTheFeaturesSaysSo) {
    const auto acquire = Ctlr({"acquire"}, {}, 6);
    EXPECT_EQ(acquire.status, 1);
    EXPECT_NE(acquire.err.find("address 6: acquire: this P9GK keeps no measured records (family derivation "
                               "0x14)"),
              std::string::npos)
        << acquire.err;
    const auto calendar = Ctlr({"calendar"}, {}, 6);
    EXPECT_EQ(calendar.status, 1);
    EXPECT_NE(calendar.err.find("address 6: calendar: this P9GK is not calendar-controlled"),
              std::string::npos)
        << calendar.err;
    // The driver still asks when told to; the unit does not know the command.
    EXPECT_EQ(ctlrtest::RunCtlrJson(line.SlavePath(), 6, {"call", "Calendar_Settings_Get"})["result_name"],
              "operation_is_not_implemented");
}

TEST_F(P9GKCalendarEndToEnd, CallListsTheCalendarAndAcquisitionOperations) {
    const auto list = Ctlr({"call", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    // The line break added to each name makes the match run to the end of the line, so an extra
    // parameter in the listing would fail.
    for (const char* op :
         {"Acquire_Settings_Get(lpsParam)", "Acquire_Settings_Set(lpsParam)",
          "Acquire_Settings_Unit_Count(iCount)", "Acquire_Settings_Unit_Get(iIndex, lpsParam)",
          "Acquire_MeasuredRecord_Get(iIndex, lpsParam)", "Acquire_MeasuredRecord_Clear(iIndex)",
          "Acquire_MeasuredRecordIndexes_Get(lpsParam)", "Calendar_Settings_Get(lpsParam)",
          "Calendar_Settings_Set(lpsParam)", "CalendarTable_Get(lpsTable)", "CalendarTable_Set(lpsTable)",
          "CalendarTable_Items_Count(iCount)", "CalendarTable_Item_Get(iIndex, lpsParam)",
          "CalendarTable_Item_Set(lpsParam)", "CalendarData_Item_Count(iCount)",
          "CalendarData_Item_Get(lpsParam)", "CalendarData_Item_Set(lpsParam)"})
        EXPECT_NE(list.out.find(std::string(op) + "\n"), std::string::npos) << op;

    EXPECT_EQ(Json({"call", "CalendarTable_Items_Count"})["iCount"], 7);
    const auto item =
        Json({"call", "CalendarData_Item_Get", R"({"lpsParam": {"bIndex_This": 3}})"})["lpsParam"];
    EXPECT_EQ(item["bIndex_Prev"], 2);
    // 22 * 60 = 1320 minutes, which is 22:00.
    EXPECT_EQ(item["wTimeAt"], 22 * 60);
    const auto table = Json({"call", "CalendarTable_Get"});
    // Two items to an entry, so entry 6 starts at item 6 * 2 = 12.
    EXPECT_EQ(table["lpsTable"]["items"][6]["bDataItemIndex"], 12);
    // A table read's output is the input of its write.
    ASSERT_EQ(Ctlr({"login", "technology"}, {"CTLR_PASSWORD=3333"}).status, 0);
    EXPECT_EQ(Json({"call", "CalendarTable_Set", table.dump()})["result"], 0);
    // A null list must come back as a named result from the call, not as a write of an empty
    // table.
    EXPECT_EQ(Json({"call", "CalendarTable_Set", R"({"lpsTable": {"items": null}})"})["result_name"],
              "operation_fail");
    // The unit has records 0 to 3, so 9 is past the end.
    EXPECT_EQ(Json({"call", "Acquire_MeasuredRecord_Clear", R"({"iIndex": 9})"})["result_name"],
              "index_out_of_range");
}

} // namespace
