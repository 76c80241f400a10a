// `ctlr program ...` and `ctlr recording ...` against two simulated K40s on
// one pseudo-terminal line (the second in the other byte order), as a person
// runs them: program files out and back in, a program copied between the
// controllers, files that are refused before anything is sent, locks, and a
// recording exported as a table and a chart.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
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
namespace fs = std::filesystem;

// Runs the tool against two simulated controllers on one line, then checks its exit status, its
// printed text, the files it makes and the command counts the devices keep. SetUp adds both
// devices and only then starts the line; each test has a directory of its own that TearDown
// deletes. Ctlr returns the status and both output streams, and Json returns parsed output, both
// for address 1 unless told otherwise. Tests read the Received counts beside the tool's own
// messages, which is how they show that a refused or interrupted write sent nothing more.
class CtlrK40Programs : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [address, order] :
             {std::pair{std::uint8_t{1}, ctlrsim::ByteOrder::Little}, std::pair{std::uint8_t{2}, ctlrsim::ByteOrder::Big}}) {
            ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
            setup.address = address;
            setup.order = order;
            // Gives 41001 and 41002. The devices are stored in this order, so the index in
            // `devices` is the address minus one.
            setup.serialNumber = 41000u + address;
            devices.push_back(&line.Add(ctlrsim::MakeK40Device(setup)));
        }
        line.Start();
        // The process id and the test name keep tests that run at the same time in separate
        // directories, so the remove_all of one cannot delete the files of another.
        dir = fs::temp_directory_path() /
              ("ctlr-k40-programs-" + std::to_string(::getpid()) + "-" +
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
    // A file that cannot be opened gives an empty string rather than an error, so a missing output
    // shows up in the parse or the comparison that follows.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before the tool is started on it. An existing file is replaced.
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // The program as a device holds it, without what the device stamps itself.
    static json Comparable(json program) {
        // `program` is a copy, so the caller's document keeps the keys removed here.
        program["header"].erase("dwLastModify");
        program.erase("device"); // where and when the file was made
        return program;
    }
    // Takes an index into `devices`, not an address; at() throws on a wrong one. The counts run
    // from the start of the test, so a sum of zero means no part of a program was ever sent to
    // that device.
    std::uint64_t Writes(std::size_t device) const {
        const auto& d = *devices.at(device);
        return d.Received(0x81) + d.Received(0x85) + d.Received(0x87);
    }

    ctlrsim::Line line;
    std::vector<ctlrsim::Device*> devices;
    fs::path dir;
};

TEST_F(CtlrK40Programs, ListsThePrograms) {
    const auto text = Ctlr({"program", "list"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("with slope"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("technology"), std::string::npos) << text.out; // the glaze firing's lock
    EXPECT_NE(text.out.find("corrupted"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("free programs not shown"), std::string::npos) << text.out;
    EXPECT_EQ(text.err, ""); // no progress bar when stderr is no terminal

    const auto list = Json({"program", "list"});
    // The JSON form holds all 100 entries, while the text form leaves the free ones out and says
    // so.
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0]["header"]["validity"], 0xAE);
    EXPECT_EQ(list[0]["header"]["bStepsCount"], 6);
    EXPECT_EQ(list[2]["header"]["programType"], 0);
    EXPECT_EQ(list[99]["header"]["validity"], 0x3D);
}

TEST_F(CtlrK40Programs, AProgramGoesToAFileAndBackWithAnEdit) {
    const auto file = Path("bisque.json");
    const auto got = Ctlr({"program", "get", "0", "-o", file});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_NE(got.out.find("written to"), std::string::npos);
    json program = json::parse(Read(file));
    // The file carries all 16 step slots, though the header of this program counts only 6 steps in
    // use.
    ASSERT_EQ(program["steps"].size(), 16u);
    EXPECT_EQ(program["steps"][1]["valuesWithSlope"]["iGoalValue"], 600);

    // A longer first soak at a higher temperature.
    program["steps"][1]["valuesWithSlope"]["iGoalValue"] = 620;
    program["steps"][1]["wStepTime"] = 90;
    Write(file, program.dump(2));
    const auto set = Ctlr({"program", "set", "0", file});
    ASSERT_EQ(set.status, 0) << set.err;

    // Read from the controller again, not from the file, so the comparison shows what the write
    // really left there.
    const auto back = Json({"program", "get", "0"});
    EXPECT_EQ(Comparable(back), Comparable(program));
    EXPECT_EQ(back["steps"][1]["wStepTime"], 90);
}

TEST_F(CtlrK40Programs, AProgramCopiesToTheOtherControllerOnTheLine) {
    const auto file = Path("hardening.json");
    ASSERT_EQ(Ctlr({"program", "get", "2", "-o", file}, 1).status, 0);
    const auto set = Ctlr({"program", "set", "7", file}, 2);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("the file held program 2"), std::string::npos) << set.out;

    json source = json::parse(Read(file));
    // The program was read from slot 2 and written to slot 7, so the number is the one field of
    // the source expected to differ. Everything else must match, although the two controllers use
    // opposite byte orders.
    source["header"]["bProgramNumber"] = 7;
    EXPECT_EQ(Comparable(Json({"program", "get", "7"}, 2)), Comparable(source));
    EXPECT_EQ(Json({"program", "get", "7"}, 1)["header"]["validity"], 0x3D); // the first one is untouched
}

