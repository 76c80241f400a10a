/*
 * Carries diagnostic values between byte records and the host's structures. The record types hold
 * no data members of their own: they fix a byte count through WireRecord and name the offsets, and
 * the static_asserts check sizes and block boundaries at compile time. Each layout function passes
 * those offsets and references to host fields to a FieldCodec, so a single field list serves
 * whichever direction the codec works in. No layout handles a Status byte, so the caller has to
 * deal with it for the records that have one.
 */
#pragma once

// Wire records of the diagnostics, with their layouts. Multi-byte fields in
// the channel's byte order; every byte not named is 0 in a request, the
// status byte included.

#include <cstddef>
#include <cstdint>

#include "driverbase/DriverKit.h"
#include "driverk40/RecordsDiagnostics.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x50, no status byte.
//   0..7   settings: bErrors, bWarnings, producer_bMannedErrors, groups_bErrors,
//          groups_bActualGroupErrors, inputsAnalog_bErrors, inputsBinary_bErrors, outputAnalog_bErrors
//   8 + 2i inputsAnalog_Channels[i].bErrors, 9 + 2i .bCalibrationErrors, i = 0..3
//  16 + i  outputBinary_abErrors[i], i = 0..7
//  24..27  deviceSettings_Errors, devicePrinter_Errors, deviceNetwork_bErrors, powerCheck_bErrors
//  28      reserved
//  29, 30  programs.bSettingsErrors, programs.bStateErrors   31  record.bErrors
//  32..34  runtime.bErrors, bWarnings, rtc_bWarnings
//  35, 36  runtime.powerCheck.bErrors, bWarning
//  37 + i  phases_abFailureDurationOn[i], 40 + i phases_abFailureDurationOff[i], i = 0..2
//  43 + 8i runtime.measure.inputsAnalog_Channels[i], i = 0..3: bErrors, bWarnings,
//          bConvertIsTooHigh, bConvertIsTooLow, bValueIsTooHigh, bValueIsTooLow, 2 reserved
//  75..78  runtime.measure.KTY: bErrors, bWarnings, bValueIsTooHigh, bValueIsTooLow
//  79, 80  runtime.programState.bWarnings, bErrors
struct SErrorStates : WireRecord<81> {
    // settings
    static constexpr std::size_t Errors = 0, Warnings = 1, ProducerMannedErrors = 2, GroupsErrors = 3,
                                 GroupsActualGroupErrors = 4, InputsAnalogErrors = 5, InputsBinaryErrors = 6,
                                 OutputAnalogErrors = 7, FirstInputAnalog = 8, InputAnalogSize = 2,
                                 InputAnalogErrors = 0, InputAnalogCalibrationErrors = 1,
                                 FirstOutputBinary = 16, DeviceSettingsErrors = 24, DevicePrinterErrors = 25,
                                 DeviceNetworkErrors = 26, PowerCheckErrors = 27;
    // programs and record
    static constexpr std::size_t ProgramsSettingsErrors = 29, ProgramsStateErrors = 30, RecordErrors = 31;
    // runtime
    static constexpr std::size_t RuntimeErrors = 32, RuntimeWarnings = 33, RtcWarnings = 34,
                                 PowerCheckRuntimeErrors = 35, PowerCheckWarning = 36,
                                 FirstFailureDurationOn = 37, FirstFailureDurationOff = 40, PowerPhases = 3;
    // measurement, one block per analog input
    static constexpr std::size_t FirstMeasure = 43, MeasureSize = 8, MeasureErrors = 0, MeasureWarnings = 1,
                                 ConvertIsTooHigh = 2, ConvertIsTooLow = 3, ValueIsTooHigh = 4,
                                 ValueIsTooLow = 5;
    // These bytes follow the four analog blocks directly: 43 + 8 * 4 = 75. For the program state
    // the warnings come before the errors, the reverse of the other error and warning pairs in
    // this record.
    static constexpr std::size_t KtyErrors = 75, KtyWarnings = 76, KtyValueIsTooHigh = 77,
                                 KtyValueIsTooLow = 78, ProgramStateWarnings = 79, ProgramStateErrors = 80;
    // Start of the two-byte pair of analog input i, without a range check. For i = 3 it gives 8 +
    // 2 * 3 = 14, so the last pair ends at 15, just before the binary outputs at 16.
    static constexpr std::size_t InputAnalog(std::size_t i) noexcept {
        return FirstInputAnalog + InputAnalogSize * i;
    }
    // Start of the measurement block of input i; the offsets from MeasureErrors to ValueIsTooLow
    // are relative to it. The step is 8 although six bytes are used, because the two reserved
    // bytes count: block 2 starts at 43 + 16 = 59.
    static constexpr std::size_t Measure(std::size_t i) noexcept { return FirstMeasure + MeasureSize * i; }
};

