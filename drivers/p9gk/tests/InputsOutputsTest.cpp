// Inputs and outputs: the layouts in both byte orders, the echo rules of each
// kind of reply, the three kinds of count, the two kinds of text, and the
// calibration floats carried bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "P9GKFixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;
using namespace TestSupport;
using P9GKTest::ByteVector;

namespace {

// Floats are compared by pattern because == will not do: a NaN is unequal even to itself, and
// minus zero equals plus zero although their bits differ.
std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// Patterns a float must survive unchanged: a signalling NaN, a value whose
// byte-swapped pattern is a signalling NaN (0xFF802041), a negative quiet
// NaN, the smallest subnormal, minus zero, and a plain value.
constexpr std::uint32_t FloatPatterns[] = {0x7F800001, 0x412080FF, 0xFFC00001,
                                           0x00000001, 0x80000000, 0x42C90000};

// The shared check below runs one sequence of reads and writes against three kinds of channel,
// since their records differ only in type and commands.
class P9GKInputsOutputs : public P9GKTest::P9GKDriver {
protected:
    // The four bytes every binary input, relay and analog output shares:
    // status, channel, function, logic.
    template <class S>
    void FunctionLogic(const char* kind, std::uint8_t read, std::uint8_t write,
                       KaErrors (DeviceDriverP9GK::*get)(std::int32_t, S&),
                       KaErrors (DeviceDriverP9GK::*set)(std::int32_t, S&)) {
        // The same lines run for three kinds, so the trace is what tells which of them failed.
        SCOPED_TRACE(kind);
        DeviceDriverP9GK& d = *driver;
        S s;
        port.expect(read, {3}).reply({0x00, 3, 0xC9, 1});
        // The function code 0xC9 and the logic 1 must come through as raw bytes; the driver does
        // not check them against a list.
        EXPECT_EQ((d.*get)(3, s), no_errors);
        EXPECT_EQ(port.last().capacity, 4u);
        EXPECT_EQ(s, (S{no_errors, 3, 0xC9, 1}));

        // Another channel echoed: index_out_of_range, the fields copied.
        port.expect(read, {2}).reply({0x00, 1, 7, 0});
        // Only the low byte of the index travels: 0x102 is sent as 2. The reply names channel 1,
        // and 1 against 2 is the mismatch.
        EXPECT_EQ((d.*get)(0x102, s), index_out_of_range);
        EXPECT_EQ(s, (S{index_out_of_range, 1, 7, 0}));
        // Here the echo matches, so the result is the device's own status: 0xFB decodes to
        // incorrect_operation, and function and logic are still copied.
        port.expect(read, {0}).reply({0xFB, 0, 7, 0});
        EXPECT_EQ((d.*get)(0, s), incorrect_operation);
        EXPECT_EQ(s, (S{incorrect_operation, 0, 7, 0}));

        // The index at 1 (not the record's channel), function at 2, logic at
        // 3, the status 0; the record stays as it was.
        s = S{operation_fail, 9, 0xC9, 1};
        // The copy carries an error and channel 9, neither of which may be sent or changed by the
        // write.
        const S before = s;
        port.expect(write, {0, 2, 0xC9, 1}).reply({0x00});
        EXPECT_EQ((d.*set)(2, s), no_errors);
        EXPECT_EQ(port.last().capacity, 1u);
        EXPECT_EQ(s, before);
        port.expect(write, {0, 0, 0xC9, 1}).reply({0xFE});
        // 0x100 has the low byte 0, so channel 0 is written, and the status byte of the reply
        // becomes the result.
        EXPECT_EQ((d.*set)(0x100, s), write_access_denied);
    }
};
P9GK_BOTH_ORDERS(P9GKInputsOutputs);

// ---- the sensor table ----

TEST_P(P9GKInputsOutputs, SensorTableEntriesAndTheirMissingMark) {
    // The count is asked for with 0xFF in the place of an index. Byte 0 of the answer is the
    // count, and the 0xFD behind it does not make the call fail.
    port.expect(0x30, {0xFF}).reply({4, 0xFD});
    std::int32_t n = 0;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Count(n), no_errors);
    EXPECT_EQ(n, 4);
    // The room for a whole entry, though a count needs far less: index, mark, six characters,
    // conversion, two bounds of two bytes and eight more bytes make 21.
    EXPECT_EQ(port.last().capacity, 21u);

