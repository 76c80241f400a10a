#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "portlink/FieldCodec.h"
#include "driverk40/Export.h"

// Access levels of the K40: login, passwords, and the settings of each level.
namespace Corvane::Controlers::K40 {

using Base::EAccessLevels;

// A level with its password. The password is a secret: the driver sends it
// masked in the trace and never puts it into an error text.
struct AccessLevelOne_Password {
    static constexpr std::size_t PasswordLength_Max = 8;

    EAccessLevels level = Base::level_logout;
    std::string szPassword; // at most 8 characters travel

    friend bool operator==(const AccessLevelOne_Password&, const AccessLevelOne_Password&) = default;
};
DRIVERBASE_FIELDS(AccessLevelOne_Password, level, szPassword);

// The login state of one side (keyboard or serial line).
struct AccessLevel_LogState {
    EAccessLevels levelActive = Base::level_logout;
    EAccessLevels levelMinimal = Base::level_logout;
    std::uint8_t bInvalidLoginCount = 0;
    std::uint8_t bTimeClearInvalidLogin = 0;
    std::uint8_t bTimeAtLastCommand = 0;
    std::uint8_t bTimeOfValidity = 0;

    friend bool operator==(const AccessLevel_LogState&, const AccessLevel_LogState&) = default;
};
DRIVERBASE_FIELDS(AccessLevel_LogState, levelActive, levelMinimal, bInvalidLoginCount, bTimeClearInvalidLogin,
                  bTimeAtLastCommand, bTimeOfValidity);

struct AccessLevel_LogsStates {
    AccessLevel_LogState user;
    AccessLevel_LogState serial;

    friend bool operator==(const AccessLevel_LogsStates&, const AccessLevel_LogsStates&) = default;
};
DRIVERBASE_FIELDS(AccessLevel_LogsStates, user, serial);

// The settings of one level.
struct AccessLevelOne_Settings {
    Base::KaErrors errors = Base::no_errors;
    EAccessLevels level = Base::level_logout;
    bool user_bfUsePassword = false;
    bool serial_bfUsePassword = false;
    std::uint8_t user_bTimeOfValidity = 0;
    std::uint8_t serial_bTimeOfValidity = 0;
    std::uint32_t dwTimeOfChange = 0; // read only: a write sends 0 in its place

    friend bool operator==(const AccessLevelOne_Settings&, const AccessLevelOne_Settings&) = default;
};
DRIVERBASE_FIELDS(AccessLevelOne_Settings, errors, level, user_bfUsePassword, serial_bfUsePassword,
                  user_bTimeOfValidity, serial_bTimeOfValidity, dwTimeOfChange);

using AccessLevel_LogResult = Base::AccessLevel_LogResult;

} // namespace Corvane::Controlers::K40

namespace Corvane::Controlers {

namespace K40::Wire {
// One side's login state as the device sends it, for a host that holds the
// raw bytes.
//   0  levelActive   1  levelMinimal   2  bTimeOfValidity   3  bInvalidLoginCount
//   4  bTimeClearInvalidLogin   5  bTimeAtLastCommand
struct SAccessLevel_LogState : Telvik::IO::CommunicationInterfaces::WireRecord<6> {
    static constexpr std::size_t LevelActive = 0, LevelMinimal = 1, TimeOfValidity = 2, InvalidLoginCount = 3,
                                 TimeClearInvalidLogin = 4, TimeAtLastCommand = 5;
};
static_assert(sizeof(SAccessLevel_LogState) == 6);
} // namespace K40::Wire

// Copies one wire login state (6 bytes) into its host record.
DRIVERK40_API void AccessLevel_LogsState_Copy(K40::AccessLevel_LogState& sDest,
                                              const K40::Wire::SAccessLevel_LogState* sSource);

} // namespace Corvane::Controlers
