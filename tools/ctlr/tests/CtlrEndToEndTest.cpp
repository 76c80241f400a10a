// The tool against simulated controllers on a pseudo-terminal, as a person
// runs it: the program itself, its output and its exit status.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RunTool.h"
#include "support/PtyDevice.h"
#include "ctlrsim/Device.h"
#include "ctlrsim/Line.h"

namespace {

using ctlrtest::RunCtlr;
using ctlrtest::ToolRun;
using nlohmann::json;

// Each test runs the tool against a fresh line with three kinds of device: address 1 with the
// default byte order, address 2 with the most significant byte first, and address 5, which speaks
// only the P9 protocol. Ctlr returns the raw run for checks on status and stderr, Json the parsed
// reply for checks on fields. What one test changes on a device, such as its address or clock,
// does not reach the next, because the line is built anew.
class CtlrEndToEnd : public ::testing::Test {
protected:
    // Addresses 3, 7 and 9 stay free on purpose of the tests below: 3 as the silent end of a scan,
    // 7 as the new address of the second device, 9 as the place where nobody answers.
    void SetUp() override {
        ctlrsim::DeviceSetup little;
        little.address = 1;
        little.serialNumber = 1001;
        line.Emplace<ctlrsim::CommonDevice>(little);
        ctlrsim::DeviceSetup big;
        big.address = 2;
        big.serialNumber = 2002;
        big.order = ctlrsim::ByteOrder::Big;
        line.Emplace<ctlrsim::CommonDevice>(big);
        ctlrsim::DeviceSetup p9;
        p9.address = 5;
        p9.family = ctlrsim::family::P9;
        // With the main protocol off, the tool has to get from an unanswered first request to the
        // P9 one before it can name this device.
        p9.speaksMain = false;
        p9.speaksP9 = true;
        line.Emplace<ctlrsim::CommonDevice>(p9);
        line.Start();
    }

    // The address defaults to 1, the device with the default byte order; a test names another
    // address only when it is about that device.
    ToolRun Ctlr(const std::vector<std::string>& args, int address = 1) {
        return ctlrtest::RunCtlrOn(line.SlavePath(), address, args);
    }
    json Json(const std::vector<std::string>& args, int address = 1) {
        return ctlrtest::RunCtlrJson(line.SlavePath(), address, args);
    }