    port.expect(0x30, {2}).reply(
        bytes().u8(2).u8(0).text("Pt100", 6).u8(4).i16(-2000).i16(8500).raw({1, 2, 3, 4, 5, 6, 7, 8}));
    // The name starts at byte 2, the conversion is at 8, the bounds are at 9 and 11 and the last
    // eight bytes begin at 13. The bounds lie at odd offsets, so they cannot be assumed to be
    // aligned.
    InputsAnalog_SensorParametersTable t;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(2, t), no_errors);
    EXPECT_EQ(t, (InputsAnalog_SensorParametersTable{
                     2, "Pt100", convertion_byTable, {-2000, 8500}, {1, 2, 3, 4, 5, 6, 7, 8}}));

    // A name of all six characters.
    port.expect(0x30, {7}).reply(bytes().u8(7).u8(0).text("NiCr-K", 6).u8(1).i16(-1).i16(0x7FFF).zeros(8));
    // "NiCr-K" fills its field and leaves no room for a closing zero, so the decoder must stop at
    // six characters; otherwise the conversion byte would run into the name.
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(7, t), no_errors);
    EXPECT_EQ(t, (InputsAnalog_SensorParametersTable{7, "NiCr-K", convertion_linear, {-1, 0x7FFF}, {}}));

    // Another entry echoed: nothing of it taken.
    port.expect(0x30, {3}).reply(bytes().u8(7).u8(0).text("Pt500", 6).u8(1).i16(-1).i16(1).zeros(8));
    // Starts as a copy of the entry read before, so any field taken from the wrong reply would
    // show.
    InputsAnalog_SensorParametersTable kept = t;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(3, kept), index_out_of_range);
    EXPECT_EQ(kept, t);

    // 0xFD at byte 1: only the index is taken.
    port.expect(0x30, {9}).reply(bytes().u8(9).u8(0xFD).text("junk", 6).u8(1).i16(1).i16(2).zeros(8));
    InputsAnalog_SensorParametersTable missing = t;
    // The echo is right this time (9 for 9), so the index is accepted, but the mark says that no
    // such entry exists. "junk" and the bounds behind it must not reach the record.
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(9, missing), index_out_of_range);
    InputsAnalog_SensorParametersTable expected = t;
    expected.bIndex = 9;
    EXPECT_EQ(missing, expected);
}

// ---- the analog input ----

TEST_P(P9GKInputsOutputs, AnalogInputSettingsCarryTheConversionAtThree) {
    // Built once in the byte order under test and used for both the replies and the expected
    // writes, which ties the two layouts to each other.
    const ByteVector fields = bytes().i16(-15).i16(200).i16(-500).i16(1500).i16(-100).i16(1200);
    // Only status and channel vary between the replies. Four single bytes and six values of two
    // bytes give the 16 bytes of the record.
    auto reply = [&](std::uint8_t status, std::uint8_t channel) {
        return bytes().u8(status).u8(channel).u8(3).u8(convertion_quadratic).raw(fields).vec();
    };
    port.expect(0x32, {0}).reply(reply(0x00, 0));
    InputsAnalog_ChannelSettings s;
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, s), no_errors);
    EXPECT_EQ(port.last().capacity, 16u);
    const InputsAnalog_ChannelSettings read{no_errors, 0,    3,   convertion_quadratic, -15, 200, -500,
                                            1500,      -100, 1200};
    EXPECT_EQ(s, read);

    // Another channel echoed: index_out_of_range, every field copied all the
    // same; the index travels as its low byte.
    port.expect(0x32, {0}).reply(reply(0x00, 1));
    // 0x100 is sent as 0 and channel 1 comes back. Unlike an entry of the sensor table, a wrong
    // echo here still fills the record, so a caller must look at the result before using the
    // fields.
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(0x100, s), index_out_of_range);
    InputsAnalog_ChannelSettings echoed = read;
    echoed.errors = index_out_of_range;
    echoed.bChannelIndex = 1;
    EXPECT_EQ(s, echoed);

    // A device status is decoded, the fields copied.
    port.expect(0x32, {0}).reply(reply(0xFB, 0));
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, s), incorrect_operation);
    // The last field of the reply, bytes 14 and 15: its value shows that decoding went on to the
    // end in spite of the status.
    EXPECT_EQ(s.iValueDefBounds_Max, 1200);

    // The write sends the index argument as the channel, not the record's,
    // and 0 at the status; the record stays as it was.
    const InputsAnalog_ChannelSettings before = s;
    // The record still holds incorrect_operation from the read above, yet the status byte sent is
    // 0.
    port.expect(0x33, bytes().u8(0).u8(0).u8(3).u8(convertion_quadratic).raw(fields)).reply({0x00});
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(0, s), no_errors);
    EXPECT_EQ(s, before);
    // 0x105 goes out as channel 5 while the record says 0, which shows that the argument decides.
    port.expect(0x33, bytes().u8(0).u8(5).u8(3).u8(convertion_quadratic).raw(fields)).reply({0xFB});
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(0x105, s), incorrect_operation);
}

