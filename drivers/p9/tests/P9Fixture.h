#pragma once

// A P9 driver on a scripted line, built the way a host builds it: a generic
// driver identifies the device (it answers only the P9 version request), the
// P9 driver is made from it and identifies again. The construction exchanges
// are cleared from the record. Parameterised over the channel's byte order:
// a P9 channel stays least significant byte first, so the other order is set
// by hand, to tell the fields that follow the channel from those that never do.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>


#include "driverbase/DeviceDriverBase.h"
#include "driverp9/DeviceDriverP9.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/Printers.h"
#include "testsupport/ScriptedLine.h"

namespace P9Test {

using ByteVector = std::vector<std::uint8_t>;

inline const char* OrderName(const ::testing::TestParamInfo<TestSupport::Order>& info) {
    return info.param == TestSupport::Order::Little ? "LeastSignificantFirst" : "MostSignificantFirst";
}

template <std::uint8_t Derivation> class P9DriverT : public ::testing::TestWithParam<TestSupport::Order> {
protected:
    void SetUp() override {
        TestSupport::ExpectP9Identification(port, 51, Derivation, 2, 3);
        base = std::make_unique<Corvane::Controlers::DeviceDriverBase>(line.envelope(), true);
        TestSupport::ExpectP9Identification_Heard(port, 51, Derivation, 2, 3);
        driver = std::make_unique<Corvane::Controlers::DeviceDriverP9>(*base);
        ASSERT_EQ(port.problems(), "");
        port.reset();
        if (order() == TestSupport::Order::Big) line.channel()->Endian_Set(1);
    }
    void TearDown() override {
        EXPECT_EQ(port.problems(), "");
        for (const auto& e : port.exchanges())
            EXPECT_EQ(e.format, TestSupport::Format::P9) << TestSupport::Describe(e) << ": not a P9 frame";
    }

    TestSupport::Order order() const { return GetParam(); }
    // A payload builder in the channel's byte order; LE() for the fixed fields.
    TestSupport::Bytes bytes() const { return TestSupport::Bytes(GetParam()); }
    static TestSupport::Bytes LE() { return TestSupport::Bytes(TestSupport::Order::Little); }
    const ByteVector& sent() const { return port.last().request; }
    // Commands of the exchanges made, in order.
    ByteVector commands() const {
        ByteVector c;
        for (const auto& e : port.exchanges())
            c.push_back(e.command);
        return c;
    }

    TestSupport::ScriptedLine line{5};
    TestSupport::ScriptedPort& port = line.port();
    std::unique_ptr<Corvane::Controlers::DeviceDriverBase> base;
    std::unique_ptr<Corvane::Controlers::DeviceDriverP9> driver;
};

using P9Driver = P9DriverT<0x00>;
using P9jDriver = P9DriverT<0x10>;

} // namespace P9Test

// Records print field by field.
namespace Corvane::Controlers::P9 {
using testsupport::PrintTo;
namespace equiterm {
using testsupport::PrintTo;
}
} // namespace Corvane::Controlers::P9
