#pragma once

// Wire records of the K40's program commands (0x70/0x71, 0x80 to 0x87).
// Each is exactly its payload size and all zero until filled; fields are
// read and written through FieldCodec at the offsets listed (widths in
// parentheses, one byte where none is given; multi-byte fields in the
// channel's byte order).

#include <cstddef>
#include <cstdint>

#include "driverk40/RecordsPrograms.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x80 (header read), request of 0x81 (header write).
//   0  status (written as 0)     1  validity       2  lock level
//   3  program type              4  steps count    5  program number
//   6  reserved (2)
//   8  run count (4)            12  last change (4)   16  last run (4)
//  20  reserved (12)
struct SProgramOne_Header : WireRecord<32> {
    static constexpr std::size_t Status = 0, Validity = 1, Lock = 2, ProgramType = 3, StepsCount = 4,
                                 ProgramNumber = 5, RunCount = 8, LastModify = 12, LastRunning = 16;
};

// Request of 0x84 (step read).
//   0  program number   1  step number
struct SProgramOne_Step_Request : WireRecord<2> {
    static constexpr std::size_t ProgramNumber = 0, StepNumber = 1;
};

// Reply of 0x84 (step read), request of 0x85 (step write).
//   0  status (written as 0)   1  program type   2  phase   3  flags
//   4  step time (2)
//   6  program number (echoed in the reply)      7  step number (echoed)
//   8  reserved (4)
//  12  values, by the program type:
//        with time:  goal values 0..3 (2 each, signed) at 12, 14, 16, 18
//        with slope: slope (2, signed) at 12, goal value (2, signed) at 14
//        other types: none (written as 0, ignored when read)
struct SProgramOne_Step : WireRecord<20> {
    static constexpr std::size_t Status = 0, ProgramType = 1, StepEtap = 2, StepFlags = 3, StepTime = 4,
                                 ProgramNumber = 6, StepNumber = 7, Values = 12, Slope = 12, GoalValue = 14;
};

// One relay inside SProgramOne_RelaysAll; it never travels alone.
//   0  function
//   1  relay index (written from the record; ignored when read)
//   2  reserved (2)
//   4  parameters (4), by function:
//        segments, programStop: step mask (2) at 4
//        bands:                 step mask (2) at 4, deviation plus at 6, deviation minus at 7
//        servo:                 value off (2, signed) at 4, value on (2, signed) at 6
//        watching:              maximal value (2, signed) at 4
//        cooler:                start value (2, signed) at 4
//        none and above 6:      the whole area (4) at 4
struct SProgramOne_Relay : WireRecord<8> {
    static constexpr std::size_t Function = 0, RelayIndex = 1, Params = 4, ParamsHigh = 6, ParamsTop = 7;
};

// Reply of 0x86 (relay set read), request of 0x87 (relay set write).
//   0  status (written as 0)
//   1  program number (echoed in the reply; selects the program in the request)
//   2  reserved (14)
//  16  relay i at 16 + 8 i (i = 0..7), laid out as SProgramOne_Relay
struct SProgramOne_RelaysAll : WireRecord<80> {
    static constexpr std::size_t Status = 0, ProgramNumber = 1, FirstRelay = 16, RelaysCount = 8;
    static constexpr std::size_t RelayOffset(std::size_t i) noexcept {
        return FirstRelay + SProgramOne_Relay::Size * i;
    }
};

// Request of 0x83 (program lock).
//   0  program number   1  lock level
struct SProgramOne_Lock_Change : WireRecord<2> {
    static constexpr std::size_t ProgramNumber = 0, Lock = 1;
};

// Reply of 0x70, request of 0x71: the settings of all programs.
//   0  status (written as 0)   1  shut-down time    2  recorded programs
//   3  printed programs        4  exit phase        5  display selection
//   6  recording interval      7  sound (read: non-zero is on; written 0 or 1)
//   8  repeated runs           9  reserved (3)
//  12  time of change (4)
struct SProgramsGlobal_Settings : WireRecord<16> {
    static constexpr std::size_t Status = 0, TimeOfShutDown = 1, RecordSelected = 2, PrintSelected = 3,
                                 ExitStepEtap = 4, ShowOnDisplay = 5, RecordInterval = 6, SoundOn = 7,
                                 RunRepeately = 8, TimeOfChange = 12;
};

static_assert(sizeof(SProgramOne_Header) == 32);
static_assert(sizeof(SProgramOne_Step_Request) == 2);
static_assert(sizeof(SProgramOne_Step) == 20);
static_assert(sizeof(SProgramOne_Relay) == 8);
static_assert(sizeof(SProgramOne_RelaysAll) == 80);
static_assert(SProgramOne_RelaysAll::RelayOffset(SProgramOne_RelaysAll::RelaysCount) ==
              SProgramOne_RelaysAll::Size);
