#pragma once

// What the program and recording tests share: a K40 on a scripted line, in
// either byte order, with its single-part operations opened for the tests,
// and a progress window that records what the driver did with it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverk40/DeviceDriverK40.h"
#include "hostcontrols/KaControls.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/Printers.h"
#include "testsupport/ScriptedLine.h"

namespace K40ProgramsTesting {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K40;
using Base::KaErrors;
using TestSupport::Bytes;
using TestSupport::Order;

// The K40 with the steps of the long transfers within reach.
class OpenK40 : public DeviceDriverK40 {
public:
    using DeviceDriverK40::DeviceDriverK40;
    using DeviceDriverK40::ProgramOne_Header_Get;
    using DeviceDriverK40::ProgramOne_Header_Set;
    using DeviceDriverK40::ProgramOne_RelaysAll_Get;
    using DeviceDriverK40::ProgramOne_RelaysAll_Set;
    using DeviceDriverK40::ProgramOne_Step_Get;
    using DeviceDriverK40::ProgramOne_Step_Set;
    using DeviceDriverK40::ProgramRecord_DataBlock_Get;
};

// Everything one progress window was told.
struct WindowLog {
    std::string caption;
    std::int32_t first = -1;
    std::int32_t last = -1;
    bool shown = false;
    bool closed = false;
    std::vector<std::int32_t> values;
    std::vector<std::int32_t> maxima;
};

class LoggingSink : public Corvane::KaControls::ProgressSink {
public:
    explicit LoggingSink(std::shared_ptr<WindowLog> log) : log_(std::move(log)) {}
    void Show() override { log_->shown = true; }
    void SetValue(std::int32_t value) override { log_->values.push_back(value); }
    void SetValueMax(std::int32_t value) override { log_->maxima.push_back(value); }
    void Close() override { log_->closed = true; }

private:
    std::shared_ptr<WindowLog> log_;
};

inline const char* OrderName(const ::testing::TestParamInfo<Order>& info) {
    return info.param == Order::Little ? "Little" : "Big";
}

// A K40 in the parameter's byte order; every exchange after construction is
// recorded by line.port(), every progress window in windows.
class K40Test : public ::testing::TestWithParam<Order> {
protected:
    void SetUp() override {
        TestSupport::DeviceIdentity id;
        id.family = 500;
        id.order = GetParam();
        TestSupport::ExpectIdentification(port(), id);
        port().expect(0xF2).reply(std::vector<std::uint8_t>(12, 0)); // login states, read once
        host = std::make_unique<DeviceDriverBase>(line.envelope(), false);
        k40 = std::make_unique<OpenK40>(*host);
        ASSERT_EQ(port().problems(), "");
        port().reset();

        Corvane::KaControls::FKaRunningOperation::SetSinkFactory(
            [this](const std::string& caption, std::int32_t first, std::int32_t last) {
                auto log = std::make_shared<WindowLog>();
                log->caption = caption;
                log->first = first;
                log->last = last;
                windows.push_back(log);
                return std::make_unique<LoggingSink>(log);
            });
    }
    void TearDown() override { Corvane::KaControls::FKaRunningOperation::SetSinkFactory({}); }

    TestSupport::ScriptedPort& port() { return line.port(); }
    Bytes bytes() const { return Bytes(GetParam()); }
    // The commands sent since construction, in order.
    std::vector<std::uint8_t> commands() {
        std::vector<std::uint8_t> out;
        for (const auto& e : line.port().exchanges()) out.push_back(e.command);
        return out;
    }

    TestSupport::ScriptedLine line;
    std::unique_ptr<DeviceDriverBase> host;
    std::unique_ptr<OpenK40> k40;
    std::vector<std::shared_ptr<WindowLog>> windows;
};

} // namespace K40ProgramsTesting