TEST_P(P9GKInputsOutputs, AnalogInputCalibrationChecksItsEchoAndSendsItsOwnIndexes) {
    // Channel and point are both sent, and both are echoed at bytes 2 and 3. Byte 1, where the
    // channel stands in the other analog input record, is the valid flag here. The floats follow
    // at 4 and 8.
    port.expect(0x34, {7, 6}).reply(bytes().u8(0x00).u8(1).u8(7).u8(6).f32(-0.25f).f32(100.5f).zeros(4));
    InputsAnalog_ChannelCalibration c;
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Get(7, 6, c), no_errors);
    EXPECT_EQ(port.last().capacity, 16u);
    // The record keeps channel and point ahead of the flag, an order unlike that on the wire, so a
    // plain copy of the bytes would mix them up.
    EXPECT_EQ(c, (InputsAnalog_ChannelCalibration{no_errors, 7, 6, 1, -0.25f, 100.5f}));
    EXPECT_EQ(InputsAnalog_ChannelCalibration::CalibrationIndex_Max, 2);

    // Another point echoed: nothing taken.
    port.expect(0x34, {0, 5}).reply(bytes().u8(0x00).u8(1).u8(7).u8(6).f32(3.0f).f32(4.0f).zeros(4));
    // Channel 0, point 5 is asked for and channel 7, point 6 answers. The reply is refused as a
    // whole, because its floats belong to another point.
    InputsAnalog_ChannelCalibration kept = c;
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, 5, kept), index_out_of_range);
    EXPECT_EQ(kept, c);

    // Channel, point and the valid flag come from the record.
    c.bChannelIndex = 0;
    // This write has no index argument: changing the record is the only way to choose another
    // channel or point. The expected request below therefore carries 0 and 2 where the read had 7
    // and 6.
    c.bCalibrationIndex = 2;
    c.errors = operation_fail; // never sent
    port.expect(0x35, bytes().u8(0).u8(1).u8(0).u8(2).f32(-0.25f).f32(100.5f).zeros(4)).reply({0x00});
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Set(c), no_errors);
    port.expect(0x35).reply({0xFE});
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Set(c), write_access_denied);
}

TEST_P(P9GKInputsOutputs, CalibrationFloatsTravelBitForBit) {
    for (const std::uint32_t offset : FloatPatterns) {
        // The complement differs from the offset in every bit, so two floats exchanged by mistake
        // cannot pass. For 0x7F800001 it is 0x807FFFFE.
        const std::uint32_t reference = ~offset;
        SCOPED_TRACE(Hex(bytes().u32(offset).vec()));
        // The patterns are put in as integers, so the test itself never passes them through a
        // float on the way to the reply.
        port.expect(0x34, {0, 1}).reply(bytes().u8(0).u8(1).u8(0).u8(1).u32(offset).u32(reference).zeros(4));
        InputsAnalog_ChannelCalibration in;
        ASSERT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, 1, in), no_errors);
        EXPECT_EQ(Bits(in.rOffset), offset);
        EXPECT_EQ(Bits(in.rReference), reference);
        // The record just read is written back, and the request must hold the same patterns. A NaN
        // changed on either way would make the bytes differ.
        port.expect(0x35, bytes().u8(0).u8(1).u8(0).u8(1).u32(offset).u32(reference).zeros(4)).reply({0});
        EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Set(in), no_errors);

        // The output record has a single float, at byte 4, followed by an offset of two bytes. The
        // constant -7 beside it shows that the float does not spill into its neighbour.
        port.expect(0x4C, {0}).reply(bytes().u8(0).u8(0).zeros(2).u32(offset).i16(-7).zeros(6));
        OutputsAnalog_ChannelCalibration out;
        ASSERT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, out), no_errors);
        EXPECT_EQ(Bits(out.rReference), offset);
        port.expect(0x4D, bytes().u8(0).u8(0).zeros(2).u32(offset).i16(-7).zeros(6)).reply({0});
        EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Set(0, out), no_errors);
    }
}

