// The P9 driver against a scripted line: construction and the serial-number
// override, the two process-value reply forms, the three-record reads and
// writes, and the goal value's clamp to the device's limits.

#include <gtest/gtest.h>

#include "P9Fixture.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverp9/DeviceDriverP9.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/ScriptedLine.h"

namespace P9DriverTesting {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::P9;
using Base::KaErrors;
using P9Test::ByteVector;
using TestSupport::Bytes;
using TestSupport::Order;

// These tests put scripted replies on the port, call the driver and compare result codes, decoded
// fields and the requests sent. The fixture tests run once per channel byte order: bytes() builds
// fields that follow that order and LE() those that stay least significant first, so mixing them
// up in a layout fails in one of the two runs. Tests that depend on the identification build their
// own line, base driver and P9 driver, because the derivation byte heard there selects the form of
// the process value. Closing a channel or withholding a reply shows how each operation reports
// failure.
class P9DriverTest : public P9Test::P9Driver {};
// Runs the driver as the equithermal variant, whose 0x32 reply has 8 bytes instead of 5.
class P9jDriverTest : public P9Test::P9jDriver {};
INSTANTIATE_TEST_SUITE_P(BothOrders, P9DriverTest, ::testing::Values(Order::Little, Order::Big),
                         P9Test::OrderName);
INSTANTIATE_TEST_SUITE_P(BothOrders, P9jDriverTest, ::testing::Values(Order::Little, Order::Big),
                         P9Test::OrderName);

// ---- construction ----

TEST(P9Construction, CopiesTheCommandersVersionAndSkipsTheSerialReadOfAP9) {
    TestSupport::ScriptedLine line{7};
    auto& port = line.port();
    // The family byte 51 identifies a P9 and the derivation 0x10 its equithermal variant.
    TestSupport::ExpectP9Identification(port, 51, 0x10, 4, 2);
    DeviceDriverBase base(line.envelope(), true);
    // Building the P9 driver from the base identifies the device a second time, so that sequence
    // is scripted again. No 0x06 is scripted, so a serial number read would go unanswered by the
    // script.
    TestSupport::ExpectP9Identification_Heard(port, 51, 0x10, 4, 2);
    DeviceDriverP9 driver(base);
    EXPECT_EQ(port.problems(), "");
    EXPECT_EQ(driver.Device_Get(), p9);
    EXPECT_EQ(driver.CommanderVersion(), base.DeviceVersion());
    EXPECT_TRUE(driver.IsEquiterm());
    EXPECT_EQ(line.channel()->Endian_Get().get(), Telvik::Convertions::Endians::Little);
}

TEST(P9Construction, AnotherFamilyByteRunsTheP9SerialNumberRead) {
    // The identification reads the serial number of devices that are not
    // family p9: in this driver that is its own P9 read, then the base's
    // configuration read (main frame, unanswered: ignored).
    TestSupport::ScriptedLine line{7};
    auto& port = line.port();
    TestSupport::ExpectP9Identification(port, 52, 0, 0, 1);
    // The bytes 39 30 are 0x3039, which is 12345, with the least significant byte first.
    port.expectP9(0x06, {}).reply({0x39, 0x30, 0, 0});
    port.expect(0x02, {}).noReply();
    // With false the commander does not identify the device, so only the P9 driver's own
    // identification is scripted.
    DeviceDriverBase commander(line.envelope(), false);
    DeviceDriverP9 driver(commander);
    EXPECT_EQ(port.problems(), "");
    EXPECT_EQ(driver.DeviceSerialNumber().dwNumber, 12345u);
    EXPECT_FALSE(driver.IsEquiterm()); // the commander never identified: derivation 0
}

// ---- serial number ----

TEST_P(P9DriverTest, SerialNumberIsWidenedUnsignedWithTimeZero) {
    port.expectP9(0x06, {}).reply(bytes().u16(12345).zeros(2));
    Base::Identification_SerialNumber s;
    // Preset to show that a successful read clears the time, while the failed read further down
    // leaves it alone.
    s.dwTime = 77;
    EXPECT_EQ(driver->Identification_SerialNumber_Get(s), Base::no_errors);
    EXPECT_EQ(port.last().capacity, 4u);
    EXPECT_EQ(s.dwNumber, 12345u);
    EXPECT_EQ(s.dwTime, 0u);

    // The highest 16-bit number: widened as a signed value it would turn into 0xFFFFFFFF instead
    // of 65535.
    port.expectP9(0x06, {}).reply({0xFF, 0xFF, 0, 0});
    EXPECT_EQ(driver->Identification_SerialNumber_Get(s), Base::no_errors);
    EXPECT_EQ(s.dwNumber, 65535u);

    port.expectP9(0x06, {}).noReply();
    s.dwTime = 5;
    EXPECT_EQ(driver->Identification_SerialNumber_Get(s), Base::read_data_fail);
    EXPECT_EQ(s.dwNumber, 65535u);
    EXPECT_EQ(s.dwTime, 5u);
}

// ---- process value ----

TEST_P(P9DriverTest, PlainProcessValueHasTwoDecimalsAndLeavesTimeAndState) {
    // Byte 0 is filler that must be ignored. 210 and -1234 count hundredths, so they mean 2.10 and
    // -12.34.
    port.expectP9(0x32, {}).reply(bytes().u8(0xEE).i16(210).i16(-1234));
    Interoperability_ProcesValues_P9 v;
    // The 5-byte reply has no time or state, so these two presets must survive, while the preset
    // error must be replaced.
    v.header.dwSecTime = 99;
    v.header.bProcessState = 3;
    v.header.errors = Base::operation_fail;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), Base::no_errors);
    EXPECT_EQ(port.last().capacity, 5u);
    // Compared with the driver's own conversion, since 2.10 has no exact float form.
    EXPECT_EQ(v.band.rValueMeasured, DeviceDriverBase::ConvertToFloat(210, 2)); // 2.10
    EXPECT_EQ(v.band.rValueTarget, DeviceDriverBase::ConvertToFloat(-1234, 2));
    EXPECT_TRUE(v.band.bfActive);
    EXPECT_EQ(v.header.errors, Base::no_errors);
    EXPECT_EQ(v.header.dwSecTime, 99u);
    EXPECT_EQ(v.header.bProcessState, 3);
    EXPECT_EQ(v.MeasuredValues_ToString(), "2.10; ");
}

