// The control-parameter group: only group 0, the layout with both value
// delays, a status decoded with the fields, and the status byte written back.

#include <gtest/gtest.h>

#include "P9GKFixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;
using namespace TestSupport;
using P9GKTest::ByteVector;

namespace {

class P9GKControl : public P9GKTest::P9GKDriver {
protected:
    // A group: group 0, constants 10..13, PI, deviation -25, hysteresis 300,
    // falling delay 120, rising delay 9999; `unused` at 7.
    ByteVector Group(std::uint8_t byte0, std::uint8_t unused) const {
        return bytes()
            .u8(byte0)
            .u8(0)
            .u8(10)
            .u8(11)
            .u8(12)
            .u8(13)
            .u8(6)
            .u8(unused)
            .i16(-25)
            .i16(300)
            .i16(120)
            .i16(9999);
    }
};
P9GK_BOTH_ORDERS(P9GKControl);

TEST_P(P9GKControl, OnlyGroupZeroIsAskedFor) {
    const ControlParam_Group_Settings before{operation_fail, 7, 1, 2, 3, 4, controlType_PD, 5, 6, 7, 8};
    for (const int group : {1, 2, 0xFF}) {
        ControlParam_Group_Settings g = before;
        EXPECT_EQ(driver->ControlParam_Group_Settings_Get(static_cast<std::uint8_t>(group), g),
                  index_out_of_range);
        EXPECT_EQ(g, before);
    }
    EXPECT_TRUE(port.exchanges().empty());
}

TEST_P(P9GKControl, GroupReadAndWriteLayout) {
    port.expect(0x26, {0}).reply(Group(0x00, 0xEE));
    ControlParam_Group_Settings g;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(0, g), no_errors);
    EXPECT_EQ(port.last().capacity, 16u);
    EXPECT_EQ(
        g, (ControlParam_Group_Settings{no_errors, 0, 10, 11, 12, 13, controlType_PI, -25, 300, 120, 9999}));

    // Written back unchanged, the unused byte 0.
    port.expect(0x27, Group(0x00, 0)).reply({0x00});
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(g), no_errors);
    port.expect(0x27).reply({0xFE});
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(g), write_access_denied);
}

TEST_P(P9GKControl, AStatusIsStoredTheFieldsDecodedAndTheGroupEchoTakenAsItComes) {
    ByteVector reply = Group(0xFD, 0);
    reply[1] = 3; // another group echoed
    port.expect(0x26, {0}).reply(reply);
    ControlParam_Group_Settings g;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(0, g), index_out_of_range);
    EXPECT_EQ(g, (ControlParam_Group_Settings{index_out_of_range, 3, 10, 11, 12, 13, controlType_PI, -25, 300,
                                              120, 9999}));

    // The low byte of the record's status (index_out_of_range, -15) travels
    // at 0, the record's group at 1, unchecked.
    ByteVector request = Group(0xF1, 0);
    request[1] = 3;
    port.expect(0x27, request).reply({0x00});
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(g), no_errors);
    EXPECT_EQ(g.errors, index_out_of_range);

    g.errors = no_errors;
    g.bGroupIndex = 0;
    g.controlType = static_cast<EControlTypes>(0x42); // any byte travels as it is
    request = Group(0x00, 0);
    request[6] = 0x42;
    port.expect(0x27, request).reply({0xFB});
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(g), incorrect_operation);
}

} // namespace

namespace {

// A reply echoing another group (or another measured record) is another
// one's: index_out_of_range in errors and as the result.
TEST_P(P9GKControl, AnotherEchoedGroupOrRecordIsIndexOutOfRange) {
    ByteVector other = Group(0x00, 0);
    other[1] = 3;
    port.expect(0x26, {0}).reply(other);
    ControlParam_Group_Settings g;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(0, g), index_out_of_range);
    EXPECT_EQ(g.errors, index_out_of_range);

    ByteVector record(30, 0);
    record[1] = 4; // record 4 answers the read of record 2
    port.expect(0xB4, {2}).reply(record);
    Acquire_MeasuredRecord r;
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Get(2, r), index_out_of_range);
    EXPECT_EQ(r.errors, index_out_of_range);
    record[1] = 2;
    port.expect(0xB4, {2}).reply(record);
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Get(2, r), no_errors);
}

} // namespace