// A reply shorter than its record: the missing bytes read as zero, never as
// what the previous reply left.
TEST_P(P9GKInputsOutputs, AShortReplyDecodesTheMissingBytesAsZero) {
    // A full reply comes first, so that there are non-zero floats which a stale buffer or an
    // untouched record could bring back.
    port.expect(0x34, {0, 1}).reply(bytes().u8(0).u8(1).u8(0).u8(1).f32(1.5f).f32(2.5f).zeros(4));
    InputsAnalog_ChannelCalibration c;
    ASSERT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, 1, c), no_errors);
    // Four bytes hold status, flag, channel and point. The echo can be checked, so the read
    // succeeds, and both floats become 0.
    port.expect(0x34, {0, 1}).reply({0x00, 1, 0, 1});
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, 1, c), no_errors);
    EXPECT_EQ(c, (InputsAnalog_ChannelCalibration{no_errors, 0, 1, 1, 0.0f, 0.0f}));

    port.expect(0x30, {1}).reply(
        bytes().u8(1).u8(0).text("Pt100", 6).u8(4).i16(-1).i16(1).raw({1, 2, 3, 4, 5, 6, 7, 8}));
    InputsAnalog_SensorParametersTable t;
    ASSERT_EQ(driver->InputsAnalog_SensorParametersTable_Get(1, t), no_errors);
    // Nine bytes end right after the conversion. Both bounds and the eight bytes behind them are
    // missing and must read as zero instead of the values of the Pt100 entry.
    port.expect(0x30, {1}).reply(bytes().u8(1).u8(0).text("Ni", 6).u8(1));
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(1, t), no_errors);
    EXPECT_EQ(t, (InputsAnalog_SensorParametersTable{1, "Ni", convertion_linear, {0, 0}, {}}));
}

// ---- the analog output's calibration ----

TEST_P(P9GKInputsOutputs, AnalogOutputCalibrationHasTheReferenceAtFourAndTheOffsetAtEight) {
    // 0xEE in the two bytes after the channel must leave no trace: they are not used, and no field
    // of the record shows them.
    port.expect(0x4C, {0}).reply(bytes().u8(0x00).u8(0).u8(0xEE).u8(0xEE).f32(20.0f).i16(-300).zeros(6));
    OutputsAnalog_ChannelCalibration c;
    EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, c), no_errors);
    // The record lists the offset before the reference, while the wire has the reference first.
    EXPECT_EQ(c, (OutputsAnalog_ChannelCalibration{no_errors, 0, -300, 20.0f}));

    // Status and echo are both wrong here: 0xFD, and channel 1 where 0 was asked for. The fields
    // are taken all the same, so the record now names channel 1, which the write below relies on.
    port.expect(0x4C, {0}).reply(bytes().u8(0xFD).u8(1).zeros(2).f32(4.0f).i16(12).zeros(6));
    EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, c), index_out_of_range);
    EXPECT_EQ(c, (OutputsAnalog_ChannelCalibration{index_out_of_range, 1, 12, 4.0f}));

    // The index argument in the channel's place, the not-used bytes 0.
    c.rReference = 19.5f;
    port.expect(0x4D, bytes().u8(0).u8(0).zeros(2).f32(19.5f).i16(12).zeros(6)).reply({0x00});
    EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Set(0, c), no_errors);
    // The write sent 0 for the channel but left the record's own 1 as it was.
    EXPECT_EQ(c.bChannelIndex, 1);
}

// ---- binary input, relays, analog output: channel, function, logic ----

TEST_P(P9GKInputsOutputs, FunctionAndLogicSettingsOfEachKindOfChannel) {
    // Each kind brings its record type, its two methods and a pair of commands, the write being
    // one above the read.
    FunctionLogic<InputsBinary_ChannelSettings>("binary input", 0x38, 0x39,
                                                &DeviceDriverP9GK::InputsBinary_ChannelSettings_Get,
                                                &DeviceDriverP9GK::InputsBinary_ChannelSettings_Set);
    FunctionLogic<OutputsBinary_ChannelSettings>("relay", 0x40, 0x41,
                                                 &DeviceDriverP9GK::OutputsBinary_ChannelSettings_Get,
                                                 &DeviceDriverP9GK::OutputsBinary_ChannelSettings_Set);
    FunctionLogic<OutputsAnalog_ChannelSettings>("analog output", 0x48, 0x49,
                                                 &DeviceDriverP9GK::OutputsAnalog_ChannelSettings_Get,
                                                 &DeviceDriverP9GK::OutputsAnalog_ChannelSettings_Set);
}