    ctlrsim::Line line;
};

TEST_F(CtlrEndToEnd, IdentifiesDevicesInBothByteOrdersAndTheP9Family) {
    const auto little = Json({"identify"}, 1);
    EXPECT_EQ(little["family"], 1);
    EXPECT_EQ(little["serial"]["dwNumber"], 1001);
    // Serial 2002 comes out right only if the tool finds out the byte order of the device; the
    // command line gives no hint of it.
    const auto big = Json({"identify"}, 2);
    EXPECT_EQ(big["serial"]["dwNumber"], 2002); // decoded most significant byte first
    EXPECT_EQ(big["version"]["deviceFamily"], 1);
    // A device that answers only the P9 version request: the P9 driver's
    // serial-number read gets no answer, and that is a failure, not serial 0.
    const auto p9 = Ctlr({"--json", "identify"}, 5);
    EXPECT_EQ(p9.status, 4) << p9.err;
    // The family is still printed although the command fails: what was read before the failure is
    // kept, and the missing serial number shows as null.
    EXPECT_NE(p9.out.find("\"family\": 51"), std::string::npos) << p9.out;
    EXPECT_NE(p9.out.find("\"serial\": null"), std::string::npos) << p9.out;
    EXPECT_NE(p9.err.find("the serial number could not be read"), std::string::npos) << p9.err;

    const auto text = Ctlr({"identify"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("serial        1001"), std::string::npos) << text.out;
}

// The time is set by one run of the program and read by another, so the values have to come from
// the device and cannot be an echo of the input.
TEST_F(CtlrEndToEnd, SetsAndReadsTheClock) {
    EXPECT_EQ(Ctlr({"clock", "set", "2031-05-17T08:09:10"}).status, 0);
    const auto t = Json({"clock", "get"});
    EXPECT_EQ(t["wYear"], 2031);
    EXPECT_EQ(t["bMonth"], 5);
    EXPECT_EQ(t["bDay"], 17);
    EXPECT_EQ(t["bHour"], 8);
    EXPECT_EQ(t["bMinute"], 9);
    // Set to second 10, the clock may have moved on by the time the second run reads it; up to
    // three seconds are allowed.
    EXPECT_LE(t["bSecond"].get<int>(), 13); // the device clock runs on

    // The text has the right form but February has no 30th, so the calendar has to be checked and
    // not just the pattern.
    const auto bad = Ctlr({"clock", "set", "2031-02-30T00:00:00"});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("no valid date"), std::string::npos) << bad.err;
    EXPECT_EQ(Ctlr({"clock", "set", "now"}).status, 0);
}

// The set command runs with address 1 as its default, yet the device at 2 must change: the serial
// number picks the target, not the address. Reading 2002 at address 7 and 1001 still at address 1
// shows that only the one device moved.
TEST_F(CtlrEndToEnd, GivesADeviceANewAddressThroughTheBroadcastChannel) {
    EXPECT_EQ(Json({"address", "get"}, 2)["bAddress"], 2);
    const auto set = Ctlr({"address", "set", "--serial", "2002", "7"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(Json({"identify"}, 7)["serial"]["dwNumber"], 2002);
    EXPECT_EQ(Json({"identify"}, 1)["serial"]["dwNumber"], 1001); // the other device kept its address
}

// The steps build on each other: the state shows command 1 only after the run, and 2 only after
// the stop. Each step is a new run of the program, so the process lives in the device between
// them.
TEST_F(CtlrEndToEnd, RunsWatchesAndStopsAProcess) {
    ASSERT_EQ(Ctlr({"process", "run", "3"}).status, 0);
    const auto state = Json({"process", "state"});
    EXPECT_EQ(state["bProcessNumber"], 3);
    EXPECT_EQ(state["command"], 1);
    const auto values = Json({"process", "values"});
    // Asserted first, because the size and the first band are read from it next.
    ASSERT_TRUE(values["bands"].is_array());
    EXPECT_EQ(values["bands"].size(), 2u);
    EXPECT_EQ(values["bands"][0]["bfActive"], 1);
    EXPECT_EQ(Ctlr({"process", "stop"}).status, 0);
    EXPECT_EQ(Json({"process", "state"})["command"], 2);
}

TEST_F(CtlrEndToEnd, CallsAnyOperationByNameWithJsonArguments) {
    // The reply gives the result both as a number and as a name, next to the data of the
    // operation.
    const auto v = Json({"call", "Identification_Version_Get"});
    EXPECT_EQ(v["result"], 0);
    EXPECT_EQ(v["result_name"], "no_errors");
    EXPECT_EQ(v["version"]["deviceFamily"], 1);

    const auto set = Json({"call", "Info_DateTime_Set",
                           R"({"dateTime": {"bSecond": 0, "bMinute": 30, "bHour": 12, "bDay": 1, "bMonth": 2, "wYear": 2040}})"});
    EXPECT_EQ(set["result"], 0);
    // A second run reads the year back, which shows that the nested JSON argument reached the
    // device.
    EXPECT_EQ(Json({"call", "Info_DateTime_Get"})["dateTime"]["wYear"], 2040);

    // A year that cannot travel in the request's byte is refused before anything is sent.
    const auto refused = Json({"call", "Info_DateTime_Set", R"({"dateTime": {"wYear": 2300, "bDay": 1, "bMonth": 1}})"});
    EXPECT_EQ(refused["result_name"], "incorrect_operation");

    const auto list = Json({"call", "list"});
    // A lower bound, so that adding operations does not break the test.
    EXPECT_GE(list.size(), 10u);
}

// Ctlr supplies a port and an address that work, so each failure can come only from the words
// given.
TEST_F(CtlrEndToEnd, BadInputGetsItsOwnClearMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The range 9-3 runs backwards, and its message has to show the expected form. For process 300
    // only the offending number is looked for, not the wording around it.
    const Case cases[] = {
        {{"call", "No_Such_Operation"}, "no such operation"},
        {{"call", "Info_DateTime_Set", "{not json"}, "not valid JSON"},
        {{"call", "Info_DateTime_Set", R"({"dateTime": {"wYear": 70000}})"}, "dateTime.wYear: out of range"},
        {{"call", "Info_DateTime_Set", R"({"when": {}})"}, "has no parameter when"},
        {{"process", "run", "300"}, "300"},
        {{"scan", "9-3"}, "FROM-TO"},
    };
    for (const auto& c : cases) {
        const auto run = Ctlr(c.args);
        EXPECT_EQ(run.status, 2) << c.args[0]; // a usage error
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(CtlrEndToEnd, NamesThePortAndAddressWhenNothingAnswers) {
    const auto silent = Ctlr({"identify"}, 9);
    EXPECT_EQ(silent.status, 4); // no answer
    // The message goes from the outside in: port, address, operation, then the cause.
    EXPECT_NE(silent.err.find(line.SlavePath() + ", address 9: identify: no device answers"), std::string::npos)
        << silent.err;

    // No address is given, so the message names the default, 1. Status 5 sets a port that cannot
    // be opened apart from status 4, where the port works and the device is silent.
    const auto noPort = RunCtlr({"--port", "/dev/no-such-port", "identify"});
    EXPECT_EQ(noPort.status, 5); // the port cannot be used
    EXPECT_NE(noPort.err.find("port /dev/no-such-port, address 1: open: no such file"), std::string::npos)
        << noPort.err;
}

TEST_F(CtlrEndToEnd, SaysWhyAPortCannotBeOpened) {
    portlink_test::TempDir dir;
    const std::string plain = dir.Path() + "/plain";
    // An empty regular file: it exists and can be opened, so the tool has to notice by other means
    // that it is no serial line.
    std::ofstream(plain).close();
    // Another process holds the port for as long as this object lives. It has to be there before
    // the table is built, because two of the messages contain its process id.
    portlink_test::LockHolder holder(line.SlavePath());
    ASSERT_NE(holder.Pid(), 0);
    struct Case {
        std::string port;
        std::vector<std::string> command;
        std::string message;
    };
    // The last row goes through the broadcast channel, where there is no single device to name, so
    // "broadcast" stands in place of an address; the cause reads the same.
    const Case cases[] = {
        {dir.Path() + "/ttyUSB7", {"identify"}, "port " + dir.Path() + "/ttyUSB7, address 1: open: no such file"},
        {plain, {"clock", "get"}, "port " + plain + ", address 1: open: not a serial device"},
        {line.SlavePath(), {"identify"}, "open: in use by process " + std::to_string(holder.Pid())},
        {line.SlavePath(), {"address", "set", "--serial", "1001", "4"},
         "broadcast: address set: in use by process " + std::to_string(holder.Pid())},
    };
    for (const auto& c : cases) {
        // The port goes in front of the command by hand, since each row has its own.
        std::vector<std::string> args{"--port", c.port};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const auto run = RunCtlr(args);
        EXPECT_EQ(run.status, 5) << c.port; // a port that cannot be used
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// What can be tested depends on who runs the test: root is never refused by file modes, and an
// ordinary user cannot give a file to a foreign group. So there are two branches, one expecting
// the hint about the group and one expecting none.
TEST(CtlrOpen, PermissionDeniedNamesTheGroupToJoin) {
    // A device node as the system makes it: group dialout may read and write it.
    portlink_test::TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    // The directory is opened up to 0755 so that the other user can get as far as the file; the
    // refusal then comes from the mode of the file itself.
    const std::string port = dir.Path() + "/ttyUSB0";
    std::ofstream(port).close();
    // getgrnam gives null when there is no such group, which is checked before gr_gid is used
    // further down.
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr) GTEST_SKIP() << "this system has no group dialout";
    ::chmod(port.c_str(), 0660);

    ctlrtest::ToolRun run;
    if (::geteuid() == 0) {
        // Root opens anything: ask as a user outside the group instead.
        ASSERT_EQ(::chown(port.c_str(), 0, dialout->gr_gid), 0);
        // User and group 65534 are neither the owner, root, nor in dialout, so mode 0660 leaves
        // them no access.
        run = ctlrtest::RunCtlrAs(65534, 65534, {"--port", port, "identify"});
        if (run.status == -1) GTEST_SKIP() << "running as root, and setpriv is missing to try as another user";
        EXPECT_NE(run.err.find("open: permission denied (add yourself to group dialout)\n"), std::string::npos)
            << run.err;
    } else {
        // Not root: a file this user may not open; the group is the user's own,
        // so there is no group to suggest.
        ::chmod(port.c_str(), 0);
        // Mode 0 shuts out even the owner of the file.
        run = RunCtlr({"--port", port, "identify"});
        // The newline directly after "denied" is what shows that no hint was added.
        EXPECT_NE(run.err.find("open: permission denied\n"), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.status, 5) << run.err;
}

TEST_F(CtlrEndToEnd, ScansTheLine) {
    // Address 3 stays silent and address 5 lies outside the range, so two of the three devices on
    // the line are found.
    const auto found = Json({"scan", "1-3"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]["address"], 1);
    EXPECT_EQ(found[1]["address"], 2);
    EXPECT_EQ(found[1]["serial"], 2002);
}

// The expected values are the same as on an undisturbed line: spoilt replies have to be made good
// by asking again and must not show in the result or the status. The faults need no clearing,
// since the line ends with the test.
TEST_F(CtlrEndToEnd, WorksOnAPacedLineWithFaults) {
    ctlrsim::Faults faults;
    faults.pace = true;
    faults.noise = ctlrsim::FaultRule::Every(2);
    faults.corruptChecksum = ctlrsim::FaultRule::Every(3);
    line.SetFaults(faults);
    // Every reply that is spoilt is followed by a second request or window.
    const auto id = Json({"identify"}, 2);
    EXPECT_EQ(id["serial"]["dwNumber"], 2002);
    EXPECT_EQ(Ctlr({"clock", "get"}).status, 0);
}

TEST_F(CtlrEndToEnd, TraceShowsFramesOnStderr) {
    // The trace goes to stderr, which leaves standard output to the reply of the command.
    const auto run = Ctlr({"--trace", "clock", "get"});
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("> 02 06 01 00 60"), std::string::npos) << run.err; // the clock request
    EXPECT_NE(run.err.find(line.SlavePath()), std::string::npos);
}

TEST(CtlrPorts, ListsThisMachinesPortsAlikeInEachForm) {
    // Whatever this machine has (often no USB device at all), the three forms
    // list the same ports, and a port without USB details is still listed.
    const auto text = RunCtlr({"ports"});
    const auto quiet = RunCtlr({"ports", "--quiet"});
    const auto asJson = RunCtlr({"--json", "ports"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    ASSERT_EQ(asJson.status, 0) << asJson.err;

    // The quiet form prints one path per line; the text form prints each path as a heading with
    // its details indented below. Lines that start with a space are therefore dropped, and what is
    // left must equal the quiet list, in the same order.
    std::vector<std::string> paths, headings;
    std::istringstream quietLines(quiet.out), textLines(text.out);
    for (std::string l; std::getline(quietLines, l);) paths.push_back(l);
    for (std::string l; std::getline(textLines, l);)
        if (!l.empty() && l[0] != ' ') headings.push_back(l);
    // Without ports the quiet form is empty while the text form prints a sentence, which the loop
    // above would have taken for a heading; hence the separate branch.
    if (paths.empty()) EXPECT_EQ(text.out, "no serial ports found\n");
    else EXPECT_EQ(headings, paths);

    const auto list = json::parse(asJson.out);
    ASSERT_TRUE(list.is_array());
    // Equal sizes are asserted before the loop reads both lists by the same index.
    ASSERT_EQ(list.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(list[i]["port"], paths[i]);
        for (const char* key : {"by_id", "vid", "pid", "serial_number", "manufacturer", "product", "driver"})
            EXPECT_TRUE(list[i].contains(key)) << key;
    }
}

TEST(CtlrDemo, WalksThroughTheSimulatedController) {
    // No port is given, so the demo has to run without any device attached.
    const auto run = RunCtlr({"demo", "--seconds", "2"}, {}, 120);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* expected : {"== identify", "== clock", "set to host time", "stopped", "Done."})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    // Its dates as everywhere else in the tool.
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(set to host time +\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\n)")))
        << run.out;
}

} // namespace
