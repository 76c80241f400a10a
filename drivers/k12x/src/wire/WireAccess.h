#pragma once

// Wire records of the K12X's access levels. Offsets (width in parentheses
// where wider than one byte); every byte not named is 0 in a request.

#include <cstddef>
#include <cstdint>

#include "driverk12x/RecordsAccess.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12X::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Request of 0xF0 (login and logout).
//   0  level   1  password (2, unaligned)
struct SAccessLevel_LoginParameters : WireRecord<3> {
    static constexpr std::size_t Level = 0, Password = 1;
};

// Reply of 0xF0.
//   0  result byte   1  the level now active
struct SAccessLevel_LogResult : WireRecord<2> {
    static constexpr std::size_t Result = 0, Level = 1;
};

// Request of 0xF1.
//   0, 1  0   2  level   3  the new password (2, unaligned)
struct SAccessLevelOne_Password : WireRecord<5> {
    static constexpr std::size_t Level = 2, Password = 3;
};

// Reply of 0xF2, no status byte: the front panel's state at 0, the serial
// line's at 4, each as levelActive, levelMinimal, bTimeAtLastCommand,
// bTimeOfValidity.
struct SAccessLevel_LogsStates : WireRecord<8> {
    static constexpr std::size_t User = 0, Serial = 4;
};

inline void LogStateLayout(FieldCodec& c, std::size_t at, AccessLevel_LogState& s) {
    c.enum8(at + 0, s.levelActive);
    c.enum8(at + 1, s.levelMinimal);
    c.u8(at + 2, s.bTimeAtLastCommand);
    c.u8(at + 3, s.bTimeOfValidity);
}

inline void LogsStatesLayout(FieldCodec& c, AccessLevel_LogsStates& s) {
    LogStateLayout(c, SAccessLevel_LogsStates::User, s.user);
    LogStateLayout(c, SAccessLevel_LogsStates::Serial, s.serial);
}

// Reply of 0xF4 (request: the level as SSerial_GetIndexed) and request of 0xF5.
//   0  status (0 in a request)   1  level
//   2  front-panel password required   4  serial-line password required
//   3, 5..7  not used
struct SAccessLevelOne_Settings : WireRecord<8> {
    static constexpr std::size_t Level = 1, UserUsePassword = 2, SerialUsePassword = 4;
};

inline void LevelSettingsLayout(FieldCodec& c, AccessLevelOne_Settings& s) {
    c.enum8(SAccessLevelOne_Settings::Level, s.level);
    c.boolean(SAccessLevelOne_Settings::UserUsePassword, s.user_bfUsePassword);
    c.boolean(SAccessLevelOne_Settings::SerialUsePassword, s.serial_bfUsePassword);
}

static_assert(sizeof(SAccessLevel_LoginParameters) == 3);
static_assert(sizeof(SAccessLevel_LogResult) == 2);
static_assert(sizeof(SAccessLevelOne_Password) == 5);
static_assert(sizeof(SAccessLevel_LogsStates) == 8);
static_assert(sizeof(SAccessLevelOne_Settings) == 8);

} // namespace Corvane::Controlers::K12X::Wire
