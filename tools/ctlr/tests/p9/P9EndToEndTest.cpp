// The tool against a simulated P9j (and a plain P9) on a pseudo-terminal:
// identification, process values, the curve and the week round trips in
// their readable and their JSON forms, the device clock, `ctlr call`, and a
// scan of a line shared by a P9 and a K40.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <vector>

#include "P9Device.h"
#include "RunTool.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::ToolRun;
using nlohmann::json;

// Puts a P9j at address 9 and a plain P9 at address 5 on one line, so a test can show what the P9j
// offers and how the tool answers when the plain unit lacks it. Commands go through the tool, with
// text for its standard input where the argument is "-", and the results are read back through the
// tool or directly from the simulated P9j.
class P9EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The cast is unchecked and relies on the "p9j" model being built as a P9Device; another
        // class behind that name would make the pointer invalid to use.
        p9j = static_cast<ctlrsim::P9Device*>(&line.Add(ctlrsim::MakeDevice("p9j", 9)));
        line.Add(ctlrsim::MakeDevice("p9", 5));
        line.Start();
    }
    ToolRun Ctlr(int address, const std::vector<std::string>& args, const std::string& input = {}) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args, input);
    }
    json Json(int address, const std::vector<std::string>& args) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), address, args);
    }

    ctlrsim::Line line;
    // Points into a device held by the line; it lets a test look at the stored state without going
    // through the tool.
    ctlrsim::P9Device* p9j = nullptr;
};

