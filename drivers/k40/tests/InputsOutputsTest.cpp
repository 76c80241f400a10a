// The K40's inputs and outputs against a scripted line, in both byte orders:
// the bytes each operation sends, the records it decodes, the three echo
// behaviours, the sensor table's invalid-entry marker, the read-back after an
// analog settings write, the packed flags, both text forms and the
// calibration floats.

#include <gtest/gtest.h>

#include "K40Fixture.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverk40/DeviceDriverK40.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/ScriptedLine.h"

namespace K40InputsOutputsTesting {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K40;
using Base::KaErrors;
using TestSupport::Bytes;
using TestSupport::Order;
using Types = EAnalogChannel_FunctionTypes;
using Bytes8 = std::vector<std::uint8_t>;

// A K40 in the parameter's byte order; the script and the record start
// empty once the driver is built.
class IoTest : public K40Test::K40Driver {
protected:
    // This accessor hides the fixture's member of the same name, so the body has to qualify it; a
    // bare `port` here would name the function itself.
    TestSupport::ScriptedPort& port() { return K40Driver::port; }
    // Meant for tests that make a single exchange. It uses EXPECT because gtest's ASSERT macros
    // need a void function; a wrong count is therefore reported and the last exchange is returned
    // all the same.
    const TestSupport::Exchange& only() {
        EXPECT_EQ(port().exchanges().size(), 1u);
        return port().last();
    }

