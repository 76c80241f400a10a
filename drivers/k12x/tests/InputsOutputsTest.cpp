// Inputs and outputs: the layouts in both byte orders, the echo rules of
// each kind of reply, the counts, and the output function codes carried as
// the device sends them.

#include <gtest/gtest.h>

#include "K12XFixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12X;
using namespace TestSupport;
using K12XTest::ByteVector;

namespace {

// Each test scripts a command with its expected request and the device's answer, then calls one
// driver method and compares the result code, the decoded record and sometimes the reply capacity.
// Records are often carried from a read into the next step, so a write can show which bytes come
// from the argument and which from the record. The steps of a test therefore depend on their
// order.
class K12XInputsOutputs : public K12XTest::K12XDriver {};
K12X_BOTH_ORDERS(K12XInputsOutputs);

TEST_P(K12XInputsOutputs, SensorTableEntriesAndTheirMissingMark) {
    // Index 0xFF asks for the number of entries instead of an entry. The answer holds the count in
    // byte 0, and the 0xFD in byte 1 counts as success here, though on a real index it means the
    // entry is missing.
    port.expect(0x30, {0xFF}).reply({4, 0xFD});
    std::int32_t n = 0;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Count(n), no_errors);
    EXPECT_EQ(n, 4);
    // The count is asked for with room for a whole entry: 1 index + 1 status + 6 name + 1 type + 2
    // x 2 range + 8 raw = 21 bytes, although its answer has two.
    EXPECT_EQ(port.last().capacity, 21u);

    port.expect(0x30, {2}).reply(
        bytes().u8(2).u8(0).text("Pt100", 6).u8(4).i16(-2000).i16(8500).raw({1, 2, 3, 4, 5, 6, 7, 8}));
    InputsAnalog_SensorParametersTable t;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(2, t), no_errors);
    EXPECT_EQ(t, (InputsAnalog_SensorParametersTable{
                     2, "Pt100", convertion_byTable, {-2000, 8500}, {1, 2, 3, 4, 5, 6, 7, 8}}));

    // 0xFD at byte 1: only the index is taken.
    port.expect(0x30, {9}).reply(bytes().u8(9).u8(0xFD).text("junk", 6).u8(1).i16(1).i16(2).zeros(8));
    // Starting from the filled record makes untouched fields visible: the name must stay "Pt100"
    // and not become "junk", while bIndex goes from 2 to 9.
    InputsAnalog_SensorParametersTable missing = t;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(9, missing), index_out_of_range);
    InputsAnalog_SensorParametersTable expected = t;
    expected.bIndex = 9;
    EXPECT_EQ(missing, expected);
}

TEST_P(K12XInputsOutputs, AnalogInputSettings) {
    // Shared by the read and write payloads, so both directions must use one layout: 4 leading
    // bytes and these 12 make the 16 of the capacity check.
    const ByteVector fields = bytes().i16(-15).i16(200).i16(-500).i16(1500).i16(-100).i16(1200);
    auto reply = [&](std::uint8_t status, std::uint8_t channel) {
        // Byte 3 is 0xEE so that a decoder taking it into a field would fail the comparison. The
        // write below must send 0 in that place.
        return bytes().u8(status).u8(channel).u8(3).u8(0xEE).raw(fields).vec();
    };
    port.expect(0x32, {0}).reply(reply(0x00, 0));
    InputsAnalog_ChannelSettings s;
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, s), no_errors);
    EXPECT_EQ(port.last().capacity, 16u);
    const InputsAnalog_ChannelSettings read{no_errors, 0, 3, -15, 200, -500, 1500, -100, 1200};
    EXPECT_EQ(s, read);

    // Another channel echoed: index_out_of_range, every field copied all the same.
    port.expect(0x32, {0}).reply(reply(0x00, 1));
    // Index 0x100 goes out as its low byte 0, and the echoed channel 1 does not match it.
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(0x100, s), index_out_of_range);
    InputsAnalog_ChannelSettings echoed = read;
    echoed.errors = index_out_of_range;
    echoed.bChannelIndex = 1;
    EXPECT_EQ(s, echoed);

    // The write sends the index argument as the channel, not the record's.
    port.expect(0x33, bytes().u8(0).u8(0).u8(3).u8(0).raw(fields)).reply({0x00});
    // The record still holds index_out_of_range and channel 1 from the read above, yet the request
    // must carry 0 for both status and channel.
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(0, s), no_errors);
    EXPECT_EQ(s.bChannelIndex, 1);
}