// ---- function lists ----

TEST_P(P9GKInputsOutputs, TheBinaryInputFunctionCountWantsTheOutOfRangeAnswer) {
    struct Case {
        ByteVector reply;
        KaErrors result;
        std::int32_t count;
    };
    // Asking for entry 0xFF is expected to be refused, so 0xFD is the good answer and its byte 0
    // the count. Any other result byte gives operation_fail and a count of 0, even 0x00. A reply
    // of one byte is treated as a failed read, and the count is not touched.
    const Case cases[] = {
        {{2, 0xFD, 'x'}, no_errors, 2},
        {{2, 0x00}, operation_fail, 0},
        {{5, 0xFE}, operation_fail, 0},
        {{5}, read_data_fail, 42}, // a reply without its result byte is no count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.reply));
        port.expect(0x3A, {0xFF}).reply(c.reply);
        // Neither 0 nor one of the counts replied, so a count set to 0 can be told from one left
        // alone.
        std::int32_t n = 42;
        EXPECT_EQ(driver->InputsBinary_ChannelFunction_Count(n), c.result);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(port.last().capacity, 8u);
    }
}

TEST_P(P9GKInputsOutputs, ABinaryInputFunctionGivesItsOwnResult) {
    InputsBinary_ChannelFunction f;
    port.expect(0x3A, {1}).reply(bytes().u8(1).u8(0x00).text("Start", 5).u8('!'));
    EXPECT_EQ(driver->InputsBinary_ChannelFunction_Get(1, f), no_errors);
    EXPECT_EQ(f.szName, "Start"); // a fixed text of five, byte 7 not part of it

    port.expect(0x3A, {0}).reply(bytes().u8(0).u8(0xFE).text("Stop", 5).u8(0));
    // The result byte is passed on as the status and the name is copied with it, so a refused
    // entry still replaces "Start".
    EXPECT_EQ(driver->InputsBinary_ChannelFunction_Get(0, f), write_access_denied);
    EXPECT_EQ(f.szName, "Stop");

    // Another entry echoed: index_out_of_range whatever the result byte, the record left.
    port.expect(0x3A, {2}).reply(bytes().u8(3).u8(0x00).text("Other", 5).u8(0));
    // The echo goes before the result byte: 0x00 would mean success, but entry 3 is not the entry
    // 2 asked for.
    EXPECT_EQ(driver->InputsBinary_ChannelFunction_Get(2, f), index_out_of_range);
    EXPECT_EQ(f.szName, "Stop");
}

TEST_P(P9GKInputsOutputs, OutputFunctionCountsAreByteZero) {
    // Both values are written as std::uint8_t because the elements of the list must have one type,
    // the one the loop variable and the script take.
    for (const std::uint8_t command : {std::uint8_t{0x42}, std::uint8_t{0x4A}}) {
        SCOPED_TRACE(static_cast<int>(command));
        // The second byte is 0x00, which the binary input's count would turn into operation_fail.
        // The output lists have no result byte there, so the count is taken without a check.
        port.expect(command, {0xFF}).reply({3, 0x00, 0x00});
        std::int32_t n = -1;
        EXPECT_EQ(command == 0x42 ? driver->OutputsBinary_ChannelFunction_Count(n)
                                  : driver->OutputsAnalog_ChannelFunction_Count(n),
                  no_errors);
        EXPECT_EQ(n, 3);
        // The relay's entry has a function code between index and name, hence 8 bytes; the analog
        // output's has none and takes 7.
        EXPECT_EQ(port.last().capacity, command == 0x42 ? 8u : 7u);
    }
}