// Reply of 0x64 (request: SSerial_GetIndexed with the record type).
//   0  status   4  iMinEnvTemperature (2)   6  iMaxEnvTemperature (2)
//   8 + 2i  aiMinimalValue[i] (2)   16 + 2i  aiMaximalValue[i] (2), i = 0..3
//  24  dwRunningTime (4)   28  dwClearingTime (4)   32 + 4i  adwRelaysTimes[i] (4), i = 0..7
struct SInfo_TrackedValues_Monitored : WireRecord<64> {
    // The two i16 arrays sit back to back, 8..15 and 16..23, so neither can grow without moving
    // the other. The relay times fill the record to its end: the eighth starts at 32 + 4 * 7 = 60
    // and takes bytes 60..63.
    static constexpr std::size_t Status = 0, MinEnvTemperature = 4, MaxEnvTemperature = 6, FirstMinimal = 8,
                                 FirstMaximal = 16, RunningTime = 24, ClearingTime = 28, FirstRelayTime = 32;
};

// One switch-on/switch-off entry, 16 bytes inside SInfo_TrackedValues_GlobalAll.
//   4  dwTurnOn (4)   8  dwTurnOff (4)
struct SInfo_TurnOnOff_Times : WireRecord<16> {
    // Relative to the start of the entry, not of the enclosing record; add Times(i) to get a
    // usable position.
    static constexpr std::size_t TurnOn = 4, TurnOff = 8;
};

// Reply of 0x62.
//   0  status   1  bActualIndex   4  dwCountOfTurnOn (4)   8  dwProgramRunCount (4)
//  16 + 16i  SInfo_TurnOnOff_Times, i = 0..3
struct SInfo_TrackedValues_GlobalAll : WireRecord<80> {
    // Bytes 2, 3 and 12..15 belong to no field; the entries start at 16.
    static constexpr std::size_t Status = 0, ActualIndex = 1, CountOfTurnOn = 4, ProgramRunCount = 8,
                                 FirstTimes = 16;
    // Start of entry i, stepping by the full 16-byte entry size even though a layout uses only
    // eight bytes of it. Entry 3 starts at 16 + 48 = 64 and ends with the record at 79.
    static constexpr std::size_t Times(std::size_t i) noexcept {
        return FirstTimes + SInfo_TurnOnOff_Times::Size * i;
    }
};

// Reply of 0xA8, request of 0xA9.
//   0  status   1  bCount   2 + i  phase[i], i = 0..2   12  dwTimeOfChange (4)
struct SPowerMeasure_Settings : WireRecord<16> {
    // The phases take bytes 2..4; bytes 5..11 belong to no field.
    static constexpr std::size_t Status = 0, Count = 1, FirstPhase = 2, TimeOfChange = 12;
};

// Reply of 0xAA, no status byte.
//   0 + i  abChannelCounter[i], i = 0..2   3  bWarning   4 + i  abTestsResults[i], i = 0..9
struct SPowerMeasure_Runtime : WireRecord<16> {
    // The ten test results end at byte 13, which leaves 14 and 15 without a field.
    static constexpr std::size_t FirstChannelCounter = 0, Warning = 3, FirstTestResult = 4;
};

// Reply of 0x76, no status byte.
//   0  readProgramFlag   1  steps.dwPeriodTime (4)   5  steps.dwProgramStopTime (4)
//   9 + 2i  steps.aiGoalValue[i] (2)   17 + i  steps.abValueReached[i], i = 0..3
//  21  bLastRiseStep   22  bFirstFallStep   23  bfSignalizeThisStep (only 1 is true)
//  25  runtime.dwTimeOfStep (4)   29  runtime.dwTimeOfProgram (4)
struct SRunningProgram_StateValues : WireRecord<33> {
    // Packed, with the four-byte fields at the odd offsets 1, 5, 25 and 29, so an ordinary aligned
    // struct laid over these bytes would not match. Byte 24 belongs to no field.
    static constexpr std::size_t ReadProgramFlag = 0, PeriodTime = 1, ProgramStopTime = 5, FirstGoalValue = 9,
                                 FirstValueReached = 17, LastRiseStep = 21, FirstFallStep = 22,
                                 SignalizeThisStep = 23, TimeOfStep = 25, TimeOfProgram = 29;
};

// The constants are static and add nothing to the size, so each sizeof must equal the byte count
// given to WireRecord; an instance member added to a record would break the build here.
static_assert(sizeof(SErrorStates) == 81);
// Measure(4) is the first byte past the last block, so changing the block size or start without
// moving the KTY bytes fails to compile.
static_assert(SErrorStates::Measure(4) == SErrorStates::KtyErrors);
static_assert(sizeof(SInfo_TrackedValues_Monitored) == 64);
static_assert(sizeof(SInfo_TurnOnOff_Times) == 16);
static_assert(sizeof(SInfo_TrackedValues_GlobalAll) == 80);
// Ties the host's entry count to the wire: with 16 + 16 * n = 80 it holds only for four entries.
static_assert(SInfo_TrackedValues_GlobalAll::Times(Info_TrackedValues_GlobalAll::TimesBlock_Count) ==
              SInfo_TrackedValues_GlobalAll::Size);
