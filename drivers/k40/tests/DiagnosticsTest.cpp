// Diagnostics: the error snapshot's byte map, the device test, tracked
// values with their clearing, power monitoring and the running state, in
// both byte orders.

#include <gtest/gtest.h>

#include "K40Fixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K40;
using namespace TestSupport;
using K40Test::ByteVector;

namespace {

// Adds nothing to the shared fixture. It gives these cases a suite name of their own, so that the
// instantiation below can run each of them once per byte order.
class K40Diagnostics : public K40Test::K40Driver {};
INSTANTIATE_TEST_SUITE_P(ByteOrders, K40Diagnostics, ::testing::Values(Order::Little, Order::Big),
                         K40Test::OrderName);

// The table ties fields to offsets, and the second read covers the gaps between them. The settings
// channels are 2 bytes apart, so channel 3 starts at 8 + 2 * 3 = 14. The runtime channels are 8
// bytes apart from 43, the last two of each being reserved: channel 2 starts at 59 and its
// bValueIsTooHigh, at place 4, is byte 63.
TEST_P(K40Diagnostics, ErrorStatesMapEveryByteAndSkipTheReservedOnes) {
    // Byte i holds i + 1, so every field shows where it came from.
    ByteVector snapshot(81);
    // The values run from 1 to 81, so no two offsets share a value and none of them is 0. A field
    // read from a neighbouring byte therefore fails its row.
    for (std::size_t i = 0; i < snapshot.size(); ++i)
        snapshot[i] = static_cast<std::uint8_t>(i + 1);
    port.expect(0x50, {}).reply(snapshot);
    ErrorStates e;
    EXPECT_EQ(driver->Test_ErrorStates_Get(e), no_errors);
    // The room offered for the reply must equal the snapshot's length; a record that grew or
    // shrank would show here even if the listed fields still matched.
    EXPECT_EQ(port.last().capacity, 81u);

    const auto at = [](std::size_t offset) { return static_cast<std::uint8_t>(offset + 1); };
    // The pairs copy the decoded bytes when the table is built, so later work on the snapshot or
    // on e can't change what the loop compares.
    const std::pair<std::uint8_t, std::size_t> fields[] = {
        {e.settings.bErrors, 0},
        {e.settings.bWarnings, 1},
        {e.settings.producer_bMannedErrors, 2},
        {e.settings.groups_bErrors, 3},
        {e.settings.groups_bActualGroupErrors, 4},
        {e.settings.inputsAnalog_bErrors, 5},
        {e.settings.inputsBinary_bErrors, 6},
        {e.settings.outputAnalog_bErrors, 7},
        {e.settings.inputsAnalog_Channels[0].bErrors, 8},
        {e.settings.inputsAnalog_Channels[0].bCalibrationErrors, 9},
        {e.settings.inputsAnalog_Channels[3].bErrors, 14},
        {e.settings.inputsAnalog_Channels[3].bCalibrationErrors, 15},
        {e.settings.outputBinary_abErrors[0], 16},
        {e.settings.outputBinary_abErrors[7], 23},
        {e.settings.deviceSettings_Errors, 24},
        {e.settings.devicePrinter_Errors, 25},
        {e.settings.deviceNetwork_bErrors, 26},
        {e.settings.powerCheck_bErrors, 27},
        {e.programs.bSettingsErrors, 29},
        {e.programs.bStateErrors, 30},
        {e.record.bErrors, 31},
        {e.runtime.bErrors, 32},
        {e.runtime.bWarnings, 33},
        {e.runtime.rtc_bWarnings, 34},
        {e.runtime.powerCheck.bErrors, 35},
        {e.runtime.powerCheck.bWarning, 36},
        {e.runtime.powerCheck.phases_abFailureDurationOn[0], 37},
        {e.runtime.powerCheck.phases_abFailureDurationOn[2], 39},
        {e.runtime.powerCheck.phases_abFailureDurationOff[0], 40},
        {e.runtime.powerCheck.phases_abFailureDurationOff[2], 42},
        {e.runtime.measure.inputsAnalog_Channels[0].bErrors, 43},
        {e.runtime.measure.inputsAnalog_Channels[0].bWarnings, 44},
        {e.runtime.measure.inputsAnalog_Channels[1].bConvertIsTooHigh, 53},
        {e.runtime.measure.inputsAnalog_Channels[1].bConvertIsTooLow, 54},
        {e.runtime.measure.inputsAnalog_Channels[2].bValueIsTooHigh, 63},
        {e.runtime.measure.inputsAnalog_Channels[3].bValueIsTooLow, 72},
        {e.runtime.measure.KTY.bErrors, 75},
        {e.runtime.measure.KTY.bWarnings, 76},
        {e.runtime.measure.KTY.bValueIsTooHigh, 77},
        {e.runtime.measure.KTY.bValueIsTooLow, 78},
        {e.runtime.programState.bWarnings, 79},
        {e.runtime.programState.bErrors, 80},
    };
    for (const auto& [value, offset] : fields)
        EXPECT_EQ(value, at(offset)) << "offset " << offset;

    // The reserved bytes reach no field: zeroing them changes nothing.
    for (std::size_t reserved : {28u, 49u, 50u, 57u, 58u, 65u, 66u, 73u, 74u})
        snapshot[reserved] = 0;
    port.expect(0x50).reply(snapshot);
    // A fresh record is used so that the comparison with e can't succeed through values left over
    // from the first read.
    ErrorStates again;
    EXPECT_EQ(driver->Test_ErrorStates_Get(again), no_errors);
    EXPECT_EQ(again, e);
}

// The request is empty and the reply is a single status byte, which becomes the result: 0x00 gives
// no_errors and 0xFB gives incorrect_operation.
TEST_P(K40Diagnostics, DeviceTestIsAnActionWithoutRequestData) {
    port.expect(0x51, {}).reply({0x00});
    EXPECT_EQ(driver->Test_ExecuteTest(), no_errors);
    EXPECT_EQ(port.last().capacity, 1u);
    port.expect(0x51, {}).reply({0xFB});
    EXPECT_EQ(driver->Test_ExecuteTest(), incorrect_operation);
}

// An error status must not stop the decoding. 0xFD is both returned and stored in m.errors, while
// the remaining fields are still taken from the same reply.
TEST_P(K40Diagnostics, MonitoredValuesAreFilledEvenUnderAnErrorStatus) {
    // The reply adds up to 64 bytes: 4 for the status and its padding, 4 for the two environment
    // temperatures, 16 for the minimal and maximal values, 8 for the two times and 32 for the
    // relays.
    Bytes reply = bytes().u8(0xFD).zeros(3).i16(-250).i16(655);
    for (std::int16_t i = 0; i < 4; ++i)
        reply.i16(static_cast<std::int16_t>(-100 - i));
    for (std::int16_t i = 0; i < 4; ++i)
        reply.i16(static_cast<std::int16_t>(1000 + i));
    reply.u32(0x01020304).u32(0x0A0B0C0D);
    // Each relay time carries its index in both halves, so a shifted entry or swapped halves can't
    // pass. For i = 7 the value is 0x10000 * 8 + 7 = 0x80007.
    for (std::uint32_t i = 0; i < 8; ++i)
        reply.u32(0x10000 * (i + 1) + i);
    port.expect(0x64, {2}).reply(reply);
    Info_TrackedValues_Monitored m;
    EXPECT_EQ(driver->Info_TrackedValues_Monitored_Get(at_prodiction, m), index_out_of_range);
    EXPECT_EQ(m.errors, index_out_of_range);
    EXPECT_EQ(m.iMinEnvTemperature, -250);
    EXPECT_EQ(m.iMaxEnvTemperature, 655);
    EXPECT_EQ(m.aiMinimalValue, (std::array<std::int16_t, 4>{-100, -101, -102, -103}));
    EXPECT_EQ(m.aiMaximalValue, (std::array<std::int16_t, 4>{1000, 1001, 1002, 1003}));
    EXPECT_EQ(m.dwRunningTime, 0x01020304u);
    EXPECT_EQ(m.dwClearingTime, 0x0A0B0C0Du);
    EXPECT_EQ(m.adwRelaysTimes[0], 0x10000u);
    EXPECT_EQ(m.adwRelaysTimes[7], 0x80007u);
}

TEST_P(K40Diagnostics, GlobalValuesCarryTheRingOfSwitchTimes) {
    // The head takes 16 bytes, and each of the four entries after it takes another 16, with 4
    // unused bytes on either side of its two times. That makes 80 bytes in all.
    Bytes reply = bytes().u8(0x00).u8(1).zeros(2).u32(42).u32(17).zeros(4);
    for (std::uint32_t i = 0; i < 4; ++i)
        reply.zeros(4).u32(1000 + i).u32(2000 + i).zeros(4);
    port.expect(0x62, {}).reply(reply);
    Info_TrackedValues_GlobalAll g;
    EXPECT_EQ(driver->Info_TrackedValues_GlobalAll_Get(g), no_errors);
    EXPECT_EQ(g.global.bActualIndex, 1);
    EXPECT_EQ(g.global.dwCountOfTurnOn, 42u);
    EXPECT_EQ(g.global.dwProgramRunCount, 17u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g.turnOnOff[i].dwTurnOn, 1000 + i);
        EXPECT_EQ(g.turnOnOff[i].dwTurnOff, 2000 + i);
    }
    // Newest to oldest from index 1: 1, 0, 3, 2.
    std::vector<int> walk{g.global.bActualIndex};
    // Three steps from the starting index visit the other three entries. ActualIndex_Next counts
    // downwards, and the step from 0 must wrap round to 3.
    for (int i = 0; i < 3; ++i) {
        g.global.ActualIndex_Next();
        walk.push_back(g.global.bActualIndex);
    }
    EXPECT_EQ(walk, (std::vector<int>{1, 0, 3, 2}));

