// The K40's control parameters against a scripted line, in both byte orders:
// the group list, one group with its index check and its dimensions in use,
// and the live variables with their odd offsets.

#include <gtest/gtest.h>

#include "K40Fixture.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverk40/DeviceDriverK40.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/ScriptedLine.h"

namespace K40ControlTesting {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K40;
using Base::KaErrors;
using TestSupport::Bytes;
using TestSupport::Order;
using Bytes8 = std::vector<std::uint8_t>;

// Checks how the driver encodes and decodes the control parameters by comparing whole requests and
// records with bytes built by hand. Dimension makes a record from a seed, DimensionBytes lays the
// same record out as the device would, and GroupBytes joins four of them behind a header, so that
// one seed gives both the sent bytes and the expected result. Tests that loop over cases reset the
// port first, so exchanges are counted per case. The last two tests exercise the host records
// alone, without a port.
class ControlTest : public K40Test::K40Driver {
protected:
    // This function hides the base's data member of the same name, so the member has to be named
    // through its class.
    TestSupport::ScriptedPort& port() { return K40Driver::port; }
    // A reference to the smart pointer itself, not to the driver it holds, so it follows any later
    // change of that pointer.
    std::unique_ptr<DeviceDriverK40>& k40 = driver;
};

INSTANTIATE_TEST_SUITE_P(BothOrders, ControlTest, ::testing::Values(Order::Little, Order::Big),
                         K40Test::OrderName);

// ---- the group list ----

TEST_P(ControlTest, SettingsAreReadAndWritten) {
    // The status 0xFB becomes the result, yet the other fields are still decoded. The eight 9s
    // fill the reserved bytes and must not show up in any field.
    port().expect(0x20, {}).reply(
        bytes().u8(0xFB).u8(3).u8(1).u8(2).raw({9, 9, 9, 9, 9, 9, 9, 9}).u32(0x11223344));
    ControlParam_Settings s;
    // The group index has no place in the reply; 4 is set beforehand to show that the read leaves
    // it alone.
    s.bGroupIndex = 4;
    EXPECT_EQ(k40->ControlParam_Settings_Get(s), Base::incorrect_operation);
    EXPECT_EQ(port().last().capacity, 16u);
    EXPECT_EQ(s.errors, Base::incorrect_operation);
    EXPECT_EQ(s.bGroupsCount, 3);
    EXPECT_EQ(s.bGroupActual, 1);
    EXPECT_EQ(s.bConstantDimension, 2);
    EXPECT_EQ(s.dwTimeOfChange, 0x11223344u);
    EXPECT_EQ(s.bGroupIndex, 4); // the host's own

    // The record still holds the error from the read, but the status byte goes out as 0, and the
    // reserved bytes are 0 instead of the 9s received.
    port().expect(0x21, bytes().u8(0).u8(3).u8(1).u8(2).zeros(8).u32(0x11223344)).reply({0xFE});
    EXPECT_EQ(k40->ControlParam_Settings_Set(s), Base::write_access_denied);
    EXPECT_EQ(port().problems(), "");
}

// ---- one group ----

ControlParam_GroupOneDimension Dimension(std::uint8_t seed) {
    // Each field gets its own value, so swapped fields are noticed. Seed 10 gives the bytes 10 to
    // 14, a deviation of -1000, a hysteresis of 30 and a fall delay of 9010. Even seed 255 stays
    // within 16 bits: the deviation is then -25500.
    ControlParam_GroupOneDimension d;
    d.bTimeConstant = seed;
    d.bProportionalConstant = static_cast<std::uint8_t>(seed + 1);
    d.bDerivateConstant = static_cast<std::uint8_t>(seed + 2);
    d.bIntegrationConstant = static_cast<std::uint8_t>(seed + 3);
    d.bAllowedValueDelay_Rise = static_cast<std::uint8_t>(seed + 4);
    d.controlType = controlType_PID;
    d.iAllowedDeviation = static_cast<std::int16_t>(-seed * 100);
    d.iAllowedDeviationHysteresis = static_cast<std::int16_t>(seed * 3);
    d.iAllowedValueDelay_Fall = static_cast<std::int16_t>(9000 + seed);
    return d;
}

// A dimension record as the device lays it out: 28 bytes.
Bytes& DimensionBytes(Bytes& b, std::uint8_t seed) {
    // Six single bytes, three two-byte values and 16 zeros make the 28 bytes. The buffer is
    // returned so that calls can be chained.
    const auto d = Dimension(seed);
    return b.u8(d.bTimeConstant)
        .u8(d.bProportionalConstant)
        .u8(d.bDerivateConstant)
        .u8(d.bIntegrationConstant)
        .u8(d.bAllowedValueDelay_Rise)
        .u8(static_cast<std::uint8_t>(d.controlType))
        .i16(d.iAllowedDeviation)
        .i16(d.iAllowedDeviationHysteresis)
        .i16(d.iAllowedValueDelay_Fall)
        .zeros(16);
}

// A group record: status, main time constant, dimensions in use, group
// number, then four dimensions made from seeds 10, 20, 30, 40 (or zeros
// from `inUse` on).
Bytes8 GroupBytes(Order order, std::uint8_t status, std::uint8_t dimensions, std::uint8_t group,
                  std::size_t inUse = 4) {
    // The header takes 16 bytes and the four dimensions 4 * 28 = 112, which gives the 128 of a
    // full record.
    Bytes b(order);
    b.u8(status).u8(60).u8(dimensions).u8(group).zeros(8).u32(0xCAFE0001);
    for (std::size_t i = 0; i < 4; ++i) {
        // The count byte and the number of filled blocks are separate arguments, so a record can
        // announce 9 or 200 dimensions while holding four, or announce none while all four are
        // filled.
        if (i < inUse)
            DimensionBytes(b, static_cast<std::uint8_t>(10 * (i + 1)));
        else
            b.zeros(28);
    }
    return b;
}

TEST_P(ControlTest, GroupIsReadWithAllItsDimensions) {
    // The reply carries group number 0x77 although group 3 was asked for, to show that the record
    // keeps its own index.
    port().expect(0x26, {0x03}).reply(GroupBytes(GetParam(), 0, 4, 0x77));
    ControlParam_Group_Settings g(3);
    EXPECT_EQ(k40->ControlParam_Group_Settings_Get(g), Base::no_errors);
    EXPECT_EQ(port().last().capacity, 128u);
    EXPECT_EQ(port().problems(), "");
    EXPECT_EQ(g.Index(), 3); // the reply's group number is not taken
    EXPECT_EQ(g.settings.errors, Base::no_errors);
    EXPECT_EQ(g.settings.bMainTimeConstant, 60);
    EXPECT_EQ(g.settings.bConstantDimension, 4);
    EXPECT_EQ(g.settings.dwTimeOfChange, 0xCAFE0001u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(g.dimension[i], Dimension(static_cast<std::uint8_t>(10 * (i + 1))));
}

TEST_P(ControlTest, GroupReadTakesOnlyTheDimensionsInUse) {
    struct Case {
        std::uint8_t inUse;
        std::size_t decoded;
    };
    // The count is capped at four for decoding, but the record keeps the byte as received: 9
    // decodes four dimensions and still reads back as 9.
    const Case cases[] = {{0, 0}, {2, 2}, {4, 4}, {9, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.inUse) << " dimensions in use");
        port().reset();
        // All four blocks are filled whatever the count says, so a dimension is skipped because of
        // the count and not because it is zero. The error status 0xFF does not stop the decoding.
        port().expect(0x26, {0x01}).reply(GroupBytes(GetParam(), 0xFF, c.inUse, 1));
        ControlParam_Group_Settings g(1);
        // Seed 99 differs from the seeds in the reply, so a dimension that was not decoded is
        // recognised by its old values.
        for (auto& d : g.dimension)
            d = Dimension(99);
        EXPECT_EQ(k40->ControlParam_Group_Settings_Get(g), Base::data_record_corrupted);
        EXPECT_EQ(g.settings.bConstantDimension, c.inUse);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(g.dimension[i], Dimension(i < c.decoded ? static_cast<std::uint8_t>(10 * (i + 1)) : 99))
                << "dimension " << i;
    }
}

// Groups 0 to 4 exist; the read sends the index's low byte and asks for
// nothing when that byte is 5 or more.
TEST_P(ControlTest, GroupReadChecksTheIndexBeforeAnyExchange) {
    struct Case {
        int index;
        bool sent;
        std::uint8_t requestByte;
    };
    // Only the low byte is compared with 5: 0x104 becomes 4 and is sent as group 4, 0x105 becomes
    // 5 and is refused, and -1 becomes 255 and is refused.
    const Case cases[] = {
        {0, true, 0},    {4, true, 4},   {5, false, 0},     {6, false, 0},
        {255, false, 0}, {-1, false, 0}, {0x105, false, 0}, {0x104, true, 4}, // the low byte decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.index);
        port().reset();
        // For a refused index nothing is queued, so the port must show no exchange at all.
        if (c.sent) port().expect(0x26, {c.requestByte}).reply(GroupBytes(GetParam(), 0, 4, c.requestByte));
        ControlParam_Group_Settings g(c.index);
        const ControlParam_Group_Settings before = g;
        const KaErrors result = k40->ControlParam_Group_Settings_Get(g);
        EXPECT_EQ(port().exchanges().size(), c.sent ? 1u : 0u);
        EXPECT_EQ(port().problems(), "");
        if (c.sent) {
            EXPECT_EQ(result, Base::no_errors);
        } else {
            EXPECT_EQ(result, Base::index_out_of_range);
            // A refused read leaves the whole record as it was; even its error field is not set,
            // and the error is found only in the return value.
            EXPECT_EQ(g, before);
        }
    }
}

TEST_P(ControlTest, GroupWriteSendsAnyIndexAndOnlyTheDimensionsInUse) {
    struct Case {
        int index;
        std::uint8_t inUse;
        std::size_t sent;
    };
    // Unlike the read, the write does not check the index, so group 5 is sent. With 200 dimensions
    // in use the byte 200 goes out unchanged but only four blocks follow; with 1 in use the last
    // three blocks, 84 bytes, are zero.
    const Case cases[] = {{2, 4, 4}, {5, 4, 4}, {0, 1, 1}, {1, 0, 0}, {3, 200, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.index << ", " << int(c.inUse) << " dimensions");
        port().reset();
        ControlParam_Group_Settings g(c.index);
        g.settings.errors = Base::operation_fail; // never sent
        g.settings.bMainTimeConstant = 60;
        g.settings.bConstantDimension = c.inUse;
        g.settings.dwTimeOfChange = 0xCAFE0001;
        // All four dimensions are filled in every case, so the zeros expected in the request show
        // that the unused ones were left out.
        for (std::size_t i = 0; i < 4; ++i)
            g.dimension[i] = Dimension(static_cast<std::uint8_t>(10 * (i + 1)));
        port()
            .expect(0x27, GroupBytes(GetParam(), 0, c.inUse, static_cast<std::uint8_t>(c.index), c.sent))
            .reply({0x00});
        EXPECT_EQ(k40->ControlParam_Group_Settings_Set(g), Base::no_errors);
        EXPECT_EQ(port().problems(), "");
    }
}

TEST_P(ControlTest, GroupExchangesWithoutAnswerFail) {
    // The two commands report silence differently: the read gives read_data_fail and the write
    // gives write_data_fail.
    port().expect(0x26).noReply();
    port().expect(0x27).noReply();
    ControlParam_Group_Settings g(2);
    g.dimension[0] = Dimension(5);
    const ControlParam_Group_Settings before = g;
    EXPECT_EQ(k40->ControlParam_Group_Settings_Get(g), Base::read_data_fail);
    EXPECT_EQ(g, before);
    EXPECT_EQ(k40->ControlParam_Group_Settings_Set(g), Base::write_data_fail);
    EXPECT_EQ(port().problems(), "");
}

// ---- the live variables ----

TEST_P(ControlTest, VariablesAreDecodedAtTheirOddOffsets) {
    Bytes b = bytes();
    // One leading byte puts the following values at odd offsets: the first at 1, the KTY bits at
    // 3, the calculated values at 7 and the measured ones at 15. The floats start at 23, the step
    // phases at 103 and the actions at 107.
    b.u8(7).i16(-215).u32(0x7FA00001); // the KTY value: a signalling NaN that must survive
    for (int i = 0; i < 4; ++i)
        b.i16(static_cast<std::int16_t>(100 + i));
    for (int i = 0; i < 4; ++i)
        b.i16(static_cast<std::int16_t>(-200 - i));
    const float measured[] = {1.5f, -2.25f, 1e-30f, 65504.0f};
    for (float f : measured)
        b.f32(f);
    for (int i = 0; i < 4; ++i)
        b.f32(10.0f + static_cast<float>(i)); // proportional
    for (int i = 0; i < 4; ++i)
        b.f32(20.0f + static_cast<float>(i)); // derivative
    for (int i = 0; i < 4; ++i)
        b.f32(30.0f + static_cast<float>(i));           // integration
    b.u32(0x4120807F).f32(41.0f).f32(42.0f).f32(43.0f); // previous
    // The last two phases are raw bytes: 0 has to decode as etap_fallUncontroled, and 77, which
    // the test gives no member name, has to be kept as a plain number.
    b.raw({etap_riseControled, etap_holdNeverEndings, 0, 77});
    // Each action takes five bytes: two signed 16-bit values and one signed byte. Action 3 holds
    // 3001, -3 and -3, so reading a field as unsigned would fail.
    for (int i = 0; i < 4; ++i)
        b.i16(static_cast<std::int16_t>(1000 * i + 1))
            .i16(static_cast<std::int16_t>(-i))
            .i8(static_cast<std::int8_t>(-i));
    // 107 bytes before the actions plus 4 * 5 give 127; this guards the test's own layout before
    // the driver is called.
    ASSERT_EQ(b.size(), 127u);
    port().expect(0x22, {}).reply(b);

    ControlParam_Variables v;
    EXPECT_EQ(k40->ControlParam_Variables_Get(v), Base::no_errors);
    EXPECT_EQ(port().last().capacity, 127u);
    EXPECT_EQ(port().problems(), "");
    EXPECT_EQ(v.bCountOfPass, 7);
    EXPECT_EQ(v.kty_sValue, -215);
    // A NaN never compares equal to itself, so the bits are compared. They must pass through the
    // driver without any float conversion that could turn the signalling NaN into a quiet one.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v.kty_rValue), 0x7FA00001u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto fi = static_cast<float>(i);
        EXPECT_EQ(v.asValueCalculated[i], 100 + static_cast<int>(i));
        EXPECT_EQ(v.asValueMeasured[i], -200 - static_cast<int>(i));
        EXPECT_EQ(v.arValueMeasured[i], measured[i]);
        EXPECT_EQ(v.arProportional[i], 10.0f + fi);
        EXPECT_EQ(v.arDerivation[i], 20.0f + fi);
        EXPECT_EQ(v.arIntegration[i], 30.0f + fi);
        // Element 0 was written as a bit pattern and is compared as bits after the loop; the
        // others are 41, 42 and 43.
        if (i > 0) {
            EXPECT_EQ(v.arValuePrevious[i], 40.0f + fi);
        }
        EXPECT_EQ(v.actions[i].iTime, 1000 * static_cast<int>(i) + 1);
        EXPECT_EQ(v.actions[i].iRemainTime, -static_cast<int>(i));
        EXPECT_EQ(v.actions[i].isControlDev, -static_cast<int>(i));
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v.arValuePrevious[0]), 0x4120807Fu);
    EXPECT_EQ(v.aEtap,
              (std::array<EProgramStepEtap, 4>{etap_riseControled, etap_holdNeverEndings,
                                               etap_fallUncontroled, static_cast<EProgramStepEtap>(77)}));
}