TEST_F(CtlrK40Programs, AFileThatDoesNotDescribeAProgramIsRefusedBeforeAnythingIsSent) {
    const auto good = Path("good.json");
    ASSERT_EQ(Ctlr({"program", "get", "0", "-o", good}).status, 0);
    const json program = json::parse(Read(good));

    // `text` is the whole content of the file, and `mentions` is the part of the error message
    // that must point to the fault.
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    };
    // Changes one value in a copy of the good program, so each case has a single fault. The
    // pointer "/steps/2/stepEtap" is reported by the tool as "steps[2].stepEtap".
    const auto edited = [&](const char* pointer, const json& value) {
        json p = program;
        p[json::json_pointer(pointer)] = value;
        return p.dump();
    };
    json extra = program;
    // Sits beside the real bStepsCount, which stays correct, so only the unknown name can cause
    // the refusal.
    extra["header"]["bStepCount"] = 3;
    // Some values are picked for what narrowing would do to them: 300 cut to one byte is 44, and
    // 40000 in a signed 16-bit field is -25536. Both must be reported as they stand in the file,
    // not wrapped and sent.
    const Case cases[] = {
        {"not JSON", "{\"header\": ", "not a JSON document"},
        {"a phase that does not exist", edited("/steps/2/stepEtap", 9), "steps[2].stepEtap"},
        {"too many steps", edited("/header/bStepsCount", 16), "header.bStepsCount"},
        {"a count that does not fit its byte", edited("/header/bStepsCount", 300), "header.bStepsCount"},
        {"a slope out of range", edited("/steps/0/valuesWithSlope/iSlope", 12000), "steps[0].valuesWithSlope.iSlope"},
        {"a goal past 16 bits", edited("/steps/1/valuesWithSlope/iGoalValue", 40000),
         "steps[1].valuesWithSlope.iGoalValue"},
        {"text for a number", edited("/steps/3/wStepTime", "ten"), "steps[3].wStepTime"},
        {"a step of another type", edited("/steps/4/programType", 0), "steps[4].programType"},
        {"an unknown relay function", edited("/relays/relays/5/programFunction", 7),
         "relays.relays[5].programFunction"},
        {"a relay out of its place", edited("/relays/relays/2/bRelayIndex", 3), "relays.relays[2].bRelayIndex"},
        {"a misspelt field", extra.dump(), "header.bStepCount"},
        {"no relays", [&] {
             json p = program;
             p.erase("relays");
             return p.dump();
         }(),
         "\"relays\""},
        {"no header", [&] {
             json p = program;
             p.erase("header");
             return p.dump();
         }(),
         "\"header\""},
        {"no relay list", [&] {
             // Leaves the outer "relays" object in place and removes only the list in it, so the
             // message must name the inner path.
             json p = program;
             p["relays"].erase("relays");
             return p.dump();
         }(),
         "\"relays.relays\""},
        {"only 15 steps", [&] {
             json p = program;
             // Slots are numbered 0 to 15, so this drops the last one and leaves the others in
             // their places.
             p["steps"].erase(15);
             return p.dump();
         }(),
         "steps"},
    };
    for (const auto& c : cases) {
        const auto file = Path("bad.json");
        Write(file, c.text);
        const auto run = Ctlr({"program", "set", "0", file});
        EXPECT_EQ(run.status, 2) << c.name; // a file's contents: a usage error
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": one line: " << run.err;
    }
    // Checked after the loop, so any case that sent even one part makes it fail.
    EXPECT_EQ(Writes(0), 0u);
    EXPECT_EQ(devices[0]->Received(0x80), 1u); // only the first get's header read reached the device
}