TEST_P(P9DriverTest, FailedProcessValueReadGivesZerosButNoErrorInTheRecord) {
    // Without an answer the values decode from a cleared record, so 5 and 6 become 0. Only the
    // return code tells of the failure.
    port.expectP9(0x32, {}).noReply();
    Interoperability_ProcesValues_P9 v;
    v.band.rValueMeasured = 5.0f;
    v.band.rValueTarget = 6.0f;
    v.header.errors = Base::operation_fail;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), Base::read_data_fail);
    EXPECT_EQ(v.band.rValueMeasured, 0.0f);
    EXPECT_EQ(v.band.rValueTarget, 0.0f);
    EXPECT_TRUE(v.band.bfActive);
    EXPECT_EQ(v.header.errors, Base::no_errors);
}

TEST_P(P9DriverTest, EquithermalReplyIsRefusedByThePlainForm) {
    // An 8-byte reply does not fit the 5-byte record of a plain P9.
    port.expectP9(0x32, {}).reply(ByteVector(8, 0));
    Interoperability_ProcesValues_P9 v;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), Base::read_data_fail);
}

TEST_P(P9jDriverTest, EquithermalProcessValueHasOneDecimalStateAndTime) {
    // 210 and -55 count tenths here, so they mean 21.0 and -5.5. The time is given as raw bytes
    // because it keeps its order while the two values follow the channel.
    port.expectP9(0x32, {}).reply(bytes().u8(0).i16(210).i16(-55).u8(2).raw({0x34, 0x12}));
    Interoperability_ProcesValues_P9 v;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), Base::no_errors);
    EXPECT_EQ(port.last().capacity, 8u);
    EXPECT_EQ(v.band.rValueMeasured, 21.0f);
    EXPECT_EQ(v.band.rValueTarget, DeviceDriverBase::ConvertToFloat(-55, 1));
    EXPECT_EQ(v.header.bProcessState, 2);
    EXPECT_EQ(v.header.dwSecTime, 0x1234u); // least significant byte first in either order
    EXPECT_EQ(v.TargetValues_ToString(), "-5.50; ");

    // The record still holds state 2 and time 0x1234 from the first read. Unlike the plain form,
    // this one overwrites both with zeros on failure.
    port.expectP9(0x32, {}).noReply();
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), Base::read_data_fail);
    EXPECT_EQ(v.header.bProcessState, 0);
    EXPECT_EQ(v.header.dwSecTime, 0u);
    EXPECT_EQ(v.band.rValueMeasured, 0.0f);
}