TEST_P(ControlTest, VariablesWithoutAnswerStayAsTheyWere) {
    port().expect(0x22).noReply();
    ControlParam_Variables v;
    // The value 5 stands for earlier data; a driver that cleared the record before the exchange
    // would lose it.
    v.kty_sValue = 5;
    EXPECT_EQ(k40->ControlParam_Variables_Get(v), Base::read_data_fail);
    EXPECT_EQ(v.kty_sValue, 5);
}

// ---- the records ----

TEST(ControlParam, NewSetHoldsFiveNumberedGroupsWithFourDimensionsAndGroupZeroActive) {
    ControlParam p;
    for (std::size_t i = 0; i < p.groups.size(); ++i) {
        EXPECT_EQ(p.groups[i].Index(), static_cast<int>(i));
        EXPECT_EQ(p.groups[i].settings.bConstantDimension, 4);
    }
    // Addresses are compared because the active group has to be the element inside the set, not an
    // equal copy of it.
    EXPECT_EQ(&p.actualGroup(), &p.groups[0]);

    p.actualGroup(3);
    const ControlParam copy = p; // a copy's active group is its own
    // If the set remembered its active group by address, the copy would still point into p; the
    // comparison with the copy's own element rules that out.
    EXPECT_EQ(&copy.actualGroup(), &copy.groups[3]);
    // Valid numbers end at 4, so 5 is the first one refused.
    EXPECT_THROW(p.actualGroup(5), std::out_of_range);
}

TEST(ControlParam, ActionsClear) {
    // All three fields start non-zero, so one that clear() skipped would differ from the
    // value-initialised record.
    RunningProgram_State_StepValues_Actions a{5, -6, -7};
    a.clear();
    EXPECT_EQ(a, RunningProgram_State_StepValues_Actions{});
}

} // namespace K40ControlTesting