TEST_P(K12XInputsOutputs, AnalogInputCalibrationHasItsOwnLayoutAndChecksItsEcho) {
    // Channel and point sit at bytes 2 and 3, after the byte that ends up as the record's fourth
    // field. The values 7, 6 and 1 all differ, so a swap of any two would show.
    port.expect(0x34, {7, 6}).reply(bytes().u8(0x00).u8(1).u8(7).u8(6).f32(-0.25f).f32(100.5f).zeros(4));
    InputsAnalog_ChannelCalibration c;
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Get(7, 6, c), no_errors);
    EXPECT_EQ(c, (InputsAnalog_ChannelCalibration{no_errors, 7, 6, 1, -0.25f, 100.5f}));

    // Another channel or point echoed: another point's answer, nothing taken.
    for (const ByteVector& asked : {ByteVector{0, 6}, ByteVector{7, 5}}) {
        // The answer is for channel 7, point 6 both times. The first request differs from it in
        // the channel, the second in the point, so each half of the echo check is proven by
        // itself.
        port.expect(0x34, asked).reply(bytes().u8(0x00).u8(1).u8(7).u8(6).f32(3.0f).f32(4.0f).zeros(4));
        InputsAnalog_ChannelCalibration kept = c;
        EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Get(asked[0], asked[1], kept), index_out_of_range);
        EXPECT_EQ(kept, c);
    }

    // Channel and point come from the record.
    c.bChannelIndex = 0;
    c.bCalibrationIndex = 2;
    port.expect(0x35, bytes().u8(0).u8(1).u8(0).u8(2).f32(-0.25f).f32(100.5f).zeros(4)).reply({0x00});
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Set(c), no_errors);
}

TEST_P(K12XInputsOutputs, BinaryInputSettingsAndFunctions) {
    port.expect(0x38, {0}).reply({0x00, 0, 2, 1});
    InputsBinary_ChannelSettings s;
    EXPECT_EQ(driver->InputsBinary_ChannelSettings_Get(0, s), no_errors);
    EXPECT_EQ(s, (InputsBinary_ChannelSettings{no_errors, 0, 2, 1}));
    port.expect(0x38, {0}).reply({0xFD, 3, 4, 0});
    EXPECT_EQ(driver->InputsBinary_ChannelSettings_Get(0, s), index_out_of_range);
    EXPECT_EQ(s, (InputsBinary_ChannelSettings{index_out_of_range, 3, 4, 0}));
    // Channel 0 comes from the argument although the record now holds 3, and the status byte is 0
    // although the record holds an error.
    port.expect(0x39, {0, 0, 4, 0}).reply({0x00});
    EXPECT_EQ(driver->InputsBinary_ChannelSettings_Set(0, s), no_errors);

    // The count wants the device's out-of-range answer.
    port.expect(0x3A, {0xFF}).reply({3, 0xFD});
    std::int32_t n = 9;
    EXPECT_EQ(driver->InputsBinary_ChannelFunction_Count(n), no_errors);
    EXPECT_EQ(n, 3);
    // With 0x00 in byte 1 the count fails, and n is set to 0 instead of keeping the 3 from the
    // answer or from the call before.
    port.expect(0x3A, {0xFF}).reply({3, 0x00});
    EXPECT_EQ(driver->InputsBinary_ChannelFunction_Count(n), operation_fail);
    EXPECT_EQ(n, 0);

    struct Case {
        ByteVector reply;
        KaErrors result;
        const char* name;
    };
    const Case cases[] = {
        {Bytes().u8(1).u8(0x00).text("START", 5).u8('x'), no_errors,
         "START"}, // five characters, byte 7 ignored
        {Bytes().u8(1).u8(0xFE).text("STOP", 5).u8(0), write_access_denied,
         "STOP"},                                                                  // the result byte decides
        {Bytes().u8(2).u8(0x00).text("HOLD", 5).u8(0), index_out_of_range, "old"}, // another entry: untouched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port.expect(0x3A, {1}).reply(c.reply);
        // Preset to "old" so that the third case, which answers for entry 2 when 1 was asked, can
        // show that the name was left alone.
        InputsBinary_ChannelFunction f{"old"};
        EXPECT_EQ(driver->InputsBinary_ChannelFunction_Get(1, f), c.result);
        EXPECT_EQ(f.szName, c.name);
    }
}