TEST(P9ProcessValues, SameBytesGiveTenfoldValuesOnTheEquithermalVariant) {
    // Only 0x10 selects the equithermal form; 0x00 and 0x20 both use the plain one.
    for (const std::uint8_t derivation : {std::uint8_t{0x00}, std::uint8_t{0x10}, std::uint8_t{0x20}}) {
        TestSupport::ScriptedLine line{1};
        TestSupport::ExpectP9Identification(line.port(), 51, derivation);
        DeviceDriverBase base(line.envelope(), true);
        TestSupport::ExpectP9Identification_Heard(line.port(), 51, derivation);
        DeviceDriverP9 driver(base);
        // D2 00 is 210 in the channel's order: 2.10 as hundredths, 21.00 as tenths. The
        // equithermal reply is padded to eight bytes with a zero state and time.
        ByteVector reply{0, 0xD2, 0x00, 0, 0};
        if (derivation == 0x10) reply.resize(8, 0);
        line.port().expectP9(0x32, {}).reply(reply);
        Interoperability_ProcesValues_P9 v;
        EXPECT_EQ(driver.Interoperability_ProcesValues_Get(v), Base::no_errors);
        EXPECT_EQ(v.MeasuredValues_ToString(), derivation == 0x10 ? "21.00; " : "2.10; ") << int(derivation);
        EXPECT_EQ(line.port().problems(), "");
    }
}

TEST(P9ProcessValues, TextsHaveTwoDecimals) {
    // The cases cover rounding (3.14159 to 3.14), padding with zeros (0.5 to 0.50), the leading
    // zero after a sign, and thousands without a separator.
    const struct {
        float value;
        const char* text;
    } cases[] = {{3.14159f, "3.14; "},
                 {0.5f, "0.50; "},
                 {21.5f, "21.50; "},
                 {-0.25f, "-0.25; "},
                 {1234.0f, "1234.00; "}};
    for (const auto& c : cases) {
        Interoperability_ProcesValues_P9 v;
        v.band.rValueTarget = c.value;
        v.band.rValueMeasured = c.value;
        EXPECT_EQ(v.TargetValues_ToString(), c.text);
        EXPECT_EQ(v.MeasuredValues_ToString(), c.text);
    }
}

TEST_P(P9DriverTest, BaseProcessValueReadStaysCallable) {
    // The type of the record selects the overload: the base record goes out as 0x12 in the main
    // frame, not as 0x32 in the P9 frame. An overload in a derived class hides the base's unless
    // it is brought into scope.
    port.expect(0x12, {}).noReply();
    Base::Interoperability_ProcesValues v;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), Base::read_data_fail);
    port.reset(); // the main-frame exchange is the point here
}

// ---- regulation constants ----

TEST_P(P9DriverTest, RegulationConstantsAreReadFromThreeRecords) {
    port.expectP9(0x80, {}).reply({10, 20, 30, 40});
    port.expectP9(0x84, {}).reply({5});
    // 0x0102 is the allowed deviation up and 0x0304 the one down. The symmetric deviation comes
    // first on the wire but last in the record, as the expected value below shows.
    port.expectP9(0x88, {}).reply(LE().u8(1).u16(0x0102).u16(0x0304));
    RegulationConstants r;
    EXPECT_EQ(driver->RegulationConstants_Get(r), Base::no_errors);
    RegulationConstants expected{10, 20, 30, 40, 5, 0x0102, 0x0304, 1};
    EXPECT_EQ(r, expected);
    EXPECT_EQ(port.exchanges()[0].capacity, 4u);
    EXPECT_EQ(port.exchanges()[1].capacity, 1u);
    EXPECT_EQ(port.exchanges()[2].capacity, 5u);
}

