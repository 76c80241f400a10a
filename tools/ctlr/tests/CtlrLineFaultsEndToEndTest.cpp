// The tool on a line that goes away in the middle of an identification: a
// read that failed is shown as failed, never as zeros, and the run fails.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "RunTool.h"
#include "ctlrsim/Device.h"
#include "ctlrsim/Line.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The line hangs up in place of every Nth reply and is back (behind the same
// link) a while after; each run of the tool opens it afresh. Identification is
// three replies: version, serial number, configuration.
struct HangUpCase {
    const char* name;
    std::uint32_t everyNth;
    const char* textShown;   // in the identify output
    const char* errorNames;  // in the one-line error
    bool serialRead;
};

const HangUpCase kCases[] = {
    {"SerialNumberLost", 2, "serial        not read", "the serial number and configuration could not be read", false},
    {"ConfigurationLost", 3, "configuration not read", "the configuration could not be read", true},
};

class CtlrIdentificationFailures : public ::testing::TestWithParam<HangUpCase> {
protected:
    void SetUp() override {
        ctlrsim::LineOptions o;
        o.linkPath = ::testing::TempDir() + "ctlr-hangup-" + std::to_string(::getpid()) + "-" + GetParam().name;
        o.faults.hangUp = ctlrsim::FaultRule::Every(GetParam().everyNth);
        // Back later than one exchange's windows, in which the port tries to
        // open the line again: the exchange that met the hang-up fails.
        o.faults.reconnectAfter = 2500ms;
        line = std::make_unique<ctlrsim::Line>(o);
        line->Emplace<ctlrsim::CommonDevice>(ctlrsim::DeviceSetup{});
        line->Start();
        link = o.linkPath;
    }
    void TearDown() override { line->Stop(); }

    // Each run starts on a line that is back and at the start of its count.
    ctlrtest::ToolRun Run(const std::vector<std::string>& args) {
        while (!line->Connected()) std::this_thread::sleep_for(10ms);
        return ctlrtest::RunCtlrOn(link, 1, args);
    }

    std::unique_ptr<ctlrsim::Line> line;
    std::string link;
};

TEST_P(CtlrIdentificationFailures, AFailedReadIsShownAsFailedAndTheRunFails) {
    const auto& c = GetParam();
    const auto text = Run({"identify"});
    EXPECT_NE(text.status, 0);
    EXPECT_NE(text.out.find(c.textShown), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("programs      0 of 0 steps"), std::string::npos) << text.out;
    EXPECT_NE(text.err.find(c.errorNames), std::string::npos) << text.err;

    const auto withJson = Run({"--json", "identify"});
    EXPECT_NE(withJson.status, 0);
    const json j = json::parse(withJson.out);
    EXPECT_TRUE(j["configuration"].is_null());
    EXPECT_EQ(j["serial"].is_null(), !c.serialRead);
    if (c.serialRead) {
        EXPECT_EQ(j["serial"]["dwNumber"], 1001);
    }

    const auto scan = Run({"scan", "1-1"});
    EXPECT_NE(scan.status, 0);
    EXPECT_NE(scan.out.find("identification incomplete"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find(c.serialRead ? "serial 1001" : "serial not read"), std::string::npos) << scan.out;
    EXPECT_NE(scan.err.find("address 1 could not be read whole"), std::string::npos) << scan.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, CtlrIdentificationFailures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HangUpCase>& p) { return std::string(p.param.name); });

} // namespace