TEST_P(K12XInputsOutputs, OutputSettingsCarryTheFunctionByteUntranslated) {
    // 3 is the relays' device code of watching, but the outputs' byte is taken as it stands.
    port.expect(0x40, {2}).reply({0x00, 2, 3, 1});
    OutputsBinary_ChannelSettings relay;
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Get(2, relay), no_errors);
    EXPECT_EQ(relay, (OutputsBinary_ChannelSettings{no_errors, 2, Rminus0, 1}));
    port.expect(0x40, {2}).reply({0x00, 3, 11, 0});
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Get(2, relay), index_out_of_range);
    EXPECT_EQ(relay, (OutputsBinary_ChannelSettings{index_out_of_range, 3, cooler, 0}));
    port.expect(0x41, {0, 1, 11, 0}).reply({0x00});
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Set(1, relay), no_errors);

    port.expect(0x48, {0}).reply({0xFE, 0, 9, 1});
    OutputsAnalog_ChannelSettings analog;
    EXPECT_EQ(driver->OutputsAnalog_ChannelSettings_Get(0, analog),
              no_errors); // a read never reports a write denial
    // The record's errors field is no_errors too, so the 0xFE is not passed on through the record
    // either.
    EXPECT_EQ(analog, (OutputsAnalog_ChannelSettings{no_errors, 0, servo, 1}));
    port.expect(0x49, {0, 0, 9, 1}).reply({0x00});
    EXPECT_EQ(driver->OutputsAnalog_ChannelSettings_Set(0, analog), no_errors);
}

TEST_P(K12XInputsOutputs, OutputFunctionListsEndTheirNamesAtZeroOrAtTheField) {
    port.expect(0x42, {0xFF}).reply({12, 0});
    std::int32_t n = 0;
    EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Count(n), no_errors); // taken as it comes
    EXPECT_EQ(n, 12);
    port.expect(0x4A, {0xFF}).reply({2, 0});
    EXPECT_EQ(driver->OutputsAnalog_ChannelFunction_Count(n), no_errors);
    EXPECT_EQ(n, 2);

    // "BANDSX" fills the six bytes with no room for a terminator, so the decoder has to stop at
    // the end of the field. Byte 0 is the entry and byte 1 the function.
    port.expect(0x42, {7}).reply(Bytes().u8(7).u8(8).text("BANDSX", 6));
    OutputsBinary_ChannelFunction f;
    EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Get(7, f), no_errors);
    EXPECT_EQ(f, (OutputsBinary_ChannelFunction{bands, "BANDSX"}));
    port.expect(0x42, {7}).reply(Bytes().u8(6).u8(1).text("SEG", 6));
    EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Get(7, f), index_out_of_range);
    EXPECT_EQ(f, (OutputsBinary_ChannelFunction{bands, "BANDSX"}));

    port.expect(0x4A, {1}).reply(Bytes().u8(1).text("4-20", 6));
    OutputsAnalog_ChannelFunction a;
    EXPECT_EQ(driver->OutputsAnalog_ChannelFunction_Get(1, a), no_errors);
    EXPECT_EQ(a.szName, "4-20");
    // This list has no function byte: 1 index + 6 characters = 7.
    EXPECT_EQ(port.last().capacity, 7u);
}

TEST_P(K12XInputsOutputs, AnalogOutputCalibrationHasTheFloatFirst) {
    port.expect(0x4C, {0}).reply(bytes().u8(0x00).u8(0).zeros(2).f32(20.0f).i16(-12).zeros(6));
    OutputsAnalog_ChannelCalibration c;
    EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, c), no_errors);
    EXPECT_EQ(c, (OutputsAnalog_ChannelCalibration{no_errors, 0, -12, 20.0f}));
    // A foreign channel is still copied whole here, with channel 1 in the record, unlike the input
    // calibration, which takes nothing from such an answer.
    port.expect(0x4C, {0}).reply(bytes().u8(0x00).u8(1).zeros(2).f32(4.0f).i16(3).zeros(6));
    EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, c), index_out_of_range);
    EXPECT_EQ(c, (OutputsAnalog_ChannelCalibration{index_out_of_range, 1, 3, 4.0f}));

    // The write keeps the read's layout: the float at byte 4, the 16-bit value at byte 8, then six
    // zeros. Status and channel are 0 although the record holds an error and channel 1.
    port.expect(0x4D, bytes().u8(0).u8(0).zeros(2).f32(4.0f).i16(3).zeros(6)).reply({0x00});
    EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Set(0, c), no_errors);
}

} // namespace