TEST_P(P9GKInputsOutputs, OutputFunctionNamesEndAtAZeroOrAtTheEndOfTheRecord) {
    struct Case {
        ByteVector name; // the six bytes after the index (and the relay's function code)
        std::string expected;
    };
    // The name ends at the first zero, so "A" drops the B and C behind it, or after six
    // characters, as "4-20mA" does without any zero. A byte above 0x7F grows when converted: 0xE9
    // becomes C3 A9, and three characters give four bytes.
    const Case cases[] = {
        {{'0', '-', '1', '0', 'V', 0}, "0-10V"},   {{'4', '-', '2', '0', 'm', 'A'}, "4-20mA"},
        {{'A', 0, 'B', 'C', 0, 0}, "A"},           {{0, 'x', 'x', 'x', 'x', 'x'}, ""},
        {{'T', 0xE9, 'p', 0, 0, 0}, "T\xC3\xA9p"}, // 8-bit device text, UTF-8 on the host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        port.expect(0x4A, {1}).reply(bytes().u8(1).raw(c.name));
        OutputsAnalog_ChannelFunction analog;
        EXPECT_EQ(driver->OutputsAnalog_ChannelFunction_Get(1, analog), no_errors);
        EXPECT_EQ(analog.szName, c.expected);

        // Byte 1 is the relay's function code and not a status: 0x37 lands in the record and the
        // result is still no_errors.
        port.expect(0x42, {2}).reply(bytes().u8(2).u8(0x37).raw(c.name));
        OutputsBinary_ChannelFunction relay;
        EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Get(2, relay), no_errors);
        EXPECT_EQ(relay,
                  (OutputsBinary_ChannelFunction{static_cast<ERelayProgramFunctions>(0x37), c.expected}));
    }
}

TEST_P(P9GKInputsOutputs, AnOutputFunctionEchoingAnotherIndexLeavesTheRecord) {
    // P9GK::none is written out because Corvane::Controlers has a `none` too, and both namespaces
    // are open in this file.
    const OutputsBinary_ChannelFunction relayBefore{P9GK::none, "keep"};
    OutputsBinary_ChannelFunction relay = relayBefore;
    port.expect(0x42, {1}).reply({0xFF, 5, 'a', 'b', 0, 0, 0, 0});
    // Entry 0xFF is echoed for entry 1. Neither the code 5 nor the name "ab" may reach the record.
    EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Get(1, relay), index_out_of_range);
    EXPECT_EQ(relay, relayBefore);

    OutputsAnalog_ChannelFunction analog{"keep"};
    port.expect(0x4A, {0}).reply({1, 'a', 'b', 0, 0, 0, 0});
    EXPECT_EQ(driver->OutputsAnalog_ChannelFunction_Get(0, analog), index_out_of_range);
    EXPECT_EQ(analog.szName, "keep");

    // The echo is compared with the byte sent: 256 asks for entry 0.
    port.expect(0x4A, {0}).reply({0, 'a', 'b', 0, 0, 0, 0});
    // Comparing the echo with the whole argument would refuse this reply, as 0 is not 256.
    EXPECT_EQ(driver->OutputsAnalog_ChannelFunction_Get(256, analog), no_errors);
    EXPECT_EQ(analog.szName, "ab");
}

// ---- failed exchanges ----

// A read whose exchange fails returns read_data_fail and leaves the record as
// the caller filled it.
template <class R, class Call> std::function<bool(DeviceDriverP9GK&)> Untouched(R filled, Call call) {
    // The copies captured here keep the check valid after Untouched has returned, and let it start
    // from the same filled record on each run.
    return [filled, call](DeviceDriverP9GK& d) {
        R record = filled;
        const KaErrors result = call(d, record);
        return result == read_data_fail && record == filled;
    };
}