static_assert(sizeof(SPowerMeasure_Settings) == 16);
static_assert(sizeof(SPowerMeasure_Runtime) == 16);
static_assert(sizeof(SRunningProgram_StateValues) == 33);

// ---- layouts ----

inline void ErrorStatesLayout(FieldCodec& c, ErrorStates& e) {
    using W = SErrorStates;
    // A reference, not a copy, so values the codec reads land in the caller's record.
    auto& s = e.settings;
    c.u8(W::Errors, s.bErrors);
    c.u8(W::Warnings, s.bWarnings);
    c.u8(W::ProducerMannedErrors, s.producer_bMannedErrors);
    c.u8(W::GroupsErrors, s.groups_bErrors);
    c.u8(W::GroupsActualGroupErrors, s.groups_bActualGroupErrors);
    c.u8(W::InputsAnalogErrors, s.inputsAnalog_bErrors);
    c.u8(W::InputsBinaryErrors, s.inputsBinary_bErrors);
    c.u8(W::OutputAnalogErrors, s.outputAnalog_bErrors);
    // The host array sets the bound, while the wire has room for four pairs; a fifth would start
    // at 16 and overlap the first binary output.
    for (std::size_t i = 0; i < s.inputsAnalog_Channels.size(); ++i) {
        c.u8(W::InputAnalog(i) + W::InputAnalogErrors, s.inputsAnalog_Channels[i].bErrors);
        c.u8(W::InputAnalog(i) + W::InputAnalogCalibrationErrors,
             s.inputsAnalog_Channels[i].bCalibrationErrors);
    }
    // Eight entries fill 16..23; a ninth would fall on DeviceSettingsErrors at 24.
    for (std::size_t i = 0; i < s.outputBinary_abErrors.size(); ++i)
        c.u8(W::FirstOutputBinary + i, s.outputBinary_abErrors[i]);
    c.u8(W::DeviceSettingsErrors, s.deviceSettings_Errors);
    c.u8(W::DevicePrinterErrors, s.devicePrinter_Errors);
    c.u8(W::DeviceNetworkErrors, s.deviceNetwork_bErrors);
    c.u8(W::PowerCheckErrors, s.powerCheck_bErrors);
    c.u8(W::ProgramsSettingsErrors, e.programs.bSettingsErrors);
    c.u8(W::ProgramsStateErrors, e.programs.bStateErrors);
    c.u8(W::RecordErrors, e.record.bErrors);
    auto& r = e.runtime;
    c.u8(W::RuntimeErrors, r.bErrors);
    c.u8(W::RuntimeWarnings, r.bWarnings);
    c.u8(W::RtcWarnings, r.rtc_bWarnings);
    c.u8(W::PowerCheckRuntimeErrors, r.powerCheck.bErrors);
    c.u8(W::PowerCheckWarning, r.powerCheck.bWarning);
    // The on and off durations are two separate runs of three bytes, not interleaved: phase 2 uses
    // 39 and 42. The bound comes from the wire, so both host arrays must hold at least three
    // entries.
    for (std::size_t i = 0; i < W::PowerPhases; ++i) {
        c.u8(W::FirstFailureDurationOn + i, r.powerCheck.phases_abFailureDurationOn[i]);
        c.u8(W::FirstFailureDurationOff + i, r.powerCheck.phases_abFailureDurationOff[i]);
    }
    for (std::size_t i = 0; i < r.measure.inputsAnalog_Channels.size(); ++i) {
        auto& ch = r.measure.inputsAnalog_Channels[i];
        // For input 1 the block starts at 51, its last used byte is 51 + 5 = 56, and the reserved
        // 57 and 58 are passed over.
        const std::size_t at = W::Measure(i);
        c.u8(at + W::MeasureErrors, ch.bErrors);
        c.u8(at + W::MeasureWarnings, ch.bWarnings);
        c.u8(at + W::ConvertIsTooHigh, ch.bConvertIsTooHigh);
        c.u8(at + W::ConvertIsTooLow, ch.bConvertIsTooLow);
        c.u8(at + W::ValueIsTooHigh, ch.bValueIsTooHigh);
        c.u8(at + W::ValueIsTooLow, ch.bValueIsTooLow);
    }
    c.u8(W::KtyErrors, r.measure.KTY.bErrors);
    c.u8(W::KtyWarnings, r.measure.KTY.bWarnings);
    c.u8(W::KtyValueIsTooHigh, r.measure.KTY.bValueIsTooHigh);
    c.u8(W::KtyValueIsTooLow, r.measure.KTY.bValueIsTooLow);
    c.u8(W::ProgramStateWarnings, r.programState.bWarnings);
    c.u8(W::ProgramStateErrors, r.programState.bErrors);
}

