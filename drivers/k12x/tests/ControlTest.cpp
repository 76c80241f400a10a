// The control-parameter group (only group 0, the status byte written back,
// the falling delay never carried) and the diagnostics.

#include <gtest/gtest.h>

#include "K12XFixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12X;
using namespace TestSupport;
using K12XTest::ByteVector;

namespace {

class K12XControl : public K12XTest::K12XDriver {
protected:
    // A group reply: status, group 0, constants 10..13, PID, deviation -25,
    // hysteresis 300, rising delay 9999, error delay 60.
    ByteVector GroupReply(std::uint8_t status) const {
        return bytes()
            .u8(status)
            .u8(0)
            .u8(10)
            .u8(11)
            .u8(12)
            .u8(13)
            .u8(5)
            .u8(0xEE)
            .i16(-25)
            .i16(300)
            .i16(9999)
            .u8(60)
            .u8(0xEE);
    }
    ByteVector GroupRequest(std::uint8_t byte0) const {
        return bytes()
            .u8(byte0)
            .u8(0)
            .u8(10)
            .u8(11)
            .u8(12)
            .u8(13)
            .u8(5)
            .u8(0)
            .i16(-25)
            .i16(300)
            .i16(9999)
            .u8(60)
            .u8(0);
    }
};
K12X_BOTH_ORDERS(K12XControl);

TEST_P(K12XControl, OnlyGroupZeroIsAskedFor) {
    ControlParam_Group_Settings g;
    g.errors = operation_fail;
    for (const int group : {1, 2, 0xFF}) {
        EXPECT_EQ(driver->ControlParam_Group_Settings_Get(static_cast<std::uint8_t>(group), g),
                  index_out_of_range);
        EXPECT_EQ(g.errors, operation_fail);
    }
    EXPECT_TRUE(port.exchanges().empty());
}

TEST_P(K12XControl, GroupReadAndWriteLayout) {
    port.expect(0x26, {0}).reply(GroupReply(0x00));
    ControlParam_Group_Settings g;
    g.iAllowedValueDelay_Fall = 1234;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(0, g), no_errors);
    EXPECT_EQ(port.last().capacity, 16u);
    EXPECT_EQ(g, (ControlParam_Group_Settings{no_errors, 60, 0, 10, 11, 12, 13, controlType_PID, -25, 300,
                                              1234, 9999}));

    // Written back unchanged: the falling delay stays the host's own.
    port.expect(0x27, GroupRequest(0x00)).reply({0x00});
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(g), no_errors);
    EXPECT_EQ(g.iAllowedValueDelay_Fall, 1234);
    port.expect(0x27).reply({0xFE});
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(g), write_access_denied);
}

// Byte 0 of the write is the low byte of the record's errors, as the device
// expects: after a read that decoded to incorrect_operation (-4) it is 0xFC,
// after data_record_corrupted (-10) 0xF6.
TEST_P(K12XControl, TheWriteSendsTheLowByteOfTheLastStatus) {
    struct Case {
        std::uint8_t status;
        KaErrors decoded;
        std::uint8_t byte0;
    };
    const Case cases[] = {
        {0x00, no_errors, 0x00}, {0xFB, incorrect_operation, 0xFC}, {0xFF, data_record_corrupted, 0xF6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte0);
        port.expect(0x26, {0}).reply(GroupReply(c.status));
        ControlParam_Group_Settings g;
        EXPECT_EQ(driver->ControlParam_Group_Settings_Get(0, g), c.decoded);
        EXPECT_EQ(g.errors, c.decoded);
        port.expect(0x27, GroupRequest(c.byte0)).reply({0x00});
        EXPECT_EQ(driver->ControlParam_Group_Settings_Set(g), no_errors);
    }
}

TEST_P(K12XControl, ErrorStatesAndTheSelfTest) {
    port.expect(0x50, {}).reply({0x01, 0x02, 0x04, 0x80, 0xFF});
    ErrorStates e;
    EXPECT_EQ(driver->Test_ErrorStates_Get(e), no_errors);
    EXPECT_EQ(port.last().capacity, 5u);
    EXPECT_EQ(e, (ErrorStates{0x01, 0x02, 0x04, 0x80}));

    port.expect(0x51, {}).reply({0x00});
    EXPECT_EQ(driver->Test_ExecuteTest(), no_errors);
    port.expect(0x51, {}).reply({0xFE});
    EXPECT_EQ(driver->Test_ExecuteTest(), write_access_denied);
}

} // namespace