static_assert(sizeof(SProgramOne_Lock_Change) == 2);
static_assert(sizeof(SProgramsGlobal_Settings) == 16);

// ---- layouts, one per record for both directions ----

// Header bytes 1 to 19; the status byte is the caller's.
inline void HeaderLayout(FieldCodec& c, ProgramOne_Header& h) {
    c.enum8(SProgramOne_Header::Validity, h.validity);
    c.enum8(SProgramOne_Header::Lock, h.prgLock);
    c.enum8(SProgramOne_Header::ProgramType, h.programType);
    c.u8(SProgramOne_Header::StepsCount, h.bStepsCount);
    c.u8(SProgramOne_Header::ProgramNumber, h.bProgramNumber);
    c.u32(SProgramOne_Header::RunCount, h.dwRunCount);
    c.u32(SProgramOne_Header::LastModify, h.dwLastModify);
    c.u32(SProgramOne_Header::LastRunning, h.dwLastRunning);
}

// Step bytes 1 to 5 and the value area. The type comes first, so the value
// area follows the type byte of a reply when reading and the step's own type
// when writing; a type that is neither leaves the area alone (zero in a
// request, ignored in a reply).
inline void StepLayout(FieldCodec& c, ProgramOne_Step& s) {
    c.enum8(SProgramOne_Step::ProgramType, s.programType);
    c.enum8(SProgramOne_Step::StepEtap, s.stepEtap);
    c.enum8(SProgramOne_Step::StepFlags, s.stepFlags);
    c.u16(SProgramOne_Step::StepTime, s.wStepTime);
    if (s.programType == EProgramTypes::withTime) {
        for (std::size_t i = 0; i < s.valuesWithTime.aiGoalValues.size(); ++i)
            c.i16(SProgramOne_Step::Values + 2 * i, s.valuesWithTime.aiGoalValues[i]);
    } else if (s.programType == EProgramTypes::withSlope) {
        c.i16(SProgramOne_Step::Slope, s.valuesWithSlope.iSlope);
        c.i16(SProgramOne_Step::GoalValue, s.valuesWithSlope.iGoalValue);
    }
}

// One relay at offset o of the relay set: its function, and the parameters
// of that function only. A two-byte variant leaves the other two bytes of the
// area alone: zero in a request, untouched in the host record on reading.
inline void RelayLayout(FieldCodec& c, std::size_t o, ProgramOne_Relay& r) {
    using F = ERelayProgramFunctions;
    using R = SProgramOne_Relay;
    c.enum8(o + R::Function, r.programFunction);
    // The index byte is written from the record; a read takes the relay's
    // place in the set instead.
    if (c.writing()) c.put_u8(o + R::RelayIndex, r.bRelayIndex);
    switch (r.programFunction) {
    case F::segments:
        c.u16(o + R::Params, r.segments.wStepSegments);
        break;
    case F::bands:
        c.u16(o + R::Params, r.band.wStepSegments);
        c.u8(o + R::ParamsHigh, r.band.bDeviationPlus);
        c.u8(o + R::ParamsTop, r.band.bDeviationMinus);
        break;
    case F::servo:
        c.i16(o + R::Params, r.servo.sValueOff);
        c.i16(o + R::ParamsHigh, r.servo.sValueOn);
        break;
    case F::watching:
        c.i16(o + R::Params, r.watching.sMaxValue);
        break;
    case F::cooler:
        c.i16(o + R::Params, r.cooler.sStartValue);
        break;
    case F::programStop:
        c.u16(o + R::Params, r.programStop.wStepSegments);
        break;
    default: // none, and functions above 6: the raw area
        c.u32(o + R::Params, r.dwFreeThisArea);
        break;
    }
}

inline void RelaysLayout(FieldCodec& c, ProgramOne_RelaysAll& relays) {
    for (std::size_t i = 0; i < SProgramOne_RelaysAll::RelaysCount; ++i) {
        RelayLayout(c, SProgramOne_RelaysAll::RelayOffset(i), relays.relays[i]);
        if (c.reading()) relays.relays[i].bRelayIndex = static_cast<std::uint8_t>(i);
    }
}

inline void GlobalSettingsLayout(FieldCodec& c, ProgramsGlobal_Settings& s) {
    using G = SProgramsGlobal_Settings;
    c.u8(G::TimeOfShutDown, s.bTimeOfShutDown);
    c.enum8(G::RecordSelected, s.recordSelected);
    c.enum8(G::PrintSelected, s.printSelected);
    c.enum8(G::ExitStepEtap, s.programExitStepEtap);
    c.u8(G::ShowOnDisplay, s.bShowOnDisplay);
    c.u8(G::RecordInterval, s.bRecordInterval);
    c.boolean(G::SoundOn, s.bfSoundOn);
    c.u8(G::RunRepeately, s.bRunRepeately);
    c.u32(G::TimeOfChange, s.dwTimeOfChange);
}

} // namespace Corvane::Controlers::K40::Wire