TEST_P(P9DriverTest, RegulationConstantsReadCopiesNothingUnlessAllThreeCame) {
    // The first record arrives with a time constant of 10, yet the caller keeps 9: nothing is
    // copied out before the last reply is in.
    port.expectP9(0x80, {}).reply({10, 20, 30, 40});
    port.expectP9(0x84, {}).noReply();
    RegulationConstants r;
    r.bTimeConst = 9;
    EXPECT_EQ(driver->RegulationConstants_Get(r), Base::read_data_fail);
    EXPECT_EQ(r.bTimeConst, 9);
}

TEST_P(P9DriverTest, RegulationConstantsWriteSendsThreeRecordsAndReturnsTheLastStatus) {
    RegulationConstants r{10, 20, 30, 40, 5, 0x0102, 0x0304, 1};
    port.expectP9(0x82, {10, 20, 30, 40}).reply({0xFE}); // refused: not looked at
    port.expectP9(0x86, {5}).reply({0x00});
    port.expectP9(0x8A, LE().u8(1).u16(0x0102).u16(0x0304)).reply({0x00});
    EXPECT_EQ(driver->RegulationConstants_Set(r), Base::no_errors);

    // The reverse case: two good statuses followed by a refusal, which now becomes the result
    // because it is the last one.
    port.expectP9(0x82, {10, 20, 30, 40}).reply({0x00});
    port.expectP9(0x86, {5}).reply({0x00});
    port.expectP9(0x8A).reply({0xFE});
    EXPECT_EQ(driver->RegulationConstants_Set(r), Base::KaErrors_Decoder::ByteToErrorsIterop(0xFE));
}

TEST_P(P9DriverTest, RegulationConstantsWriteStopsAtTheFirstSilence) {
    RegulationConstants r;
    port.expectP9(0x82).reply({0x00});
    port.expectP9(0x86).noReply();
    EXPECT_EQ(driver->RegulationConstants_Set(r), Base::operation_fail);
    EXPECT_EQ(port.exchanges().size(), 2u); // 0x8A never sent
}

// ---- service settings ----

TEST_P(P9DriverTest, ServiceSettingsSplitTheServiceByteAndMixTheOrders) {
    // The service byte 0x25 splits into cell type 5 and input type 0x20, which stays unshifted and
    // is compared with R300. The shift after it is least significant byte first, while the limits
    // in the next two replies follow the channel.
    port.expectP9(0x94, {}).reply(LE().u8(0xAA).u8(0x25).u8(3).i16(-7));
    port.expectP9(0x98, {}).reply(bytes().u8(0xAA).i16(100).i16(2000));
    port.expectP9(0x9C, {}).reply(bytes().i16(1500).i16(-200));
    ServiceSettings_Values s;
    s.bOutputType = 1;
    EXPECT_EQ(driver->ServiceSettings_Values_Get(s), Base::no_errors);
    EXPECT_EQ(s.bCellType, 5);
    EXPECT_EQ(s.bInputType, R300);
    EXPECT_EQ(s.bControlType, 3);
    EXPECT_EQ(s.bShift, -7);
    EXPECT_EQ(s.wSignLowLimit, 100);
    EXPECT_EQ(s.wSignHighLimit, 2000);
    EXPECT_EQ(s.wHighLimit, 1500);
    EXPECT_EQ(s.wLowLimit, -200);
    EXPECT_EQ(s.bOutputType, 1); // not transferred

    // Written back unchanged: the input type is not sent.
    port.expectP9(0x96, LE().u8(1).u8(0x05).u8(3).i16(-7)).reply({0});
    port.expectP9(0x9A, bytes().u8(0).i16(100).i16(2000)).reply({0});
    port.expectP9(0x9E, bytes().i16(1500).i16(-200)).reply({0xFB});
    EXPECT_EQ(driver->ServiceSettings_Values_Set(s), Base::KaErrors_Decoder::ByteToErrorsIterop(0xFB));
}

TEST_P(P9DriverTest, ServiceSettingsFailures) {
    ServiceSettings_Values s;
    s.bCellType = 4;
    port.expectP9(0x94, {}).reply({0, 0x25, 0, 0, 0});
    port.expectP9(0x98, {}).reply({0, 1, 1, 1, 1});
    // The first two replies are good, but the third is missing, so the cell type stays 4 instead
    // of becoming 5.
    port.expectP9(0x9C, {}).noReply();
    EXPECT_EQ(driver->ServiceSettings_Values_Get(s), Base::read_data_fail);
    EXPECT_EQ(s.bCellType, 4);

    // Silence on the first of the three records ends the write, and neither 0x9A nor 0x9E follows.
    port.expectP9(0x96).noReply();
    EXPECT_EQ(driver->ServiceSettings_Values_Set(s), Base::operation_fail);
    EXPECT_EQ(port.last().command, 0x96);
}