TEST_P(P9GKInputsOutputs, AFailedReadChangesNothing) {
    // The records are filled with values that the reads would not leave by chance, and a field
    // that is not listed keeps its default. Each read asks for index 0, while the records with a
    // channel hold 1, so an early store of the index would be noticed as well.
    const std::pair<const char*, std::function<bool(DeviceDriverP9GK&)>> reads[] = {
        {"sensor",
         Untouched(InputsAnalog_SensorParametersTable{5, "x", convertion_sqrt, {1, 2}, {1}},
                   [](auto& d, auto& r) { return d.InputsAnalog_SensorParametersTable_Get(0, r); })},
        {"analog input",
         Untouched(InputsAnalog_ChannelSettings{operation_fail, 1, 2, convertion_linear, 3},
                   [](auto& d, auto& r) { return d.InputsAnalog_ChannelSettings_Get(0, r); })},
        {"calibration",
         Untouched(InputsAnalog_ChannelCalibration{operation_fail, 1, 2, 1, 3.0f, 4.0f},
                   [](auto& d, auto& r) { return d.InputsAnalog_ChannelCalibration_Get(0, 0, r); })},
        {"binary input",
         Untouched(InputsBinary_ChannelSettings{operation_fail, 1, 2, 3},
                   [](auto& d, auto& r) { return d.InputsBinary_ChannelSettings_Get(0, r); })},
        {"binary input function",
         Untouched(InputsBinary_ChannelFunction{"x"},
                   [](auto& d, auto& r) { return d.InputsBinary_ChannelFunction_Get(0, r); })},
        {"relay", Untouched(OutputsBinary_ChannelSettings{operation_fail, 1, 2, 3},
                            [](auto& d, auto& r) { return d.OutputsBinary_ChannelSettings_Get(0, r); })},
        {"relay function",
         Untouched(OutputsBinary_ChannelFunction{P9GK::none, "x"},
                   [](auto& d, auto& r) { return d.OutputsBinary_ChannelFunction_Get(0, r); })},
        {"analog output",
         Untouched(OutputsAnalog_ChannelSettings{operation_fail, 1, 2, 3},
                   [](auto& d, auto& r) { return d.OutputsAnalog_ChannelSettings_Get(0, r); })},
        {"analog output calibration",
         Untouched(OutputsAnalog_ChannelCalibration{operation_fail, 1, 2, 3.0f},
                   [](auto& d, auto& r) { return d.OutputsAnalog_ChannelCalibration_Get(0, r); })},
        {"analog output function",
         Untouched(OutputsAnalog_ChannelFunction{"x"},
                   [](auto& d, auto& r) { return d.OutputsAnalog_ChannelFunction_Get(0, r); })},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        port.expectAny().noReply();
        EXPECT_TRUE(read(*driver));
    }
    using Count = KaErrors (DeviceDriverP9GK::*)(std::int32_t&);
    // The four counts share one signature, so pointers to the methods are enough and no record is
    // needed.
    for (const Count count : {&DeviceDriverP9GK::InputsAnalog_SensorParametersTable_Count,
                              &DeviceDriverP9GK::InputsBinary_ChannelFunction_Count,
                              &DeviceDriverP9GK::OutputsBinary_ChannelFunction_Count,
                              &DeviceDriverP9GK::OutputsAnalog_ChannelFunction_Count}) {
        port.expectAny().noReply();
        std::int32_t n = 42;
        // The plain pointer is fetched first because the standard smart pointers have no ->*
        // operator.
        EXPECT_EQ((driver.get()->*count)(n), read_data_fail);
        EXPECT_EQ(n, 42);
        // Each count asks with the single byte 0xFF, whichever list it belongs to, and that
        // request is sent before the failure is known.
        EXPECT_EQ(sent(), ByteVector{0xFF});
    }
}

TEST_P(P9GKInputsOutputs, AFailedWriteIsWriteDataFail) {
    InputsAnalog_ChannelSettings analogIn;
    InputsAnalog_ChannelCalibration calibration;
    InputsBinary_ChannelSettings binaryIn;
    OutputsBinary_ChannelSettings relay;
    OutputsAnalog_ChannelSettings analogOut;
    OutputsAnalog_ChannelCalibration outCalibration;
    // The records above are left at their defaults, as only the lost answer matters. The input
    // calibration is the one write without an index, since it takes channel and point from its
    // record.
    const std::pair<const char*, std::function<KaErrors()>> writes[] = {
        {"analog input", [&] { return driver->InputsAnalog_ChannelSettings_Set(0, analogIn); }},
        {"calibration", [&] { return driver->InputsAnalog_ChannelCalibration_Set(calibration); }},
        {"binary input", [&] { return driver->InputsBinary_ChannelSettings_Set(0, binaryIn); }},
        {"relay", [&] { return driver->OutputsBinary_ChannelSettings_Set(0, relay); }},
        {"analog output", [&] { return driver->OutputsAnalog_ChannelSettings_Set(0, analogOut); }},
        {"analog output calibration",
         [&] { return driver->OutputsAnalog_ChannelCalibration_Set(0, outCalibration); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        port.expectAny().noReply();
        EXPECT_EQ(write(), write_data_fail);
        // A write leaves room for one byte of answer, the status. It is checked here on the failed
        // exchange, so the room asked for does not depend on a reply.
        EXPECT_EQ(port.last().capacity, 1u);
    }
}

} // namespace