TEST_F(P9EndToEnd, IdentifiesAndReadsProcessValues) {
    const auto id = Json(9, {"identify"});
    EXPECT_EQ(id["family"], 51);
    // The simulated serials follow the address: 10009 at address 9 here, 10005 at 5 and 10003 at 3
    // in later tests.
    EXPECT_EQ(id["version"]["bFamilyDerivation"], 16);
    // Read by the P9's own driver, in the P9 format.
    EXPECT_EQ(id["serial"]["dwNumber"], 10009) << id.dump();
    EXPECT_TRUE(id["configuration"].is_null());

    const auto values = Json(9, {"process", "values"});
    EXPECT_GT(values["band"]["rValueTarget"].get<double>(), 25.0);
    EXPECT_EQ(values["band"]["bfActive"], 1);
    EXPECT_TRUE(values["header"].contains("bProcessState"));

    const auto plain = Ctlr(5, {"process", "values"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("target 25.00"), std::string::npos) << plain.out;
}

TEST_F(P9EndToEnd, CurveRoundTrip) {
    // A point is the outside temperature, a colon and the water temperature in °C. The device
    // keeps tenths, so 35.5 reads back as 355 and the maximum of 70 as 700.
    auto set = Ctlr(9, {"curve", "set", "--point", "-15:65", "--point", "10:35.5", "--max", "70"});
    ASSERT_EQ(set.status, 0) << set.err;
    auto curve = Json(9, {"curve"});
    EXPECT_EQ(curve["bTempCount"], 2);
    EXPECT_EQ(curve["sMaxTemp"], 700);
    EXPECT_EQ(curve["stTemps"][1]["sWaterTemp"], 355);
    const auto shown = Ctlr(9, {"curve"});
    EXPECT_NE(shown.out.find("outside  -15.0 °C -> water   65.0 °C"), std::string::npos) << shown.out;

    // The JSON of a read is accepted back as it stands.
    curve["bSeason"] = 2;
    // The "-" makes the tool take the document from standard input, which is where the second
    // string goes.
    set = Ctlr(9, {"curve", "set", "-"}, curve.dump());
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(Json(9, {"curve"})["bSeason"], 2);

    // Unknown keys and a fifth point are refused before anything is sent.
    curve["stTemps"][0]["bColour"] = 1;
    EXPECT_NE(Ctlr(9, {"curve", "set", "-"}, curve.dump()).status, 0);
    EXPECT_NE(Ctlr(9, {"curve", "set", "--point", "1:1", "--point", "2:2", "--point", "3:3", "--point", "4:4",
                       "--point", "5:5"})
                  .status,
              0);
    // Still the two points of the first write: the refused five left nothing behind.
    EXPECT_EQ(Json(9, {"curve"})["bTempCount"], 2);
}

TEST_F(P9EndToEnd, WeekRoundTrip) {
    using ctlrsim::FrameKind;
    const auto reads = p9j->Received(0xA8, FrameKind::P9), writes = p9j->Received(0xAA, FrameKind::P9);
    auto set = Ctlr(9, {"week", "set", "--days", "5", "--program", "08:00=22.5, 22:30=18"});
    ASSERT_EQ(set.status, 0) << set.err;
    // Each of the two programs read once (4 and 2 records), not once per day;
    // only the new program's two records written.
    EXPECT_EQ(p9j->Received(0xA8, FrameKind::P9) - reads, 6u);
    EXPECT_EQ(p9j->Received(0xAA, FrameKind::P9) - writes, 2u);
    EXPECT_EQ(p9j->Day(5).first, 5);
    EXPECT_EQ(p9j->Day(6).first, 6); // the weekend run split around the new Saturday
    const auto shown = Ctlr(9, {"week"});
    EXPECT_NE(shown.out.find("Sat (day 5)"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("08:00 22.5  22:30 18.0"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Mon-Fri (days 0-4)"), std::string::npos) << shown.out;

    auto week = Json(9, {"week"});
    ASSERT_EQ(week["Day"].size(), 7u);
    EXPECT_EQ(week["Day"][5]["bRecordCount"], 2);
    EXPECT_EQ(week["Day"][5]["sRecord"][1]["wTemperature"], 180);
    // Back as it came, with one temperature changed.
    week["Day"][0]["sRecord"][0]["wTemperature"] = 205;
    set = Ctlr(9, {"week", "set", "-"}, week.dump());
    ASSERT_EQ(set.status, 0) << set.err;
    const auto again = Json(9, {"week"});
    EXPECT_EQ(again["Day"][3]["sRecord"][0]["wTemperature"], 205); // days 0-4 share the chain
    EXPECT_EQ(again["Day"][5], week["Day"][5]);
}

TEST_F(P9EndToEnd, ClockOnTheEquithermalVariantOnly) {
    const auto set = Ctlr(9, {"clock", "set", "2026-01-05T07:45:00"});
    ASSERT_EQ(set.status, 0) << set.err;
    const auto get = Ctlr(9, {"clock", "get"});
    // The 20 characters are exactly the date, time and weekday. The weekday was not in the input;
    // 5 January 2026 is a Monday.
    EXPECT_EQ(get.out.substr(0, 20), "2026-01-05 07:45 Mon") << get.out;
    EXPECT_EQ(Json(9, {"clock", "get"})["bHour"], 0x07);

    const auto plain = Ctlr(5, {"clock", "get"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("address 5: clock get: this P9 has no clock"), std::string::npos) << plain.err;
    // The heating curve is missing on the plain P9 as well, and asking for it must fail, not print
    // an empty one.
    EXPECT_NE(Ctlr(5, {"curve"}).status, 0);
}

TEST_F(P9EndToEnd, CallCoversTheOperations) {
    // A value beyond the limit is no error: the call reports result 0, and only reading it back
    // shows the 9000 that was kept.
    auto r = Json(5, {"call", "GoalValue_Set", R"({"lpsGoalValue": {"wGoalValue": 65000}})"});
    EXPECT_EQ(r["result"], 0) << r.dump();
    r = Json(5, {"call", "GoalValue_Get"});
    EXPECT_EQ(r["lpsGoalValue"]["wGoalValue"], 9000); // clamped to the device's highest
    r = Json(5, {"call", "RegulationConstants_Get"});
    // The whole structure is read, one field changed and all of it written back, so the comparison
    // below also proves that the other constants survived.
    auto constants = r["lpsConstants"];
    constants["bTimeConst"] = 33;
    // The result of this call is not looked at; the read after it decides whether the write took
    // effect.
    r = Json(5, {"call", "RegulationConstants_Set", json{{"lpsConstants", constants}}.dump()});
    EXPECT_EQ(Json(5, {"call", "RegulationConstants_Get"})["lpsConstants"], constants);
    r = Json(5, {"call", "Identification_SerialNumber_Get"});
    EXPECT_EQ(r["lpsSernumber"]["dwNumber"], 10005);
    r = Json(9, {"call", "Interoperability_ProcesValues_Get"});
    EXPECT_TRUE(r["lpsValue"].contains("band"));
    const auto list = Json(9, {"call", "list"});
    // Gathers the operation names so that the check below depends neither on their order nor on
    // how many others are listed.
    std::vector<std::string> names;
    for (const auto& e : list)
        names.push_back(e["name"]);
    for (const char* op : {"ServiceSettings_Values_Get", "ServiceSettings_Values_Set",
                           "Equiterm_Settings_Set", "Equiterm_TempCorrection_Get", "Equiterm_DateTime_Set"})
        EXPECT_NE(std::find(names.begin(), names.end(), op), names.end()) << op;
}

TEST(P9MixedLineEndToEnd, ScanFindsAP9AndAK40) {
    // Uses a line of its own, as the fixture's has no K40.
    ctlrsim::Line line;
    line.Add(ctlrsim::MakeDevice("k40", 2));
    line.Add(ctlrsim::MakeDevice("p9", 3));
    line.Start();
    // The helper wants an address, but the scan goes by its own range: both devices are found at 2
    // and 3, and address 1 is outside it.
    const auto found = ctlrtest::RunCtlrJson(line.SlavePath(), 1, {"scan", "2-3"});
    ASSERT_EQ(found.size(), 2u) << found.dump();
    EXPECT_EQ(found[0]["family_name"], "k40");
    EXPECT_EQ(found[1]["family_name"], "p9");
    EXPECT_EQ(found[1]["serial"], 10003) << found.dump();
    // A device that answered but could not be read in full must not pass as found, so the entry
    // may carry no "failed" key.
    EXPECT_FALSE(found[1].contains("failed")) << found.dump();
}

// A write whose reply never comes is a line failure (4), never "the device
// refused" (3): the device may have taken it.
TEST_F(P9EndToEnd, AWriteWithoutAReplyMayHaveBeenTaken) {
    std::atomic<std::uint64_t> replies{0}, silentAfter{0};
    auto* device = line.Find(9);
    ASSERT_NE(device, nullptr);
    line.SetObserver([&](const ctlrsim::ReplyEvent&) {
        const auto n = ++replies;
        if (silentAfter != 0 && n >= silentAfter) device->SetPowered(false);
    });
    const json constants = Json(9, {"call", "RegulationConstants_Get"})["lpsConstants"];
    const std::vector<std::vector<std::string>> writes = {
        {"clock", "set", "2026-01-05T07:45:00"},
        {"curve", "set", "--point", "-15:65", "--point", "10:35.5", "--max", "70"},
        {"call", "RegulationConstants_Set", json{{"lpsConstants", constants}}.dump()},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.front());
        replies = 0;
        silentAfter = 0;
        device->SetPowered(true);
        // Twice: the first run may change what the second reads (the curve's points).
        ASSERT_EQ(Ctlr(9, write).status, 0);
        replies = 0;
        const auto clean = Ctlr(9, write);
        ASSERT_EQ(clean.status, 0) << clean.err;
        const auto all = replies.load();
        ASSERT_GT(all, 1u);
        replies = 0;
        silentAfter = all - 1; // the last request goes unanswered
        const auto cut = Ctlr(9, write);
        EXPECT_EQ(cut.status, 4) << "silent after reply " << all - 1 << " of " << all << ", got " << replies.load() << "\n" << cut.out << cut.err;
        EXPECT_NE(cut.err.find("may have been taken"), std::string::npos) << cut.err;
        EXPECT_EQ(cut.err.find("refused"), std::string::npos) << cut.err;
    }
    line.SetObserver({});
    device->SetPowered(true);
}

} // namespace
