#pragma once

// Wire records of the K12X's program commands (0x70/0x71, 0x80 to 0x87),
// with their layouts. Offsets are bytes from the start of the record; byte 0
// of a reply is the status and 0 in the request; multi-byte fields in the
// channel's byte order.

#include <cstddef>
#include <cstdint>

#include "driverk12x/RecordsPrograms.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12X::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x80 (read, request SSerial_GetIndexed), request of 0x81.
//   0  status      1  validity     2  program number   3  steps count
//   4  lock level  5  program type 6  run count (2)
//   8  last change (4)             12 last run (4)
struct SProgramOne_Header : WireRecord<16> {
    static constexpr std::size_t Status = 0, Validity = 1, ProgramNumber = 2, StepsCount = 3, Lock = 4,
                                 ProgramType = 5, RunCount = 6, LastModify = 8, LastRunning = 12;
};

// Request of 0x84.
//   0  program number   1  step slot
struct SProgramOne_Step_Request : WireRecord<2> {
    static constexpr std::size_t ProgramNumber = 0, StepNumber = 1;
};

// Reply of 0x84, request of 0x85.
//   0  status        1  program number   2  step slot      3  flags
//   4  goal value (2, signed)            6  hold time (2)
//   8  step type     9  slope (2, signed, not aligned)     11 etap
//  12  rise time (2)                    14  signal setting 15 not used
struct SProgramOne_Step : WireRecord<16> {
    static constexpr std::size_t Status = 0, ProgramNumber = 1, StepNumber = 2, Flags = 3, GoalValue = 4,
                                 HoldTime = 6, StepType = 8, Slope = 9, StepEtap = 11, RiseTime = 12,
                                 Signalization = 14;
};

// Request of 0x86.
//   0  program number   1  relay index (0..3)
struct SProgramOne_RelayRequest : WireRecord<2> {
    static constexpr std::size_t ProgramNumber = 0, RelayIndex = 1;
};

// Reply of 0x86, request of 0x87: one relay.
//   0  status (the reply's is not evaluated)
//   1  program number, 2  relay index (both sent; not evaluated in a reply)
//   3  the device's function code
//   4  parameters (8), by function; bytes a function does not use are 0:
//        segments:  step mask (2) at 4
//        bands:     step mask (2) at 4, deviation plus at 6, deviation minus at 7
//        servo:     value off (2, signed) at 4, logic at 6, value on (2, signed) at 7
//        watching:  maximal value (2, signed) at 4
//        cooler:    start value (2, signed) at 4
//        any other: the raw area (4) at 4
struct SProgramOne_Relay : WireRecord<12> {
    static constexpr std::size_t Status = 0, ProgramNumber = 1, RelayIndex = 2, Function = 3, Params = 4,
                                 Params6 = 6, Params7 = 7;
};

// Reply of 0x70, request of 0x71: the settings of all programs.
//   0  status            1  shut-down time     2  exit etap
//   3  recording interval 4  repeat            5  time units
//   6  program type       7  record selection  8  not used (2)
//  10  signal setting    11  finish step in use 12 not used (4)
struct SProgramsSettings_Constants : WireRecord<16> {
    static constexpr std::size_t Status = 0, TimeOfShutDown = 1, ExitStepEtap = 2, RecordInterval = 3,
                                 RunRepeately = 4, TimeUnits = 5, ProgramType = 6, RecordSelected = 7,
                                 Signalization = 10, UsingFinishStep = 11;
};

static_assert(sizeof(SProgramOne_Header) == 16);
static_assert(sizeof(SProgramOne_Step_Request) == 2);
static_assert(sizeof(SProgramOne_Step) == 16);
static_assert(sizeof(SProgramOne_RelayRequest) == 2);
static_assert(sizeof(SProgramOne_Relay) == 12);
static_assert(sizeof(SProgramsSettings_Constants) == 16);

// ---- layouts, one per record for both directions ----

// Header bytes 1 to 15; the status byte is the caller's.
inline void HeaderLayout(FieldCodec& c, ProgramOne_Header& h) {
    using W = SProgramOne_Header;
    c.enum8(W::Validity, h.validity);
    c.u8(W::ProgramNumber, h.bProgramNumber);
    c.u8(W::StepsCount, h.bStepsCount);
    c.enum8(W::Lock, h.prgLock);
    c.enum8(W::ProgramType, h.programType);
    c.u16(W::RunCount, h.wRunCount);
    c.u32(W::LastModify, h.dwLastModify);
    c.u32(W::LastRunning, h.dwLastRunning);
}

// Step bytes 1 to 14, the program and slot numbers included.
inline void StepLayout(FieldCodec& c, ProgramOne_Step& s) {
    using W = SProgramOne_Step;
    c.u8(W::ProgramNumber, s.bProgramNumber);
    c.u8(W::StepNumber, s.bStepNumber);
    c.enum8(W::Flags, s.bFlags);
    c.i16(W::GoalValue, s.iGoalValue);
    c.u16(W::HoldTime, s.wHoldTime);
    c.enum8(W::StepType, s.stepType);
    c.i16(W::Slope, s.iSlope);
    c.enum8(W::StepEtap, s.stepEtap);
    c.u16(W::RiseTime, s.wRiseTime);
    c.u8(W::Signalization, s.bSignalization);
}

// The parameter area of a relay whose function (as the host names it) is
// `function`: only the bytes of that function.
inline void RelayParametersLayout(FieldCodec& c, ERelayProgramFunctions function, ProgramOne_Relay& r) {
    using W = SProgramOne_Relay;
    using F = ERelayProgramFunctions;
    switch (function) {
    case F::segments:
        c.u16(W::Params, r.segments.wStepSegments);
        break;
    case F::bands:
        c.u16(W::Params, r.band.wStepSegments);
        c.u8(W::Params6, r.band.bDeviationPlus);
        c.u8(W::Params7, r.band.bDeviationMinus);
        break;
    case F::servo:
        c.i16(W::Params, r.servo.sValueOff);
        c.u8(W::Params6, r.servo.bServoLogic);
        c.i16(W::Params7, r.servo.sValueOn);
        break;
    case F::watching:
        c.i16(W::Params, r.watching.sMaxValue);
        break;
    case F::cooler:
        c.i16(W::Params, r.cooler.sStartValue);
        break;
    default: // none, and every function the device does not number
        c.u32(W::Params, r.dwEraseThisArea);
        break;
    }
}

inline void GlobalSettingsLayout(FieldCodec& c, ProgramsGlobal_Settings& s) {
    using W = SProgramsSettings_Constants;
    c.u8(W::TimeOfShutDown, s.bTimeOfShutDown);
    c.enum8(W::ExitStepEtap, s.programExitStepEtap);
    c.u8(W::RecordInterval, s.bRecordInterval);
    c.u8(W::RunRepeately, s.bRunRepeately);
    c.u8(W::TimeUnits, s.bTimeUnits);
    c.u8(W::ProgramType, s.bProgramType);
    c.enum8(W::RecordSelected, s.bRecordSelected);
    c.u8(W::Signalization, s.bSignalization);
    c.u8(W::UsingFinishStep, s.bUsingFinishStep);
}

} // namespace Corvane::Controlers::K12X::Wire
