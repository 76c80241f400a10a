// Whole-device backups and writes that stop part-way, against simulated
// controllers of every model that keeps programs, a calendar or week
// programs: a backup of one device restored onto a second of its model and
// verified equal, and refused by a device of another model; a write stopped
// by SIGINT or refused by the device part-way says what it wrote.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "RunTool.h"
#include "ctlrsim/Device.h"
#include "ctlrsim/Faults.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/Models.h"

namespace {

using ctlrtest::RunCtlr;
using ctlrtest::ToolRun;
using nlohmann::json;
namespace fs = std::filesystem;

// The simulated devices' factory password of level 5.
const std::vector<std::string> Producer = {"CTLR_PASSWORD=5555"};

class CtlrBackup : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("ctlr-backup-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Devices of `model` at addresses 1 and 2, and one of `other` at 3.
    void Start(const std::string& model, const std::string& other) {
        for (const std::uint8_t a : {std::uint8_t{1}, std::uint8_t{2}})
            devices.push_back(&line.Add(ctlrsim::MakeDevice(model, a, ctlrsim::ByteOrder::Little, 50000u + a)));
        devices.push_back(&line.Add(ctlrsim::MakeDevice(other, 3, ctlrsim::ByteOrder::Little, 50003u)));
        line.Start();
    }
    std::vector<std::string> On(std::vector<std::string> args, int address) const {
        args.insert(args.begin(), {"--port", line.SlavePath(), "--address", std::to_string(address)});
        return args;
    }
    ToolRun Ctlr(const std::vector<std::string>& args, int address = 1, const std::string& input = {},
                 const std::vector<std::string>& env = {}) {
        return RunCtlr(On(args, address), input, 120, env);
    }

    ctlrsim::Line line;
    std::vector<ctlrsim::Device*> devices;
    fs::path dir;
};

struct BackupCase {
    const char* model;
    const char* other;            // a device of another model on the line
    const char* otherName;        // the model the refusal names
    bool login;                   // a level to log in at for locked parts
    std::vector<const char*> files; // files the backup must hold
};

class CtlrBackupOfModel : public CtlrBackup, public ::testing::WithParamInterface<BackupCase> {
protected:
    // Makes device 1 differ from device 2 in what a backup holds.
    void Change(const std::string& model) {
        if (model == "p9j") {
            const auto r = Ctlr({"week", "set", "--days", "2-3", "--program", "07:00=22 21:00=16"});
            ASSERT_EQ(r.status, 0) << r.err;
        } else if (model == "p9gk") {
            const auto read = Ctlr({"--json", "calendar"});
            ASSERT_EQ(read.status, 0) << read.err;
            json calendar = json::parse(read.out);
            calendar["CalendarData_Item"][0]["sValue"] = calendar["CalendarData_Item"][0]["sValue"].get<int>() + 7;
            const auto r = Ctlr({"calendar", "--write", "-"}, 1, calendar.dump());
            ASSERT_EQ(r.status, 0) << r.err;
        } else {
            const auto program0 = Ctlr({"program", "get", "0"});
            ASSERT_EQ(program0.status, 0) << program0.err;
            const auto r = Ctlr({"program", "set", "1", "-"}, 1, program0.out);
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
};

TEST_P(CtlrBackupOfModel, RestoresOntoAnotherDeviceOfTheModelAndIsRefusedByAnother) {
    const auto& c = GetParam();
    Start(c.model, c.other);
    if (c.login) {
        for (int a : {1, 2}) ASSERT_EQ(Ctlr({"login", "producer"}, a, {}, Producer).status, 0);
    }
    Change(c.model);

    const auto backup = (dir / "backup").string();
    const auto get = Ctlr({"program", "get", "--all", backup});
    ASSERT_EQ(get.status, 0) << get.err;
    for (const char* name : c.files) {
        ASSERT_TRUE(fs::exists(backup + "/" + name)) << name << "\n" << get.out;
        const json stamp = json::parse(std::ifstream(backup + "/" + name))["device"];
        EXPECT_EQ(stamp["serial"], 50001) << name;
        for (const char* key : {"model", "family", "date", "tool"}) EXPECT_TRUE(stamp.contains(key)) << key;
    }

    const auto before = Ctlr({"--json", "program", "verify", "--all", backup}, 2);
    EXPECT_EQ(before.status, 1) << "the second device differs before the restore: " << before.out << before.err;

    const auto set = Ctlr({"program", "set", "--all", backup}, 2);
    ASSERT_EQ(set.status, 0) << set.out << set.err;
    const auto after = Ctlr({"--json", "program", "verify", "--all", backup}, 2);
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    auto results = json::parse(after.out);
    if (!results.is_array()) results = json::array({results});
    EXPECT_GE(results.size(), c.files.size());
    for (const auto& one : results) EXPECT_TRUE(one["equal"].get<bool>()) << one.dump();

    const auto wrong = Ctlr({"program", "set", "--all", backup}, 3);
    EXPECT_EQ(wrong.status, 2) << wrong.err;
    EXPECT_NE(wrong.err.find(std::string("this file is from a ") + c.otherName), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("nothing was written"), std::string::npos) << wrong.err;
}

INSTANTIATE_TEST_SUITE_P(
    Models, CtlrBackupOfModel,
    ::testing::Values(BackupCase{"k40", "k12x", "K40", true, {"program-00.json", "program-01.json"}},
                      BackupCase{"k12x", "k40", "K12X", true, {"program-00.json", "program-01.json"}},
                      BackupCase{"k12", "k40", "K12", false, {"program-00.json", "program-01.json"}},
                      BackupCase{"p9j", "k40", "P9", false, {"week.json"}},
                      BackupCase{"p9gk", "k40", "P9GK", true, {"calendar.json"}}),
    [](const ::testing::TestParamInfo<BackupCase>& one) { return std::string(one.param.model); });

// ---- writes stopped part-way ----

struct StopCase {
    const char* name;
    const char* model;
    bool login;
    std::uint8_t command; // a write the stop waits for
    ctlrsim::FrameKind kind;
    std::vector<std::string> args; // FILE stands for a file read from the device first
    std::vector<std::string> read; // writes FILE
    const char* written;           // the report names what was written ...
    const char* notWritten;        // ... and what was not
};

class CtlrStoppedWrite : public CtlrBackup, public ::testing::WithParamInterface<StopCase> {};

// SIGINT part-way through a slowed write: the exchange in flight finishes,
// nothing more is sent, and the run exits 130 naming what the device has.
// The time from the signal to the exit is printed, not asserted.
TEST_P(CtlrStoppedWrite, ASignalStopsItBetweenTwoPartsAndSaysWhatWasWritten) {
    const auto& c = GetParam();
    Start(c.model, c.model);
    if (c.login) {
        ASSERT_EQ(Ctlr({"login", "producer"}, 1, {}, Producer).status, 0);
    }
    const auto file = (dir / "file.json").string();
    std::vector<std::string> args = c.args;
    if (!c.read.empty()) {
        const auto read = Ctlr(c.read);
        ASSERT_EQ(read.status, 0) << read.err;
        std::ofstream(file) << read.out;
        for (auto& a : args) {
            if (a == "FILE") a = file;
        }
    }
    auto faults = line.GetFaults();
    faults.pace = true;
    faults.replyDelay = std::chrono::milliseconds(40);
    line.SetFaults(faults);

    const auto before = devices[0]->Received(c.command, c.kind);
    std::chrono::steady_clock::time_point signalled;
    const auto run = ctlrtest::RunCtlrSignalled(On(args, 1), SIGINT, [&] {
        if (devices[0]->Received(c.command, c.kind) < before + 2) return false;
        signalled = std::chrono::steady_clock::now();
        return true;
    });
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - signalled).count();
    std::printf("[ figure ] %s: exit %.0f ms after SIGINT\n", c.name, ms);
    RecordProperty("ms_from_signal_to_exit", static_cast<int>(ms));

    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_NE(run.err.find("stopped by SIGINT"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.written), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.notWritten), std::string::npos) << run.err;
    EXPECT_LT(ms, 5000.0) << "a stop within a few exchanges";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CtlrStoppedWrite,
    ::testing::Values(
        StopCase{"k12x", "k12x", false, 0x85, ctlrsim::FrameKind::Main, {"program", "set", "0", "FILE"},
                 {"program", "get", "0"}, "written: the header and step slots 0-", "not written: step slots "},
        StopCase{"calendar", "p9gk", true, 0xC5, ctlrsim::FrameKind::Main, {"calendar", "--write", "FILE"},
                 {"--json", "calendar"}, "written: the settings, the table (", "not written: data item "},
        StopCase{"week", "p9j", false, 0xAA, ctlrsim::FrameKind::P9,
                 {"week", "set", "--days", "0-6", "--program",
                  "01:00=10 02:00=11 03:00=12 04:00=13 05:00=14 06:00=15 07:00=16 08:00=17 09:00=18 10:00=19"},
                 {}, "no day was written", "not written: Mon-Sun (days 0-6); the week is as it was"},
        StopCase{"week-file", "p9j", false, 0xA6, ctlrsim::FrameKind::P9, {"week", "set", "FILE"},
                 {"--json", "week"}, "written: Mon", "not written: "}),
    [](const ::testing::TestParamInfo<StopCase>& one) {
        std::string n = one.param.name;
        for (auto& ch : n) {
            if (ch == '-') ch = '_';
        }
        return n;
    });

// A part refused part-way through a transfer is the device's refusal (exit
// 3, what was written), not a device that stopped answering.
TEST_F(CtlrBackup, AStepRefusedPartWayIsARefusalWithWhatWasWritten) {
    Start("k40", "k12x");
    const auto program = Ctlr({"program", "get", "0"});
    ASSERT_EQ(program.status, 0) << program.err;
    auto faults = line.GetFaults();
    faults.refusals.push_back(ctlrsim::Refusal::Parse("0x85:every:1"));
    line.SetFaults(faults);

    const auto run = Ctlr({"program", "set", "0", "-"}, 1, program.out);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("write_access_denied"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("written: the header; not written: step slots 0-15 and the relays"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("stopped answering"), std::string::npos) << run.err;
    EXPECT_EQ(devices[0]->Received(0x87), 0u) << "nothing after the refused part";
}

} // namespace