    // A reference, not a second owner: the driver still belongs to the fixture, and the tests only
    // reach it under a shorter name.
    std::unique_ptr<DeviceDriverK40>& k40 = driver;
};

// Runs each TEST_P below once per byte order. The multi-byte fields in the scripts come from
// bytes(), so one test body serves both orders.
INSTANTIATE_TEST_SUITE_P(BothOrders, IoTest, ::testing::Values(Order::Little, Order::Big),
                         K40Test::OrderName);

// ---- analog inputs ----

TEST_P(IoTest, SensorTableEntryIsDecoded) {
    // The script has to be in place before the driver is called. The entry starts with its index
    // and then the status, the reverse of the settings records further down, where the status
    // comes first.
    port()
        .expect(0x30, {0x02})
        .reply(bytes()
                   .u8(2)
                   .u8(0)
                   .text("PT100 3-wire", 17)
                   .u8(Base::convertion_byTable)
                   .i16(-200)
                   .i16(850)
                   .raw({1, 2, 3, 4, 5, 6, 7, 8}));
    InputsAnalog_SensorParametersTable t;
    EXPECT_EQ(k40->InputsAnalog_SensorParametersTable_Get(2, t), Base::no_errors);
    // The driver asks for room for the whole entry: index and status (2), name (17), conversion
    // type (1), two 16-bit limits (4) and table (8) make 32 bytes.
    EXPECT_EQ(only().capacity, 32u);
    EXPECT_EQ(port().problems(), "");
    EXPECT_EQ(t.bIndex, 2);
    // The name has 12 characters in a 17-byte field, so the padding must not end up in the string.
    EXPECT_EQ(t.szName, "PT100 3-wire");
    EXPECT_EQ(t.conversionType, Base::convertion_byTable);
    EXPECT_EQ(t.allowed, (Corvane::KaTypes::MinMaxSHORT{-200, 850}));
    const InputsAnalog_SensorParametersTable::KaSensor_TableValues expected{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(t.table, expected);
}

TEST_P(IoTest, SensorTableEntryMarkedInvalidSetsOnlyItsIndex) {
    // Status 0xFD marks the entry invalid, yet the rest of the reply carries plausible data. If
    // the driver decoded it, the name and the limits preset below would change.
    port()
        .expect(0x30, {0x07})
        .reply(bytes().u8(7).u8(0xFD).text("GARBAGE", 17).u8(1).i16(1).i16(2).zeros(8));
    InputsAnalog_SensorParametersTable t;
    t.szName = "kept";
    t.allowed = {-5, 5};
    // Copied after the presets, so the comparison at the end covers the whole record and lets
    // nothing but the index differ.
    InputsAnalog_SensorParametersTable expected = t;
    expected.bIndex = 7;
    EXPECT_EQ(k40->InputsAnalog_SensorParametersTable_Get(7, t), Base::index_out_of_range);
    EXPECT_EQ(t, expected);
}

// Bytes 2..31 of an analog channel settings record, as the device lays them out.
Bytes AnalogChannelBody(Bytes b, std::uint8_t flags) {
    // The caller passes in the first two bytes, status and channel, so the same body serves
    // replies and the expected write request. Six single bytes, a 16-bit start value, two single
    // bytes, eight 16-bit values and the 32-bit time make 30, which completes the 32-byte record.
    return b.u8(flags)
        .u8(functionSlave_step)
        .u8(0x0A) // control + deciding
        .u8(3)    // constant set
        .u8(1)    // printable
        .u8(0)    // not recordable
        .i16(-1234)
        .u8(5) // sensor
        .u8(Base::convertion_quadratic)
        .i16(-7)
        .i16(300)
        .i16(-100)
        .i16(1200)
        .i16(-50)
        .i16(1100)
        .i16(-32768)
        .i16(32767)
        .u32(0xA1B2C3D4);
}

// The decoded counterpart of AnalogChannelBody; a value changed in one must be changed in the
// other. The status and the channel index are left to the caller because they differ from test to
// test. In the flags byte, cold is bit 0 and broken is bit 1, so 0x03 stands for both.
InputsAnalog_ChannelSettings AnalogChannel(bool cold, bool broken) {
    InputsAnalog_ChannelSettings s;
    s.bfUseColdJunctionCorrection = cold;
    s.bfUseBrokenTermocoupleTest = broken;
    s.function = functionSlave_step;
    s.functionTypes = Types::control | Types::deciding;
    s.bConstantIndex = 3;
    s.bfPrintAble = true;
    s.bfRecordAble = false;
    s.iStartValue = -1234;
    s.bSensor = 5;
    s.conversionType = Base::convertion_quadratic;
    s.iValueOffset = -7;
    s.iResistanceCom = 300;
    s.iValueAllowed_Min = -100;
    s.iValueAllowed_Max = 1200;
    s.iValueDefBounds_Min = -50;
    s.iValueDefBounds_Max = 1100;
    // The two ends of the signed 16-bit range show that the sign survives the transfer in both
    // byte orders.
    s.iValueAbsolute_Min = -32768;
    s.iValueAbsolute_Max = 32767;
    // Four different bytes, so a swapped byte order cannot give the same number.
    s.dwTimeOfChange = 0xA1B2C3D4;
    return s;
}

TEST_P(IoTest, AnalogChannelSettingsAreDecodedWithTheFlagsUnpacked) {
    // 0x02: broken-thermocouple test on, cold-junction correction off.
    port().expect(0x32, {0x01}).reply(AnalogChannelBody(bytes().u8(0).u8(1), 0x02));
    InputsAnalog_ChannelSettings s;
    // A stale error that the read must replace: the record it is compared with still has its
    // default status.
    s.errors = Base::operation_fail;
    EXPECT_EQ(k40->InputsAnalog_ChannelSettings_Get(1, s), Base::no_errors);
    EXPECT_EQ(only().capacity, 32u);
    EXPECT_EQ(port().problems(), "");
    InputsAnalog_ChannelSettings expected = AnalogChannel(false, true);
    expected.bChannelIndex = 1;
    EXPECT_EQ(s, expected);
}

TEST_P(IoTest, AnalogChannelSettingsWithAnErrorStatusAreStillDecoded) {
    // Status 0xFB must come out twice, as the return value and in the record's errors field, while
    // the other fields are filled as after a good read. Flags 0x01 turn on the cold-junction
    // correction only, the opposite of the test above.
    port().expect(0x32, {0x01}).reply(AnalogChannelBody(bytes().u8(0xFB).u8(1), 0x01));
    InputsAnalog_ChannelSettings s;
    EXPECT_EQ(k40->InputsAnalog_ChannelSettings_Get(1, s), Base::incorrect_operation);
    InputsAnalog_ChannelSettings expected = AnalogChannel(true, false);
    expected.errors = Base::incorrect_operation;
    expected.bChannelIndex = 1;
    EXPECT_EQ(s, expected);
}

TEST_P(IoTest, AnalogChannelSettingsWriteSendsTheRecordThenReadsTheChannelBack) {
    // Two exchanges are scripted because the setter, once its write has been answered, reads the
    // same channel back with command 0x32.
    port().expect(0x33).reply({0x00});
    port().expect(0x32, {0x02}).reply(AnalogChannelBody(bytes().u8(0).u8(2), 0));
    InputsAnalog_ChannelSettings s = AnalogChannel(true, true);
    s.bChannelIndex = 9;             // the channel comes from the argument
    s.errors = Base::operation_fail; // not sent: the status byte is 0
    // The read-back answers with flags 0 and channel 2, while this record has both flags on and
    // channel 9. Copying the reply into the caller's record would therefore show in the comparison
    // at the end.
    const InputsAnalog_ChannelSettings before = s;
    EXPECT_EQ(k40->InputsAnalog_ChannelSettings_Set(2, s), Base::no_errors);
    // ASSERT, not EXPECT, because the lines below index into the list and would read past its end
    // if an exchange were absent.
    ASSERT_EQ(port().exchanges().size(), 2u);
    // The recorded request holds the payload without the command byte: status 0 instead of the
    // record's error, channel 2 from the argument instead of 9, and flags 0x03 for the two
    // switches.
    EXPECT_EQ(port().exchanges()[0].request, AnalogChannelBody(bytes().u8(0).u8(2), 0x03).vec());
    // A write is answered by a single status byte.
    EXPECT_EQ(port().exchanges()[0].capacity, 1u);
    EXPECT_EQ(port().problems(), "");
    EXPECT_EQ(s, before); // the read-back is not kept
}

TEST_P(IoTest, AnalogChannelSettingsWriteResultIgnoresTheReadBack) {
    struct Case {
        std::uint8_t writeStatus;
        bool readBackAnswers;
        KaErrors expected;
    };
    // The expected result depends on the write status alone. For example, 0xFE gives
    // write_access_denied whether the read-back answers or stays silent, and 0x00 stays a success
    // although the read-back gets no reply.
    const Case cases[] = {
        {0x00, false, Base::no_errors},
        {0xFE, true, Base::write_access_denied},
        {0xFE, false, Base::write_access_denied},
        {0xFA, false, Base::try_change_locked_item},
    };
    for (const auto& c : cases) {
        // The cast to int makes the status print as a number; a std::uint8_t would be streamed as
        // a character.
        SCOPED_TRACE(testing::Message() << "write status " << int(c.writeStatus) << ", read-back "
                                        << (c.readBackAnswers ? "answers" : "silent"));
        // Clears the script and the recorded exchanges, so each case is judged on its own.
        port().reset();
        port().expect(0x33).reply({c.writeStatus});
        // The answering read-back is wrong on purpose, with error status 0xFF and channel 3 where
        // 0 was asked for. Neither may replace the result of the write. It is scripted after
        // refused writes too, since any answered write is followed by it.
        if (c.readBackAnswers)
            port().expect(0x32, {0x00}).reply(AnalogChannelBody(bytes().u8(0xFF).u8(3), 0));
        else
            port().expect(0x32, {0x00}).noReply();
        InputsAnalog_ChannelSettings s;
        EXPECT_EQ(k40->InputsAnalog_ChannelSettings_Set(0, s), c.expected);
        EXPECT_EQ(port().problems(), "");
    }
}

TEST_P(IoTest, AnalogChannelSettingsWriteWithoutAnswerIsNotReadBack) {
    // No 0x32 is scripted: without an answer to the write the setter gives up after one exchange
    // and returns write_data_fail.
    port().expect(0x33).noReply();
    InputsAnalog_ChannelSettings s;
    EXPECT_EQ(k40->InputsAnalog_ChannelSettings_Set(0, s), Base::write_data_fail);
    EXPECT_EQ(port().exchanges().size(), 1u);
    EXPECT_EQ(port().problems(), "");
}

// Bit patterns that must cross unchanged: a plain value, one whose reversed
// bytes are a signalling NaN, a signalling NaN itself, negative zero.
constexpr std::uint32_t FloatPatterns[][2] = {
    {0x3F800000, 0xC2F6E979}, // 1.0, -123.456
    {0x4120807F, 0x7FA00001},
    {0x80000000, 0x7F800000}, // -0.0, infinity
};

TEST_P(IoTest, CalibrationFloatsAreReadBitExact) {
    for (const auto& p : FloatPatterns) {
        // The hex format matches the way the patterns are written in the table above.
        SCOPED_TRACE(testing::Message() << std::hex << p[0] << " " << p[1]);
        port().reset();
        port()
            .expect(0x34, {0x03, 0x06})
            .reply(bytes().u8(0).u8(1).u8(3).u8(6).u32(p[0]).u32(p[1]).u32(86400));
        InputsAnalog_ChannelCalibration cal;
        EXPECT_EQ(k40->InputsAnalog_ChannelCalibration_Get(3, 6, cal), Base::no_errors);
        // Status, valid mark, channel and point take 4 bytes, the two floats and the time 4 each,
        // which makes 16.
        EXPECT_EQ(port().last().capacity, 16u);
        EXPECT_EQ(port().problems(), "");
        // The bits are compared, not the floats: a NaN is unequal even to itself, and -0.0 equals
        // 0.0, so a float comparison would fail on a correct NaN and miss a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cal.rOffset), p[0]);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cal.rReference), p[1]);
        EXPECT_EQ(cal.bValid, 1);
        EXPECT_EQ(cal.bChannelIndex, 3);
        EXPECT_EQ(cal.bCalibrationIndex, 6);
        EXPECT_EQ(cal.dwTimeOfChange, 86400u);
        EXPECT_EQ(cal.errors, Base::no_errors);
    }
}

TEST_P(IoTest, CalibrationFloatsAreWrittenBitExactWithChannelAndPointFromTheRecord) {
    for (const auto& p : FloatPatterns) {
        SCOPED_TRACE(testing::Message() << std::hex << p[0] << " " << p[1]);
        port().reset();
        // The whole payload is given here, status 0 included. The setter takes only the record, so
        // channel 2 and point 7 can come from nowhere else.
        port().expect(0x35, bytes().u8(0).u8(1).u8(2).u8(7).u32(p[0]).u32(p[1]).u32(0x01020304)).reply({0});
        InputsAnalog_ChannelCalibration cal;
        cal.errors = Base::incorrect_operation; // never sent
        cal.bValid = 1;
        cal.bChannelIndex = 2;
        cal.bCalibrationIndex = 7;
        // bit_cast puts the pattern into the float as it stands. A static_cast would convert the
        // integer's numeric value and yield other bits.
        cal.rOffset = std::bit_cast<float>(p[0]);
        cal.rReference = std::bit_cast<float>(p[1]);
        cal.dwTimeOfChange = 0x01020304;
        EXPECT_EQ(k40->InputsAnalog_ChannelCalibration_Set(cal), Base::no_errors);
        EXPECT_EQ(port().problems(), "");
    }
}

TEST_P(IoTest, AnalogFunctionEntryCarriesNameAndTypes) {
    // The type bits are the last of the 20 bytes. The 0xEE before them differs from 0x14, so a
    // decoder that is one byte off gives other types.
    port().expect(0x36, {0x04}).reply(bytes().u8(4).u8(0).text("Watching step", 16).u8(0xEE).u8(0x14));
    InputsAnalog_ChannelFunction f;
    EXPECT_EQ(k40->InputsAnalog_ChannelFunction_Get(4, f), Base::no_errors);
    EXPECT_EQ(only().capacity, 20u);
    EXPECT_EQ(f.szName, "Watching step");
    EXPECT_EQ(f.functionTypes, Types::watching | Types::control_step);
}

// Form A names fill their field without a terminator.
TEST_P(IoTest, BinaryInputFunctionNameMayFillItsField) {
    // The 16 characters leave no room for a zero byte, and 'Z' follows at once. A decoder that
    // searched for a terminator would take the 'Z' into the name.
    port().expect(0x3A, {0x00}).reply(bytes().u8(0).u8(0).text("0123456789ABCDEF", 16).u8('Z'));
    InputsBinary_ChannelFunction f;
    EXPECT_EQ(k40->InputsBinary_ChannelFunction_Get(0, f), Base::no_errors);
    EXPECT_EQ(only().capacity, 19u);
    EXPECT_EQ(f.szName, "0123456789ABCDEF");
}

TEST_P(IoTest, InputFunctionEntryReturnsItsStatusAndIsStillDecoded) {
    // Here the error status sits in byte 1, behind the index. The reader returns it and still
    // fills in the name and the types.
    port().expect(0x36, {0x01}).reply(bytes().u8(1).u8(0xFC).text("Reserved", 16).u8(0).u8(0x01));
    InputsAnalog_ChannelFunction f;
    EXPECT_EQ(k40->InputsAnalog_ChannelFunction_Get(1, f), Base::operation_is_not_implemented);
    EXPECT_EQ(f.szName, "Reserved");
    EXPECT_EQ(f.functionTypes, Types::measuring);
}

// ---- binary inputs ----

TEST_P(IoTest, BinaryInputReadReturnsItsStatusWithoutStoringIt) {
    port().expect(0x38, {0x03}).reply(bytes().u8(0xFB).u8(3).u8(2).u8(1).zeros(4));
    InputsBinary_ChannelSettings s;
    // Both presets must survive the read. This reader only returns the status, unlike the analog
    // one, which also stores it, and it does not take the last four bytes of the reply, which are
    // zero, as the time of change.
    s.errors = Base::operation_fail;
    s.dwTimeOfChange = 77;
    EXPECT_EQ(k40->InputsBinary_ChannelSettings_Get(3, s), Base::incorrect_operation);
    EXPECT_EQ(only().capacity, 8u);
    EXPECT_EQ(s.errors, Base::operation_fail);
    EXPECT_EQ(s.bChannelIndex, 3);
    EXPECT_EQ(s.bFunction, 2);
    EXPECT_EQ(s.bLogic, 1);
    EXPECT_EQ(s.dwTimeOfChange, 77u);
}

TEST_P(IoTest, BinaryInputWriteSendsChannelFunctionAndLogic) {
    // Status, channel, function, logic and four zero bytes. Channel 2 is the argument, not the
    // record's 7, and neither the record's error nor its time of 0xFFFFFFFF goes out.
    port().expect(0x39, {0x00, 0x02, 0x05, 0x01, 0, 0, 0, 0}).reply({0xFE});
    InputsBinary_ChannelSettings s;
    s.errors = Base::operation_fail;
    s.bChannelIndex = 7;
    s.bFunction = 5;
    s.bLogic = 1;
    s.dwTimeOfChange = 0xFFFFFFFF;
    EXPECT_EQ(k40->InputsBinary_ChannelSettings_Set(2, s), Base::write_access_denied);
    EXPECT_EQ(port().problems(), "");
}

// ---- binary outputs ----

TEST_P(IoTest, BinaryOutputSettingsAreDecoded) {
    // Eight single bytes, a signed 16-bit hysteresis, two filler bytes and the 32-bit time make
    // the 16-byte record. The fillers must be skipped, or the time would be read two bytes too
    // early.
    port()
        .expect(0x40, {0x06})
        .reply(bytes().u8(0).u8(6).u8(1).u8(4).u8(servo).u8(1).u8(2).u8(3).i16(-25).zeros(2).u32(0x00010203));
    OutputsBinary_ChannelSettings s;
    EXPECT_EQ(k40->OutputsBinary_ChannelSettings_Get(6, s), Base::no_errors);
    EXPECT_EQ(only().capacity, 16u);
    EXPECT_EQ(s.errors, Base::no_errors);
    EXPECT_EQ(s.bChannelIndex, 6);
    EXPECT_EQ(s.bControlInput, 1);
    EXPECT_EQ(s.bFunction, 4);
    EXPECT_EQ(s.programFunction, servo);
    EXPECT_EQ(s.bLogic, 1);
    EXPECT_TRUE(s.bfUseCurrentCheck); // any non-zero byte
    EXPECT_EQ(s.bServoLogic, 3);
    EXPECT_EQ(s.iHysteresis, -25);
    EXPECT_EQ(s.dwTimeOfChange, 0x00010203u);
}

TEST_P(IoTest, BinaryOutputWriteSendsTheRecord) {
    // The channel byte is 7 from the argument, not 1 from the record, and the current check goes
    // out as 1. The hysteresis -300 is 0xFED4, sent as D4 FE in little-endian order and as FE D4
    // in big-endian order.
    port()
        .expect(0x41, bytes().u8(0).u8(7).u8(2).u8(3).u8(cooler).u8(1).u8(1).u8(0).i16(-300).zeros(2).u32(5))
        .reply({0});
    OutputsBinary_ChannelSettings s;
    s.bChannelIndex = 1;
    s.bControlInput = 2;
    s.bFunction = 3;
    s.programFunction = cooler;
    s.bLogic = 1;
    s.bfUseCurrentCheck = true;
    s.bServoLogic = 0;
    s.iHysteresis = -300;
    s.dwTimeOfChange = 5;
    EXPECT_EQ(k40->OutputsBinary_ChannelSettings_Set(7, s), Base::no_errors);
    EXPECT_EQ(port().problems(), "");
}

// Form B names end at their zero byte, or at the end of the record.
TEST_P(IoTest, OutputFunctionNamesEndAtZeroOrAtTheRecordEnd) {
    // "Bands" padded to 6 bytes ends in a zero, so the "XYZ" behind it must not reach the name.
    // The second reply fills its 17 bytes without a zero, so there only the end of the record
    // stops the decoder.
    port().expect(0x42, {0x01}).reply(bytes().u8(1).u8(bands).text("Bands", 6).text("XYZ", 11));
    port().expect(0x42, {0x02}).reply(bytes().u8(2).u8(segments).text("ABCDEFGHIJKLMNOPQ", 17));
    port().expect(0x4A, {0x00}).reply(bytes().u8(0).text("Heating", 8).text("more", 9));
    port().expect(0x4A, {0x01}).reply(bytes().u8(1).text("abcdefghijklmnopq", 17));
    // The same record takes both replies, so the second name must fully replace the first.
    OutputsBinary_ChannelFunction b;
    EXPECT_EQ(k40->OutputsBinary_ChannelFunction_Get(1, b), Base::no_errors);
    EXPECT_EQ(b.programFunction, bands);
    EXPECT_EQ(b.szName, "Bands");
    EXPECT_EQ(k40->OutputsBinary_ChannelFunction_Get(2, b), Base::no_errors);
    EXPECT_EQ(b.programFunction, segments);
    EXPECT_EQ(b.szName, "ABCDEFGHIJKLMNOPQ");
    OutputsAnalog_ChannelFunction a;
    EXPECT_EQ(k40->OutputsAnalog_ChannelFunction_Get(0, a), Base::no_errors);
    EXPECT_EQ(a.szName, "Heating");
    EXPECT_EQ(k40->OutputsAnalog_ChannelFunction_Get(1, a), Base::no_errors);
    EXPECT_EQ(a.szName, "abcdefghijklmnopq");
    ASSERT_EQ(port().exchanges().size(), 4u);
    EXPECT_EQ(port().exchanges()[0].capacity, 19u);
    // The analog entry is one byte shorter than the binary one, since its name follows the index
    // directly, with no program function between them.
    EXPECT_EQ(port().exchanges()[2].capacity, 18u);
    EXPECT_EQ(port().problems(), "");
}

// ---- analog outputs ----

TEST_P(IoTest, AnalogOutputSettingsAreReadAndWritten) {
    // The three trailing 9s belong to the 8-byte record but have no field to go to. Status 0xFF is
    // both returned and stored, and the other fields are still decoded.
    port().expect(0x48, {0x01}).reply(bytes().u8(0xFF).u8(1).u8(2).u8(1).u8(3).raw({9, 9, 9}));
    OutputsAnalog_ChannelSettings s;
    EXPECT_EQ(k40->OutputsAnalog_ChannelSettings_Get(1, s), Base::data_record_corrupted);
    EXPECT_EQ(port().last().capacity, 8u);
    const OutputsAnalog_ChannelSettings read{Base::data_record_corrupted, 1, 2, 1, 3};
    EXPECT_EQ(s, read);

    // The record just read is written to another channel. Its stored error goes out as 0, its
    // channel 1 gives way to the argument 3, and the last three bytes are zeros, not the 9s that
    // were received.
    port().expect(0x49, {0x00, 0x03, 0x02, 0x01, 0x03, 0, 0, 0}).reply({0xFD});
    EXPECT_EQ(k40->OutputsAnalog_ChannelSettings_Set(3, s), Base::index_out_of_range);
    EXPECT_EQ(port().problems(), "");
}

// ---- present states ----

TEST_P(IoTest, PresentStatesUnpackTheRelayBits) {
    // The request has no payload. After the status byte comes one byte of relay bits, where 0x81
    // has bits 0 and 7 set and so switches on the first and the last relay, and then four analog
    // states taken as they are.
    port().expect(0x47, {}).reply({0x00, 0x81, 10, 20, 30, 255});
    Outputs_ActualStates s;
    EXPECT_EQ(k40->Outputs_ActualStates_Get(s), Base::no_errors);
    EXPECT_EQ(only().capacity, 6u);
    EXPECT_EQ(s.afRelaysState, (std::array<bool, 8>{true, false, false, false, false, false, false, true}));
    EXPECT_EQ(s.abAnalog_State, (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
}

TEST_P(IoTest, PresentStatesWithAnErrorStatusLeaveTheRecordAlone) {
    const std::uint8_t statuses[] = {0xFF, 0xFD, 0xFC, 0xFB};
    for (const std::uint8_t status : statuses) {
        // The data behind the status is non-zero and would turn on all the relays, so decoding it
        // would differ from the record preset below. This is unlike the settings reads, which
        // decode despite an error status.
        port().expect(0x47).reply({status, 0xFF, 1, 2, 3, 4});
        Outputs_ActualStates s;
        s.afRelaysState[3] = true;
        const Outputs_ActualStates before = s;
        // The expected value comes from the shared decoder, so the driver must translate the
        // status exactly as that decoder does.
        EXPECT_EQ(k40->Outputs_ActualStates_Get(s), Base::KaErrors_Decoder::ByteToErrorsReadSettings(status));
        EXPECT_EQ(s, before);
    }
}

// ---- counts ----

struct CountCase {
    const char* name;
    // The count methods share this signature, which lets one loop run them through a member
    // pointer.
    KaErrors (DeviceDriverK40::*count)(std::int32_t&);
    std::uint8_t command;
    // The room asked for is that of a full entry, although the count reply scripted below has only
    // two bytes.
    std::uint32_t capacity;
    bool strict; // byte 1 must carry the out-of-range status
};

// The strict rows are the two input function tables; the other three ignore byte 1.
const CountCase Counts[] = {
    {"SensorParametersTable", &DeviceDriverK40::InputsAnalog_SensorParametersTable_Count, 0x30, 32, false},
    {"InputsAnalogFunction", &DeviceDriverK40::InputsAnalog_ChannelFunction_Count, 0x36, 20, true},
    {"InputsBinaryFunction", &DeviceDriverK40::InputsBinary_ChannelFunction_Count, 0x3A, 19, true},
    {"OutputsBinaryFunction", &DeviceDriverK40::OutputsBinary_ChannelFunction_Count, 0x42, 19, false},
    {"OutputsAnalogFunction", &DeviceDriverK40::OutputsAnalog_ChannelFunction_Count, 0x4A, 18, false},
};

TEST_P(IoTest, CountsAskForIndexFFAndTakeByteZero) {
    for (const auto& c : Counts) {
        SCOPED_TRACE(c.name);
        struct Reply {
            std::uint8_t byte1;
            std::int32_t count;
            KaErrors result;
        };
        // 0xFD is the device's out-of-range answer to the index 0xFF.
        const Reply replies[] = {
            {0xFD, 6, Base::no_errors},
            {0x00, c.strict ? 0 : 6, c.strict ? Base::operation_fail : Base::no_errors},
            {0xFB, c.strict ? 0 : 6, c.strict ? Base::operation_fail : Base::no_errors},
        };
        for (const auto& r : replies) {
            port().reset();
            // Byte 0 carries the count. With 6 and 0xFD every row gives 6; with 6 and 0x00 the
            // strict rows give 0 and operation_fail, while the others still give 6.
            port().expect(c.command, {0xFF}).reply({6, r.byte1});
            // Starts at -1 so that the 0 of a strict failure is seen to be written, not left over.
            std::int32_t n = -1;
            // std::unique_ptr has no ->* operator, so the raw pointer is needed for the member
            // call.
            EXPECT_EQ((k40.get()->*c.count)(n), r.result) << "byte 1 = " << int(r.byte1);
            EXPECT_EQ(n, r.count) << "byte 1 = " << int(r.byte1);
            EXPECT_EQ(port().last().capacity, c.capacity);
            EXPECT_EQ(port().problems(), "");
        }
        port().reset();
        port().expect(c.command, {0xFF}).noReply();
        // Without an answer the caller's count must stay as it was, unlike the strict failure
        // above, which sets it to 0.
        std::int32_t n = 42;
        EXPECT_EQ((k40.get()->*c.count)(n), Base::read_data_fail);
        EXPECT_EQ(n, 42);
    }
}

// ---- the echo behaviours ----

// How one reading treats the index its reply echoes. The reply is the
// record's size of 0x41 bytes (a no-error status wherever there is one)
// with the echo at its offset; `decoded` tells whether the record took it.
struct EchoCase {
    const char* name;
    std::uint8_t command;
    std::size_t size;
    // Offset 0 in the table entries, 1 in the settings records, whose first byte is the status.
    std::size_t echoAt;
    bool checked;           // a different echo gives index_out_of_range
    bool decodedOnMismatch; // and the reply is decoded all the same
    // Hides the record type: the callable makes its own record, reads into it and reports through
    // `decoded` whether the reply reached it.
    std::function<KaErrors(DeviceDriverK40&, std::int32_t index, bool& decoded)> read;
};

// Adapts one getter to EchoCase::read. R has to be named by the caller, since it cannot be deduced
// from a lambda passed as std::function. Both callables are captured by value because the returned
// lambda outlives this call.
template <class R, class F> auto Reading(F call, std::function<bool(const R&)> changed) {
    return [call, changed](DeviceDriverK40& d, std::int32_t index, bool& decoded) {
        // A fresh record for each read, so a field filled by an earlier reply cannot pass for a
        // decoded one.
        R r{};
        const KaErrors e = call(d, index, r);
        decoded = changed(r);
        return e;
    };
}

const std::vector<EchoCase>& EchoCases() {
    using D = DeviceDriverK40;
    static const std::vector<EchoCase> cases = {
        {"InputsAnalog_ChannelSettings", 0x32, 32, 1, true, true,
         Reading<InputsAnalog_ChannelSettings>(
             [](D& d, std::int32_t i, auto& r) { return d.InputsAnalog_ChannelSettings_Get(i, r); },
             [](const auto& r) { return r.bSensor == 0x41; })},
        {"OutputsBinary_ChannelSettings", 0x40, 16, 1, true, true,
         Reading<OutputsBinary_ChannelSettings>(
             [](D& d, std::int32_t i, auto& r) { return d.OutputsBinary_ChannelSettings_Get(i, r); },
             [](const auto& r) { return r.bServoLogic == 0x41; })},
        {"InputsAnalog_ChannelFunction", 0x36, 20, 0, true, false,
         Reading<InputsAnalog_ChannelFunction>(
             [](D& d, std::int32_t i, auto& r) { return d.InputsAnalog_ChannelFunction_Get(i, r); },
             [](const auto& r) { return !r.szName.empty(); })},
        {"InputsBinary_ChannelFunction", 0x3A, 19, 0, true, false,
         Reading<InputsBinary_ChannelFunction>(
             [](D& d, std::int32_t i, auto& r) { return d.InputsBinary_ChannelFunction_Get(i, r); },
             [](const auto& r) { return !r.szName.empty(); })},
        {"OutputsBinary_ChannelFunction", 0x42, 19, 0, true, false,
         Reading<OutputsBinary_ChannelFunction>(
             [](D& d, std::int32_t i, auto& r) { return d.OutputsBinary_ChannelFunction_Get(i, r); },
             [](const auto& r) { return !r.szName.empty(); })},
        {"OutputsAnalog_ChannelFunction", 0x4A, 18, 0, true, false,
         Reading<OutputsAnalog_ChannelFunction>(
             [](D& d, std::int32_t i, auto& r) { return d.OutputsAnalog_ChannelFunction_Get(i, r); },
             [](const auto& r) { return !r.szName.empty(); })},
        {"InputsBinary_ChannelSettings", 0x38, 8, 1, true, true,
         Reading<InputsBinary_ChannelSettings>(
             [](D& d, std::int32_t i, auto& r) { return d.InputsBinary_ChannelSettings_Get(i, r); },
             [](const auto& r) { return r.bLogic == 0x41; })},
        {"OutputsAnalog_ChannelSettings", 0x48, 8, 1, true, true,
         Reading<OutputsAnalog_ChannelSettings>(
             [](D& d, std::int32_t i, auto& r) { return d.OutputsAnalog_ChannelSettings_Get(i, r); },
             [](const auto& r) { return r.bControlInput == 0x41; })},
        {"InputsAnalog_SensorParametersTable", 0x30, 32, 0, true, false,
         Reading<InputsAnalog_SensorParametersTable>(
             [](D& d, std::int32_t i, auto& r) { return d.InputsAnalog_SensorParametersTable_Get(i, r); },
             [](const auto& r) { return r.table.bFlotingPoint == 0x41; })},
    };
    return cases;
}

TEST_P(IoTest, EchoBehaviours) {
    struct Exchange {
        std::int32_t index; // the argument
        std::uint8_t sent;  // its low byte on the wire
        std::uint8_t echo;  // what the reply says
    };
    const Exchange exchanges[] = {
        {2, 2, 2},     // the echo matches
        {2, 2, 3},     // another index comes back
        {0x102, 2, 2}, // compared with the byte sent, not the argument
        {-1, 0xFF, 0xFF},
    };
    for (const auto& c : EchoCases()) {
        for (const auto& x : exchanges) {
            SCOPED_TRACE(testing::Message() << c.name << ", index " << x.index << ", echo " << int(x.echo));
            port().reset();
            std::vector<std::uint8_t> reply(c.size, 0x41);
            reply[c.echoAt] = x.echo;
            // The request must carry only the low byte of the index: 0x102 goes out as 2, and -1
            // as 0xFF.
            port().expect(c.command, {x.sent}).reply(reply);
            bool decoded = false;
            const KaErrors result = c.read(*k40, x.index, decoded);
            // Compares byte with byte. For index 0x102 with echo 2 this is no mismatch, although
            // the argument itself differs from the echo.
            const bool mismatch = x.echo != x.sent;
            EXPECT_EQ(result, mismatch && c.checked ? Base::index_out_of_range : Base::no_errors);
            // With 2 sent and 3 echoed, an analog input settings read returns index_out_of_range
            // with the record filled, a function name read returns the same with the record
            // untouched, and a binary input settings read returns no_errors with the record
            // filled.
            EXPECT_EQ(decoded, !mismatch || c.decodedOnMismatch);
            EXPECT_EQ(port().problems(), "");
        }
    }
}

// The calibration reply repeats channel and point: another pair is another
// point's answer, and nothing of it is taken.
TEST_P(IoTest, CalibrationEchoIsCompared) {
    port().expect(0x34, {0x03, 0x04}).reply(bytes().u8(0).u8(1).u8(3).u8(4).f32(1.5f).f32(2.5f).u32(0));
    InputsAnalog_ChannelCalibration cal;
    EXPECT_EQ(k40->InputsAnalog_ChannelCalibration_Get(3, 4, cal), Base::no_errors);
    EXPECT_EQ(cal.bChannelIndex, 3);
    EXPECT_EQ(cal.bCalibrationIndex, 4);
    EXPECT_EQ(cal.rOffset, 1.5f);
    for (const std::vector<std::uint8_t>& asked :
         {std::vector<std::uint8_t>{1, 4}, std::vector<std::uint8_t>{3, 2}}) {
        port().expect(0x34, asked).reply(bytes().u8(0).u8(1).u8(3).u8(4).f32(9.0f).f32(9.0f).u32(0));
        InputsAnalog_ChannelCalibration kept = cal;
        EXPECT_EQ(k40->InputsAnalog_ChannelCalibration_Get(asked[0], asked[1], kept),
                  Base::index_out_of_range);
        EXPECT_EQ(kept, cal);
    }
}

TEST_P(IoTest, AnalogChannelFromAnotherChannelIsDecodedWithItsNumber) {
    // The reply's own status is 0, so the error comes only from channel 3 being echoed where 2 was
    // sent. The reader stores that error in the record too, next to the number that came back.
    port().expect(0x32, {0x02}).reply(AnalogChannelBody(bytes().u8(0).u8(3), 0x03));
    InputsAnalog_ChannelSettings s;
    EXPECT_EQ(k40->InputsAnalog_ChannelSettings_Get(2, s), Base::index_out_of_range);
    InputsAnalog_ChannelSettings expected = AnalogChannel(true, true);
    expected.errors = Base::index_out_of_range;
    expected.bChannelIndex = 3;
    EXPECT_EQ(s, expected);
}

// ---- failed exchanges ----

TEST_P(IoTest, ReadsWithoutAnswerLeaveTheirRecordsAlone) {
    for (const auto& c : EchoCases()) {
        SCOPED_TRACE(c.name);
        port().reset();
        port().expect(c.command).noReply();
        // Starts as true, so the false expected below must have been set by the read.
        bool decoded = true;
        EXPECT_EQ(c.read(*k40, 0, decoded), Base::read_data_fail);
        EXPECT_FALSE(decoded);
    }
    // These two readings are not in EchoCases: the calibration is addressed by two indices, and
    // the present states have none.
    port().reset();
    port().expect(0x34).noReply();
    port().expect(0x47).noReply();
    InputsAnalog_ChannelCalibration cal;
    // A failed exchange is only returned. The record keeps its earlier error instead of taking
    // read_data_fail.
    cal.errors = Base::operation_fail;
    EXPECT_EQ(k40->InputsAnalog_ChannelCalibration_Get(0, 0, cal), Base::read_data_fail);
    EXPECT_EQ(cal.errors, Base::operation_fail);
    Outputs_ActualStates states;
    states.afRelaysState[0] = true;
    EXPECT_EQ(k40->Outputs_ActualStates_Get(states), Base::read_data_fail);
    EXPECT_TRUE(states.afRelaysState[0]);
    EXPECT_EQ(port().problems(), "");
}

TEST_P(IoTest, WritesWithoutAnswerFail) {
    // The analog input settings write, 0x33, has its own test above because of its read-back. The
    // scripted order must match the order of the calls below.
    const std::uint8_t commands[] = {0x35, 0x39, 0x41, 0x49};
    for (const auto command : commands)
        port().expect(command).noReply();
    InputsAnalog_ChannelCalibration cal;
    InputsBinary_ChannelSettings bin;
    OutputsBinary_ChannelSettings relay;
    OutputsAnalog_ChannelSettings analog;
    EXPECT_EQ(k40->InputsAnalog_ChannelCalibration_Set(cal), Base::write_data_fail);
    EXPECT_EQ(k40->InputsBinary_ChannelSettings_Set(0, bin), Base::write_data_fail);
    EXPECT_EQ(k40->OutputsBinary_ChannelSettings_Set(0, relay), Base::write_data_fail);
    EXPECT_EQ(k40->OutputsAnalog_ChannelSettings_Set(0, analog), Base::write_data_fail);
    EXPECT_EQ(port().problems(), "");
}

// ---- the records' own operations ----

TEST(InputsAnalogChannelSettings, FindFirstMasterLooksForTheDecidingBit) {
    // Builds one channel per number; the cast allows combinations of bits that have no enumerator
    // of their own.
    auto channels = [](std::initializer_list<std::int32_t> types) {
        std::vector<InputsAnalog_ChannelSettings> v;
        for (const auto t : types) {
            InputsAnalog_ChannelSettings s;
            s.functionTypes = static_cast<Types>(t);
            v.push_back(s);
        }
        return v;
    };
    // The deciding bit is 8. Of 2, 9 and 8, the first to contain it is 9 (8 + 1), so the index is
    // 1; in the next list only 0x18 (0x10 + 8) does, at index 3.
    EXPECT_EQ(InputsAnalog_ChannelSettings::FindFirstMaster(channels({2, 9, 8})), 1);
    EXPECT_EQ(InputsAnalog_ChannelSettings::FindFirstMaster(channels({1, 2, 4, 0x18})), 3);
    // Index 0 is also the result when no channel has the bit or the list is empty, so a caller
    // cannot tell these cases from a master at channel 0.
    EXPECT_EQ(InputsAnalog_ChannelSettings::FindFirstMaster(channels({1, 2, 4})), 0);
    EXPECT_EQ(InputsAnalog_ChannelSettings::FindFirstMaster({}), 0);
}

TEST(InputsAnalogChannelSettings, HaveFunctionTestsSharedBits) {
    InputsAnalog_ChannelSettings watching;
    watching.functionTypes = Types::watching;
    InputsAnalog_ChannelSettings measuring;
    measuring.functionTypes = Types::measuring;
    // One shared bit is enough; the two values need not be equal.
    EXPECT_TRUE(watching.HaveFunction(Types::can_be_programmed));
    EXPECT_FALSE(measuring.HaveFunction(Types::can_be_programmed));
    EXPECT_FALSE(watching.HaveFunction(Types::free));
    InputsAnalog_ChannelSettings all;
    // Even with the low eight bits all set there is nothing in common with `free`, so asking for
    // it gives false here too.
    all.functionTypes = static_cast<Types>(0xFF);
    EXPECT_FALSE(all.HaveFunction(Types::free));
}

} // namespace K40InputsOutputsTesting