// ---- goal value ----

TEST_P(P9DriverTest, GoalValueIsReadInTheChannelsOrder) {
    port.expectP9(0xA0, {}).reply(bytes().u8(0x77).u16(4321));
    GoalValue g;
    // Byte 0 of the reply is not used, so the 0x77 must not reach this field.
    g.bReserved = 9;
    EXPECT_EQ(driver->GoalValue_Get(g), Base::no_errors);
    EXPECT_EQ(g.wGoalValue, 4321);
    EXPECT_EQ(g.bReserved, 9);

    port.expectP9(0xA0, {}).noReply();
    EXPECT_EQ(driver->GoalValue_Get(g), Base::read_data_fail);
    EXPECT_EQ(g.wGoalValue, 4321);
}

TEST_P(P9DriverTest, GoalValueIsClampedToTheDevicesLimits) {
    // The value is first lowered to the highest limit, then raised to the lowest: 500 with limits
    // 400 and 300 becomes 300, then 400. A signed comparison would take 0xFFFF for -1 and raise it
    // to 0 instead of sending 0xFFFE.
    const struct {
        std::uint16_t value, lowest, highest, sent;
    } cases[] = {
        {500, 0, 300, 300},          // above the maximum
        {500, 400, 300, 400},        // a minimum above the maximum wins
        {100, 0, 300, 100},          // inside
        {5, 10, 300, 10},            // below the minimum
        {0xFFFF, 0, 0xFFFE, 0xFFFE}, // compared unsigned
    };
    for (const auto& c : cases) {
        // The limits travel least significant byte first, while the goal value in the next request
        // follows the channel's order.
        port.expectP9(0x90, {}).reply(LE().u8(0).u16(c.lowest).u16(c.highest).zeros(2));
        port.expectP9(0xA2, bytes().u8(1).u16(c.sent)).reply({0});
        GoalValue g;
        g.wGoalValue = c.value;
        EXPECT_EQ(driver->GoalValue_Set(g), Base::no_errors) << c.value;
        EXPECT_EQ(g.wGoalValue, c.value); // the caller's record is not changed
    }
}

TEST_P(P9DriverTest, GoalValueWriteWithoutLimitsSendsNothing) {
    port.expectP9(0x90, {}).noReply();
    GoalValue g;
    g.wGoalValue = 10;
    EXPECT_EQ(driver->GoalValue_Set(g), Base::operation_fail);
    EXPECT_EQ(port.exchanges().size(), 1u);

    // Limits cut short after the minimum: the value is not clamped down to nothing.
    port.expectP9(0x90, {}).reply({0, 5, 0});
    port.expectP9(0xA2, bytes().u8(1).u16(10)).reply({0xFE});
    EXPECT_EQ(driver->GoalValue_Set(g), Base::KaErrors_Decoder::ByteToErrorsIterop(0xFE));

    // The limits arrive this time, so it is the silence on 0xA2 itself that gives operation_fail.
    port.expectP9(0x90, {}).reply(ByteVector(7, 0));
    port.expectP9(0xA2).noReply();
    EXPECT_EQ(driver->GoalValue_Set(g), Base::operation_fail);
}

TEST_P(P9DriverTest, NothingReachesAClosedChannel) {
    // Without a channel each operation keeps its own failure code. The goal value write already
    // fails at reading the limits, but still reports operation_fail.
    line.closeChannel(line.envelope());
    RegulationConstants r;
    GoalValue g;
    EXPECT_EQ(driver->RegulationConstants_Get(r), Base::read_data_fail);
    EXPECT_EQ(driver->RegulationConstants_Set(r), Base::operation_fail);
    EXPECT_EQ(driver->GoalValue_Set(g), Base::operation_fail);
    EXPECT_TRUE(port.exchanges().empty());
}

} // namespace P9DriverTesting