    // This reply has a corrupted status and an index beyond the four entries. The index is still
    // stored as received, so code that uses bActualIndex as a subscript has to check its range
    // first.
    port.expect(0x62, {}).reply(bytes().u8(0xFF).u8(6));
    EXPECT_EQ(driver->Info_TrackedValues_GlobalAll_Get(g), data_record_corrupted);
    EXPECT_EQ(g.global.errors, data_record_corrupted);
    EXPECT_EQ(g.global.bActualIndex, 6); // kept raw; only ActualIndex_Next masks
}

TEST_P(K40Diagnostics, ClearingSendsTheRecordType) {
    // The enumerator's value is the single request byte. The last type selects the global values,
    // and its name limits it to clearing.
    const std::pair<EInfoRecordType, std::uint8_t> types[] = {
        {last_cycle, 0}, {monitoring, 1}, {at_prodiction, 2}, {global_only_for_clearing, 3}};
    for (const auto& [type, byte] : types) {
        port.expect(0x65, {byte}).reply({0x00});
        EXPECT_EQ(driver->Info_TrackedValues_Clear(type), no_errors);
    }
    // For clearing, 0xFE means a refused write, whereas the settings reads take the same status
    // byte as no error.
    port.expect(0x65, {1}).reply({0xFE});
    EXPECT_EQ(driver->Info_TrackedValues_Clear(monitoring), write_access_denied);
}

