#pragma once

// A K12 driver on a scripted line, built the way a host builds it: a generic
// driver identifies the device, the K12 driver is made from it and identifies
// it again. The construction exchanges are cleared from the record, so a test
// scripts and checks only its own. Parameterised over the channel's byte order.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverk12/DeviceDriverK12.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/Printers.h"
#include "testsupport/ScriptedLine.h"

// Failing tests show the K12's records field by field.
namespace Corvane::Controlers::K12 {
using testsupport::PrintTo;
}

namespace K12Test {

using ByteVector = std::vector<std::uint8_t>;

inline const char* OrderName(const ::testing::TestParamInfo<TestSupport::Order>& info) {
    return info.param == TestSupport::Order::Little ? "LeastSignificantFirst" : "MostSignificantFirst";
}

inline TestSupport::DeviceIdentity K12Identity(TestSupport::Order order) {
    TestSupport::DeviceIdentity id;
    id.family = 251;
    id.order = order;
    id.interfaceName = "K12";
    return id;
}

class K12Driver : public ::testing::TestWithParam<TestSupport::Order> {
protected:
    void SetUp() override {
        TestSupport::ExpectIdentification(port, K12Identity(order()));
        base = std::make_unique<Corvane::Controlers::DeviceDriverBase>(line.envelope(), true);
        TestSupport::ExpectIdentification(port, K12Identity(order()));
        driver = std::make_unique<Corvane::Controlers::DeviceDriverK12>(*base);
        ASSERT_EQ(port.problems(), "");
        port.reset();
    }
    void TearDown() override { EXPECT_EQ(port.problems(), ""); }

    TestSupport::Order order() const { return GetParam(); }
    // A payload builder in the device's byte order.
    TestSupport::Bytes bytes() const { return TestSupport::Bytes(GetParam()); }
    // The request bytes of the last exchange.
    const ByteVector& sent() const { return port.last().request; }

    TestSupport::ScriptedLine line{1};
    TestSupport::ScriptedPort& port = line.port();
    std::unique_ptr<Corvane::Controlers::DeviceDriverBase> base;
    std::unique_ptr<Corvane::Controlers::DeviceDriverK12> driver;
};

} // namespace K12Test