inline void MonitoredLayout(FieldCodec& c, Info_TrackedValues_Monitored& m) {
    using W = SInfo_TrackedValues_Monitored;
    c.i16(W::MinEnvTemperature, m.iMinEnvTemperature);
    c.i16(W::MaxEnvTemperature, m.iMaxEnvTemperature);
    // One index drives both arrays, so aiMaximalValue must be at least as long as aiMinimalValue.
    // Input 3 uses 14 for its minimum and 22 for its maximum.
    for (std::size_t i = 0; i < m.aiMinimalValue.size(); ++i) {
        c.i16(W::FirstMinimal + 2 * i, m.aiMinimalValue[i]);
        c.i16(W::FirstMaximal + 2 * i, m.aiMaximalValue[i]);
    }
    c.u32(W::RunningTime, m.dwRunningTime);
    c.u32(W::ClearingTime, m.dwClearingTime);
    for (std::size_t i = 0; i < m.adwRelaysTimes.size(); ++i)
        c.u32(W::FirstRelayTime + 4 * i, m.adwRelaysTimes[i]);
}

// The status goes to the global part.
inline void GlobalAllLayout(FieldCodec& c, Info_TrackedValues_GlobalAll& g) {
    using W = SInfo_TrackedValues_GlobalAll;
    using T = SInfo_TurnOnOff_Times;
    c.u8(W::ActualIndex, g.global.bActualIndex);
    c.u32(W::CountOfTurnOn, g.global.dwCountOfTurnOn);
    c.u32(W::ProgramRunCount, g.global.dwProgramRunCount);
    // Both offsets add up: entry 1 starts at 32, so its turn-on time is at 36 and its turn-off
    // time at 40.
    for (std::size_t i = 0; i < g.turnOnOff.size(); ++i) {
        c.u32(W::Times(i) + T::TurnOn, g.turnOnOff[i].dwTurnOn);
        c.u32(W::Times(i) + T::TurnOff, g.turnOnOff[i].dwTurnOff);
    }
}

// Serves both the reply and the request that stores the settings, so moving a field changes what
// is sent as well as what is read.
inline void PowerSettingsLayout(FieldCodec& c, PowerMeasure_Settings& p) {
    using W = SPowerMeasure_Settings;
    c.u8(W::Count, p.bCount);
    for (std::size_t i = 0; i < p.phase.size(); ++i)
        c.boolean(W::FirstPhase + i, p.phase[i]);
    c.u32(W::TimeOfChange, p.dwTimeOfChange);
}

inline void PowerRuntimeLayout(FieldCodec& c, PowerMeasure_Runtime& p) {
    using W = SPowerMeasure_Runtime;
    // The three counters end at byte 2, right before the warning; a fourth would overlap it.
    for (std::size_t i = 0; i < p.abChannelCounter.size(); ++i)
        c.u8(W::FirstChannelCounter + i, p.abChannelCounter[i]);
    c.u8(W::Warning, p.bWarning);
    for (std::size_t i = 0; i < p.abTestsResults.size(); ++i)
        c.u8(W::FirstTestResult + i, p.abTestsResults[i]);
}

inline void RunningStateLayout(FieldCodec& c, RunningProgram_StateValues& v) {
    using W = SRunningProgram_StateValues;
    c.enum8(W::ReadProgramFlag, v.readProgramFlag);
    c.u32(W::PeriodTime, v.steps.dwPeriodTime);
    c.u32(W::ProgramStopTime, v.steps.dwProgramStopTime);
    // The same index steps by two for the goals and by one for the reached flags: i = 3 gives 15
    // and 20. Both arrays must therefore have matching lengths.
    for (std::size_t i = 0; i < v.steps.aiGoalValue.size(); ++i) {
        c.i16(W::FirstGoalValue + 2 * i, v.steps.aiGoalValue[i]);
        c.u8(W::FirstValueReached + i, v.steps.abValueReached[i]);
    }
    c.u8(W::LastRiseStep, v.steps.bLastRiseStep);
    c.u8(W::FirstFallStep, v.steps.bFirstFallStep);
    // Goes through BooleanOne, unlike the power phases, which use the codec's own boolean: a byte
    // of 2 does not count as true here.
    DriverKit::BooleanOne(c, W::SignalizeThisStep, v.steps.bfSignalizeThisStep);
    c.u32(W::TimeOfStep, v.runtime.dwTimeOfStep);
    c.u32(W::TimeOfProgram, v.runtime.dwTimeOfProgram);
}

} // namespace Corvane::Controlers::K40::Wire