TEST_P(K40Diagnostics, PowerMonitoringSettingsAndLiveCounters) {
    // These are the 16 bytes the write must send: a status of 0, the setting 2, the three phase
    // flags, seven zeros and the time of change. The reply below differs only in its third flag,
    // 9, which must come back out as 1.
    const ByteVector wire = bytes().u8(0).u8(2).u8(1).u8(0).u8(1).zeros(7).u32(0x55667788);
    port.expect(0xA8, {}).reply(bytes().u8(0).u8(2).u8(1).u8(0).u8(9).zeros(7).u32(0x55667788));
    PowerMeasure_Settings s;
    EXPECT_EQ(driver->PowerMeasure_Settings_Get(s), no_errors);
    EXPECT_EQ(s, (PowerMeasure_Settings{no_errors, 2, {true, false, true}, 0x55667788})); // non-zero is true
    port.expect(0xA9, wire).reply({0x00});                                                // written as 1 or 0
    EXPECT_EQ(driver->PowerMeasure_Settings_Set(s), no_errors);

    // The fields fill 3 + 1 + 10 = 14 bytes. The two 0xEE bytes at the end belong to none of them,
    // and the comparison of the whole record shows they leak into no field.
    port.expect(0xAA, {}).reply({1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE});
    PowerMeasure_Runtime r;
    EXPECT_EQ(driver->PowerMeasure_Runtime_Get(r), no_errors);
    EXPECT_EQ(r, (PowerMeasure_Runtime{{1, 2, 3}, 4, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}));
}

TEST_P(K40Diagnostics, RunningStateHasGoalValuesAheadOfTheReachedFlags) {
    struct Case {
        std::uint8_t signalize;
        bool expected;
    };
    // Only the value 1 sets this flag; 2 reads as false. The phase flags of the power settings
    // follow another rule, where any non-zero byte is true, so the two conversions can't be
    // merged.
    for (const auto& c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        Bytes reply = bytes().u8(3).u32(600).u32(7200);
        // The goal values take bytes 9 to 16 and the reached flags bytes 17 to 20; reading them in
        // the other order would break both arrays. The 0xEE at byte 24 is filler, and the step
        // time starts right after it, at 25.
        reply.i16(-5).i16(1200).i16(300).i16(-32768).raw({1, 0, 1, 0}).u8(4).u8(9).u8(c.signalize).u8(0xEE);
        reply.u32(65).u32(3605);
        port.expect(0x76, {}).reply(reply);
        RunningProgram_StateValues v;
        EXPECT_EQ(driver->RunningProgram_StateValues_Get(v), no_errors);
        // The fields have no alignment padding between them: 1 + 8 + 8 + 4 + 4 + 8 = 33 bytes,
        // with the first 32-bit value already at offset 1.
        EXPECT_EQ(port.last().capacity, 33u);
        EXPECT_EQ(v.readProgramFlag, read_currnt_step);
        EXPECT_EQ(v.steps.dwPeriodTime, 600u);
        EXPECT_EQ(v.steps.dwProgramStopTime, 7200u);
        EXPECT_EQ(v.steps.aiGoalValue, (std::array<std::int16_t, 4>{-5, 1200, 300, -32768}));
        EXPECT_EQ(v.steps.abValueReached, (std::array<std::uint8_t, 4>{1, 0, 1, 0}));
        EXPECT_EQ(v.steps.bLastRiseStep, 4);
        EXPECT_EQ(v.steps.bFirstFallStep, 9);
        EXPECT_EQ(v.steps.bfSignalizeThisStep, c.expected);
        EXPECT_EQ(v.runtime.dwTimeOfStep, 65u);
        EXPECT_EQ(v.runtime.dwTimeOfProgram, 3605u);
    }
}

} // namespace
