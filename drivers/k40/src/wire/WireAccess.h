#pragma once

// Wire records of the access levels, with their layouts. Offsets (width in
// parentheses where wider than one byte); every byte not named is 0 in a
// request.

#include <cstddef>
#include <cstdint>

#include "driverk40/RecordsAccess.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Request of 0xF0 (login and logout).
//   0  level   1  password, 8 bytes, zero padded   9  0
struct SAccessLevel_LoginParameters : WireRecord<10> {
    static constexpr std::size_t Level = 0, Password = 1, PasswordWidth = 8;
};

// Reply of 0xF0.
//   0  status   1  the level granted
struct SAccessLevel_LogResult : WireRecord<2> {
    static constexpr std::size_t Status = 0, Level = 1;
};

// Request of 0xF1.
//   0  0   1  level   2  password, 8 bytes, zero padded   10..15  0
struct SAccessLevelOne_Password : WireRecord<16> {
    static constexpr std::size_t Level = 1, Password = 2, PasswordWidth = 8;
};

// Reply of 0xF2, no status byte.
//   0  user side (6)   6  serial side (6)
struct SAccessLevel_LogsStates : WireRecord<12> {
    static constexpr std::size_t User = 0, Serial = 6;
};

// Reply of 0xF4 (request: the level as SSerial_GetIndexed), request of 0xF5.
//   0  status (0 when written)   1  level   4  user_bfUsePassword   5  serial_bfUsePassword
//   6  user_bTimeOfValidity   7  serial_bTimeOfValidity   8  dwTimeOfChange (4; read only)
struct SAccessLevelOne_Settings : WireRecord<12> {
    static constexpr std::size_t Status = 0, Level = 1, UserUsePassword = 4, SerialUsePassword = 5,
                                 UserTimeOfValidity = 6, SerialTimeOfValidity = 7, TimeOfChange = 8;
};

static_assert(sizeof(SAccessLevel_LoginParameters) == 10);
static_assert(sizeof(SAccessLevel_LogResult) == 2);
static_assert(sizeof(SAccessLevelOne_Password) == 16);
static_assert(sizeof(SAccessLevel_LogState) == 6);
static_assert(sizeof(SAccessLevel_LogsStates) == 12);
static_assert(SAccessLevel_LogsStates::Serial + SAccessLevel_LogState::Size == SAccessLevel_LogsStates::Size);
static_assert(sizeof(SAccessLevelOne_Settings) == 12);

// ---- layouts ----

// One side's state, at offset at of the reply (read only).
inline void LogStateLayout(const FieldCodec& c, std::size_t at, AccessLevel_LogState& s) {
    using W = SAccessLevel_LogState;
    s.levelActive = static_cast<EAccessLevels>(c.get_u8(at + W::LevelActive));
    s.levelMinimal = static_cast<EAccessLevels>(c.get_u8(at + W::LevelMinimal));
    s.bTimeOfValidity = c.get_u8(at + W::TimeOfValidity);
    s.bInvalidLoginCount = c.get_u8(at + W::InvalidLoginCount);
    s.bTimeClearInvalidLogin = c.get_u8(at + W::TimeClearInvalidLogin);
    s.bTimeAtLastCommand = c.get_u8(at + W::TimeAtLastCommand);
}

inline void LogsStatesLayout(const FieldCodec& c, AccessLevel_LogsStates& s) {
    LogStateLayout(c, SAccessLevel_LogsStates::User, s.user);
    LogStateLayout(c, SAccessLevel_LogsStates::Serial, s.serial);
}

// The fields that travel in both directions; the time of change is read only.
inline void LevelSettingsLayout(FieldCodec& c, AccessLevelOne_Settings& s) {
    using W = SAccessLevelOne_Settings;
    c.enum8(W::Level, s.level);
    c.boolean(W::UserUsePassword, s.user_bfUsePassword);
    c.boolean(W::SerialUsePassword, s.serial_bfUsePassword);
    c.u8(W::UserTimeOfValidity, s.user_bTimeOfValidity);
    c.u8(W::SerialTimeOfValidity, s.serial_bTimeOfValidity);
    if (c.reading()) c.u32(W::TimeOfChange, s.dwTimeOfChange);
}

} // namespace Corvane::Controlers::K40::Wire
