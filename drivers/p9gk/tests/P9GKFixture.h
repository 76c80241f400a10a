#pragma once

// A P9GK driver on a scripted line, built the way a host builds it: a
// generic driver identifies the device, the P9GK driver is made from it
// (identifying again and reading the login states once). The construction
// exchanges are cleared from the record, so a test scripts and checks only
// its own. Parameterised over the channel's byte order.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/Printers.h"
#include "testsupport/ScriptedLine.h"

// Failing tests show the P9GK's records field by field.
namespace Corvane::Controlers::P9GK {
using testsupport::PrintTo;
}

namespace P9GKTest {

using ByteVector = std::vector<std::uint8_t>;

inline const char* OrderName(const ::testing::TestParamInfo<TestSupport::Order>& info) {
    return info.param == TestSupport::Order::Little ? "LeastSignificantFirst" : "MostSignificantFirst";
}

inline TestSupport::DeviceIdentity P9GKIdentity(TestSupport::Order order, std::uint8_t derivation = 0x0B) {
    TestSupport::DeviceIdentity id;
    id.family = 0x51C1;
    id.order = order;
    id.familyDerivation = derivation;
    id.interfaceName = "P9GK";
    return id;
}

class P9GKDriver : public ::testing::TestWithParam<TestSupport::Order> {
protected:
    void SetUp() override {
        TestSupport::ExpectIdentification(port, P9GKIdentity(order()));
        base = std::make_unique<Corvane::Controlers::DeviceDriverBase>(line.envelope(), true);
        TestSupport::ExpectIdentification(port, P9GKIdentity(order()));
        port.expect(0xF2, {}).reply(ByteVector(8, 0));
        driver = std::make_unique<Corvane::Controlers::DeviceDriverP9GK>(*base);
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
    std::unique_ptr<Corvane::Controlers::DeviceDriverP9GK> driver;
};

} // namespace P9GKTest

#define P9GK_BOTH_ORDERS(Suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(ByteOrders, Suite,                                                              \
                             ::testing::Values(TestSupport::Order::Little, TestSupport::Order::Big),         \
                             P9GKTest::OrderName)
