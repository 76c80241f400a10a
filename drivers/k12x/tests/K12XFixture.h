#pragma once

// A K12X driver on a scripted line, built the way a host builds it: a
// generic driver identifies the device, the K12X driver is made from it
// (identifying again and reading the login states once). The construction
// exchanges are cleared from the record, so a test scripts and checks only
// its own. Parameterised over the channel's byte order.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/ScriptedLine.h"

namespace K12XTest {

using ByteVector = std::vector<std::uint8_t>;

inline const char* OrderName(const ::testing::TestParamInfo<TestSupport::Order>& info) {
    return info.param == TestSupport::Order::Little ? "LeastSignificantFirst" : "MostSignificantFirst";
}

inline TestSupport::DeviceIdentity K12XIdentity(TestSupport::Order order) {
    TestSupport::DeviceIdentity id;
    id.family = 253;
    id.order = order;
    id.interfaceName = "K12X";
    return id;
}

class K12XDriver : public ::testing::TestWithParam<TestSupport::Order> {
protected:
    void SetUp() override {
        TestSupport::ExpectIdentification(port, K12XIdentity(order()));
        base = std::make_unique<Corvane::Controlers::DeviceDriverBase>(line.envelope(), true);
        TestSupport::ExpectIdentification(port, K12XIdentity(order()));
        port.expect(0xF2, {}).reply(ByteVector(8, 0));
        driver = std::make_unique<Corvane::Controlers::DeviceDriverK12X>(*base);
        ASSERT_EQ(port.problems(), "");
        port.reset();
    }
    void TearDown() override { EXPECT_EQ(port.problems(), ""); }

    TestSupport::Order order() const { return GetParam(); }
    // A payload builder in the device's byte order.
    TestSupport::Bytes bytes() const { return TestSupport::Bytes(GetParam()); }
    const ByteVector& sent() const { return port.last().request; }

    TestSupport::ScriptedLine line{1};
    TestSupport::ScriptedPort& port = line.port();
    std::unique_ptr<Corvane::Controlers::DeviceDriverBase> base;
    std::unique_ptr<Corvane::Controlers::DeviceDriverK12X> driver;
};

} // namespace K12XTest

#define K12X_BOTH_ORDERS(Suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(ByteOrders, Suite,                                                              \
                             ::testing::Values(TestSupport::Order::Little, TestSupport::Order::Big),         \
                             K12XTest::OrderName)