TEST_F(CtlrK40Programs, ALockedProgramIsNotWrittenAndLocksChange) {
    const auto file = Path("glaze.json");
    ASSERT_EQ(Ctlr({"program", "get", "1", "-o", file}).status, 0);
    // The file is exactly what was just read, so its contents pass and the lock alone is the
    // cause: status 3, where a bad file gives 2.
    const auto denied = Ctlr({"program", "set", "1", file});
    EXPECT_EQ(denied.status, 3); // refused
    EXPECT_NE(denied.err.find("locked above the level logged in"), std::string::npos) << denied.err;
    EXPECT_EQ(devices[0]->Received(0x85), 0u);

    const auto lock = Ctlr({"program", "lock", "3", "staff"});
    EXPECT_NE(lock.status, 0); // logged out: even the lowest lock is refused
    EXPECT_NE(lock.err.find("write_access_denied"), std::string::npos) << lock.err;
    const auto bad = Ctlr({"program", "lock", "3", "wizard"});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("not a level"), std::string::npos) << bad.err;
    // Level 0, given as a number, goes through without a login, unlike "staff" above.
    EXPECT_EQ(Json({"program", "lock", "3", "0"})["result"], 0);
}

TEST_F(CtlrK40Programs, ARecordingBecomesATableAndAChart) {
    const auto list = Json({"recording", "list"});
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0]["recValidity"], 2);
    EXPECT_EQ(list[3]["recValidity"], 1);
    const auto text = Ctlr({"recording", "list"});
    EXPECT_NE(text.out.find("running"), std::string::npos) << text.out;

    // The same checks run on both controllers, so the table and the chart must come out right in
    // either byte order.
    for (const int address : {1, 2}) {
        const auto csv = Path("run.csv"), svg = Path("run.svg");
        const auto run = Ctlr({"recording", "get", "1", "--csv", csv, "--svg", svg}, address);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        std::istringstream table(Read(csv));
        std::string row;
        std::getline(table, row);
        EXPECT_EQ(row, "record,device_time,seconds,channel_1,channel_2,channel_4"); // counted from 1
        std::vector<std::string> rows;
        while (std::getline(table, row)) rows.push_back(row);
        // The list came from address 1, but the count serves for address 2 as well, because both
        // devices are built from the same model setup.
        const std::uint32_t count = list[1]["dwRecCount"];
        ASSERT_EQ(rows.size(), count);
        // rfind with position 0 looks only at the start of the string, so this is a "starts with"
        // test.
        EXPECT_EQ(rows[0].rfind("0,20", 0), 0u) << rows[0]; // record 0, a device date in this century
        // Row 60 is 60 minutes after row 0, and 60 * 60 = 3600 seconds. The recording must
        // therefore hold at least 61 records.
        EXPECT_NE(rows[60].find(",3600,"), std::string::npos) << rows[60]; // a record a minute
        int maxZone = 0;
        for (const auto& r : rows) {
            std::vector<std::string> fields;
            std::istringstream in(r);
            for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
            // getline yields no field after a trailing comma, so an empty channel_4 would give 5
            // fields and fail here.
            ASSERT_EQ(fields.size(), 6u) << r;
            // Field 3 is channel_1, after record, device_time and seconds. stoi drops any
            // decimals, which the tolerance of 20 below easily covers.
            maxZone = std::max(maxZone, std::stoi(fields[3]));
        }
        EXPECT_NEAR(maxZone, 850, 20); // the hardening program holds 850

        const auto chart = Read(svg);
        EXPECT_EQ(chart.rfind("<?xml", 0), 0u);
        EXPECT_NE(chart.find("<svg xmlns='http://www.w3.org/2000/svg'"), std::string::npos);
        std::size_t curves = 0;
        for (auto at = chart.find("<polyline"); at != std::string::npos; at = chart.find("<polyline", at + 1)) ++curves;
        // One curve for each channel column of the table: 1, 2 and 4.
        EXPECT_EQ(curves, 3u);
        for (const char* label : {"channel 1", "channel 2", "channel 4", "time since start", "step 1", "Recording 1"})
            EXPECT_NE(chart.find(label), std::string::npos) << label;
        // The axis names the sensors; no number in the chart carries float noise.
        EXPECT_NE(chart.find(">value ("), std::string::npos);
        // Matches a digit, a point and five or more decimals: 12.5 and 12.3456 pass, 12.500001
        // does not.
        EXPECT_FALSE(std::regex_search(chart, std::regex(R"(\d\.\d{5,})")));
        EXPECT_EQ(chart.substr(chart.size() - 7), "</svg>\n");
    }
}

