#pragma once

#include <cstdint>

#include "portlink/FieldCodec.h"

// Wire records of the access levels. Offsets (width in parentheses where
// wider than one byte); every byte not named is 0 in a request.
namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::WireRecord;

// Request of 0xF0 (login and logout).
//   0  level   1  password, 8 bytes, zero padded   9  0
struct SAccessLevel_LoginParameters : WireRecord<10> {
    static constexpr std::size_t Level = 0, Password = 1, PasswordWidth = 8;
};

// Reply of 0xF0.
//   0  status   1  the level granted
struct SAccessLevel_LogResult : WireRecord<2> {};

// Request of 0xF1.
//   0  0   1  level   2  password, 8 bytes, zero padded   10..15  0
struct SAccessLevelOne_Password : WireRecord<16> {
    static constexpr std::size_t Level = 1, Password = 2, PasswordWidth = 8;
};

// One side's login state.
//   0  levelActive   1  levelMinimal   2  bTimeOfValidity   3  bInvalidLoginCount
//   4  bTimeClearInvalidLogin   5  bTimeAtLastCommand
struct SAccessLevel_LogState : WireRecord<6> {};

// Reply of 0xF2, no status byte.
//   0  user side (6)   6  serial side (6)
struct SAccessLevel_LogsStates : WireRecord<12> {
    static constexpr std::size_t User = 0, Serial = 6;
};

// Reply of 0xF4 (request: the level as SSerial_GetIndexed), request of 0xF5.
//   0  status (0 when written)   1  level   4  user_bfUsePassword   5  serial_bfUsePassword
//   6  user_bTimeOfValidity   7  serial_bTimeOfValidity   8  dwTimeOfChange (4; read only)
struct SAccessLevelOne_Settings : WireRecord<12> {};

static_assert(sizeof(SAccessLevel_LoginParameters) == 10);
static_assert(sizeof(SAccessLevel_LogResult) == 2);
static_assert(sizeof(SAccessLevelOne_Password) == 16);
static_assert(sizeof(SAccessLevel_LogState) == 6);
static_assert(sizeof(SAccessLevel_LogsStates) == 12);
static_assert(sizeof(SAccessLevelOne_Settings) == 12);

} // namespace Corvane::Controlers::K40::Wire
