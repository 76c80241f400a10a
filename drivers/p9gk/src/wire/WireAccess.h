#pragma once

// Wire records of the P9GK's access levels. Offsets (width in parentheses
// where wider than one byte); every byte not named is 0 in a request.

#include <cstddef>
#include <cstdint>

#include "driverp9gk/RecordsAccess.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::P9GK::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Request of 0xF0 (login and logout).
//   0  level   1  password (2, unaligned)
struct SAccessLevel_LoginParameters : WireRecord<3> {
    static constexpr std::size_t Level = 0, Password = 1;
};

// Reply of 0xF0.
//   0  result byte   1  the level granted
struct SAccessLevel_LogResult : WireRecord<2> {
    static constexpr std::size_t Result = 0, Level = 1;
};

// Request of 0xF1.
//   0, 1  0   2  level   3  the new password (2, unaligned)
struct SAccessLevelOne_Password : WireRecord<5> {
    static constexpr std::size_t Level = 2, Password = 3;
};

// One side's login state.
//   0  active level   1  minimal level   2  time at the last command   3  time of validity
struct SAccessLevel_LogState : WireRecord<4> {
    static constexpr std::size_t LevelActive = 0, LevelMinimal = 1, TimeAtLastCommand = 2, TimeOfValidity = 3;
};

// Reply of 0xF2, no status byte: the front panel's state at 0, the serial
// line's at 4.
struct SAccessLevel_LogsStates : WireRecord<8> {
    static constexpr std::size_t User = 0, Serial = 4;
};

// One side's state, at offset `at` of a reply (read only, single bytes).
inline void LogStateLayout(const FieldCodec& c, std::size_t at, AccessLevel_LogState& s) {
    using W = SAccessLevel_LogState;
    s.levelActive = static_cast<EAccessLevels>(c.get_u8(at + W::LevelActive));
    s.levelMinimal = static_cast<EAccessLevels>(c.get_u8(at + W::LevelMinimal));
    s.bTimeAtLastCommand = c.get_u8(at + W::TimeAtLastCommand);
    s.bTimeOfValidity = c.get_u8(at + W::TimeOfValidity);
}

// Reply of 0xF4 (request: the level as SSerial_GetIndexed) and request of 0xF5.
//   0  status (0 in a request)   1  level
//   2  front-panel password required   3  front-panel time of validity
//   4  serial-line password required   5  serial-line time of validity
//   6, 7  not used
struct SAccessLevelOne_Settings : WireRecord<8> {
    static constexpr std::size_t Level = 1, UserUsePassword = 2, UserTimeOfValidity = 3,
                                 SerialUsePassword = 4, SerialTimeOfValidity = 5;
};

inline void LevelSettingsLayout(FieldCodec& c, AccessLevelOne_Settings& s) {
    using W = SAccessLevelOne_Settings;
    c.enum8(W::Level, s.level);
    c.boolean(W::UserUsePassword, s.user_bfUsePassword);
    c.u8(W::UserTimeOfValidity, s.user_bTimeOfValidity);
    c.boolean(W::SerialUsePassword, s.serial_bfUsePassword);
    c.u8(W::SerialTimeOfValidity, s.serial_bTimeOfValidity);
}

static_assert(sizeof(SAccessLevel_LoginParameters) == 3);
static_assert(sizeof(SAccessLevel_LogResult) == 2);
static_assert(sizeof(SAccessLevelOne_Password) == 5);
static_assert(sizeof(SAccessLevel_LogState) == 4);
static_assert(sizeof(SAccessLevel_LogsStates) == 8);
static_assert(SAccessLevel_LogsStates::Serial + SAccessLevel_LogState::Size == SAccessLevel_LogsStates::Size);
static_assert(sizeof(SAccessLevelOne_Settings) == 8);

} // namespace Corvane::Controlers::P9GK::Wire