TEST_F(CtlrK40Programs, ARecordingOnStandardOutputIsTheTableAlone) {
    // `recording get N > run.csv`: the heading goes to stderr.
    const auto run = Ctlr({"recording", "get", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("record,device_time,seconds,channel_1", 0), 0u) << run.out.substr(0, 200);
    EXPECT_NE(run.err.find("recording 1 ("), std::string::npos) << run.err;
    std::istringstream table(run.out);
    std::size_t rows = 0;
    for (std::string row; std::getline(table, row); ++rows) {
        // Row 0 is the column heading. `continue` still runs ++rows, so row 1 is checked as record
        // 0, and the final count is one more than the number of records.
        if (rows == 0) continue;
        ASSERT_EQ(row.rfind(std::to_string(rows - 1) + ",20", 0), 0u) << row; // number, ISO date
    }
    EXPECT_GT(rows, 60u);
}

TEST_F(CtlrK40Programs, ASignalDuringAPacedWriteStopsBetweenPartsAndSaysWhatWasWritten) {
    const auto file = Path("program.json");
    ASSERT_EQ(Ctlr({"program", "get", "0", "-o", file}).status, 0);
    // Slow enough that the signal comes in the middle: paced, 30 ms a reply.
    auto faults = line.GetFaults();
    faults.pace = true;
    // Each step slot is an exchange of its own, so 16 of them take at least 480 ms, which leaves
    // room for a signal after the third.
    faults.replyDelay = std::chrono::milliseconds(30);
    line.SetFaults(faults);
    const auto steps0 = devices[0]->Received(0x85), relays0 = devices[0]->Received(0x87);

    for (const int signal : {SIGINT, SIGTERM}) {
        // The device's count is never reset, so each round needs its own starting point.
        const auto before = devices[0]->Received(0x85);
        const auto run = ctlrtest::RunCtlrSignalled(
            {"program", "set", "0", file, "--port", line.SlavePath(), "--address", "1"}, signal,
            [&] { return devices[0]->Received(0x85) >= before + 3; });
        // Taken after the tool has ended, so it includes the exchange that was under way when the
        // signal came.
        const auto steps = devices[0]->Received(0x85) - before;
        // 130 for SIGINT and 143 for SIGTERM, the shell's convention for a process ended by a
        // signal.
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_GE(steps, 3u);
        EXPECT_LT(steps, 16u) << "the write stops before its end";
        // The exchange in flight finished, and the message counts it.
        const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        // The expected text is built from the device's own count. With 4 steps received it reads
        // "step slots 0-3; not written: step slots 4-15 and the relays".
        EXPECT_NE(run.err.find("stopped by " + name + ": written: the header and step slots 0-" +
                               std::to_string(steps - 1) + "; not written: step slots " + std::to_string(steps) +
                               "-15 and the relays"),
                  std::string::npos)
            << run.err;
        // The first line break after the message must be the last character, so nothing is printed
        // after it.
        EXPECT_EQ(run.err.find("\n", run.err.find("stopped by")), run.err.size() - 1) << "one line: " << run.err;
    }
    EXPECT_EQ(devices[0]->Received(0x87), relays0) << "the relays were never sent";
    EXPECT_GT(devices[0]->Received(0x85), steps0);

    // The line is left usable, and a whole write goes through.
    line.SetFaults({});
    const auto again = Ctlr({"program", "set", "0", file});
    EXPECT_EQ(again.status, 0) << again.err;
    // Relays are sent last and in one exchange, so exactly one more shows that this write reached
    // its end.
    EXPECT_EQ(devices[0]->Received(0x87), relays0 + 1);
}

} // namespace
