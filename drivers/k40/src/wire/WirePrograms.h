#pragma once

// Wire records of the K40's program commands (0x70/0x71, 0x80 to 0x87).
// Each is exactly its payload size and all zero until filled; fields are
// read and written through FieldCodec at the offsets listed (widths in
// parentheses, one byte where none is given; multi-byte fields in the
// channel's byte order).

#include <cstddef>
#include <cstdint>

#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40::Wire {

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
    static constexpr std::size_t RelayOffset(std::size_t i) noexcept { return FirstRelay + SProgramOne_Relay::Size * i; }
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
static_assert(SProgramOne_RelaysAll::RelayOffset(SProgramOne_RelaysAll::RelaysCount) == SProgramOne_RelaysAll::Size);
static_assert(sizeof(SProgramOne_Lock_Change) == 2);
static_assert(sizeof(SProgramsGlobal_Settings) == 16);

} // namespace Corvane::Controlers::K40::Wire
