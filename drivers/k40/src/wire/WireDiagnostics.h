#pragma once

#include <cstdint>

#include "portlink/FieldCodec.h"

// Wire records of the diagnostics. Multi-byte fields in the channel's byte
// order; every byte not named is 0 in a request, the status byte included.
namespace Corvane::Controlers::K40::Wire {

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
struct SErrorStates : WireRecord<81> {};

// Reply of 0x64 (request: SSerial_GetIndexed with the record type).
//   0  status   4  iMinEnvTemperature (2)   6  iMaxEnvTemperature (2)
//   8 + 2i  aiMinimalValue[i] (2)   16 + 2i  aiMaximalValue[i] (2), i = 0..3
//  24  dwRunningTime (4)   28  dwClearingTime (4)   32 + 4i  adwRelaysTimes[i] (4), i = 0..7
struct SInfo_TrackedValues_Monitored : WireRecord<64> {};

// One switch-on/switch-off entry, 16 bytes inside SInfo_TrackedValues_GlobalAll.
//   4  dwTurnOn (4)   8  dwTurnOff (4)
struct SInfo_TurnOnOff_Times : WireRecord<16> {
    static constexpr std::size_t TurnOn = 4, TurnOff = 8;
};

// Reply of 0x62.
//   0  status   1  bActualIndex   4  dwCountOfTurnOn (4)   8  dwProgramRunCount (4)
//  16 + 16i  SInfo_TurnOnOff_Times, i = 0..3
struct SInfo_TrackedValues_GlobalAll : WireRecord<80> {
    static constexpr std::size_t FirstTimes = 16;
};

// Reply of 0xA8, request of 0xA9.
//   0  status   1  bCount   2 + i  phase[i], i = 0..2   12  dwTimeOfChange (4)
struct SPowerMeasure_Settings : WireRecord<16> {};

// Reply of 0xAA, no status byte.
//   0 + i  abChannelCounter[i], i = 0..2   3  bWarning   4 + i  abTestsResults[i], i = 0..9
struct SPowerMeasure_Runtime : WireRecord<16> {};

// Reply of 0x76, no status byte.
//   0  readProgramFlag   1  steps.dwPeriodTime (4)   5  steps.dwProgramStopTime (4)
//   9 + 2i  steps.aiGoalValue[i] (2)   17 + i  steps.abValueReached[i], i = 0..3
//  21  bLastRiseStep   22  bFirstFallStep   23  bfSignalizeThisStep (only 1 is true)
//  25  runtime.dwTimeOfStep (4)   29  runtime.dwTimeOfProgram (4)
struct SRunningProgram_StateValues : WireRecord<33> {};

static_assert(sizeof(SErrorStates) == 81);
static_assert(sizeof(SInfo_TrackedValues_Monitored) == 64);
static_assert(sizeof(SInfo_TurnOnOff_Times) == 16);
static_assert(sizeof(SInfo_TrackedValues_GlobalAll) == 80);
static_assert(sizeof(SPowerMeasure_Settings) == 16);
static_assert(sizeof(SPowerMeasure_Runtime) == 16);
static_assert(sizeof(SRunningProgram_StateValues) == 33);

} // namespace Corvane::Controlers::K40::Wire
