#pragma once

// Access levels of the P9GK: login, passwords (a 16-bit number per level),
// the login states of the front panel and of the serial line, and the
// settings of each level.

#include <cstdint>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverp9gk/Export.h"

namespace Corvane::Controlers::P9GK {

using Base::EAccessLevels;

// A level with its password. The password is a secret: the driver sends it
// masked in the trace and never puts it into an error text.
struct AccessLevelOne_Password {
    EAccessLevels level = Base::level_logout;
    std::uint16_t password = 0;

    friend bool operator==(const AccessLevelOne_Password&, const AccessLevelOne_Password&) = default;
};
DRIVERBASE_FIELDS(AccessLevelOne_Password, level, password);

// The login state of one side (front panel or serial line). The times are
// the device's; the driver passes them through.
struct AccessLevel_LogState {
    EAccessLevels levelActive = Base::level_logout;
    EAccessLevels levelMinimal = Base::level_logout;
    std::uint8_t bTimeAtLastCommand = 0;
    std::uint8_t bTimeOfValidity = 0;

    friend bool operator==(const AccessLevel_LogState&, const AccessLevel_LogState&) = default;
};
DRIVERBASE_FIELDS(AccessLevel_LogState, levelActive, levelMinimal, bTimeAtLastCommand, bTimeOfValidity);

struct AccessLevel_LogsStates {
    AccessLevel_LogState user;   // the front panel
    AccessLevel_LogState serial; // the serial line

    friend bool operator==(const AccessLevel_LogsStates&, const AccessLevel_LogsStates&) = default;
};
DRIVERBASE_FIELDS(AccessLevel_LogsStates, user, serial);

// The settings of one level: whether each side needs the password, and how
// long a login lasts there.
struct AccessLevelOne_Settings {
    Base::KaErrors errors = Base::no_errors;
    EAccessLevels level = Base::level_logout;
    bool user_bfUsePassword = false;
    bool serial_bfUsePassword = false;
    std::uint8_t user_bTimeOfValidity = 0;
    std::uint8_t serial_bTimeOfValidity = 0;

    friend bool operator==(const AccessLevelOne_Settings&, const AccessLevelOne_Settings&) = default;
};
DRIVERBASE_FIELDS(AccessLevelOne_Settings, errors, level, user_bfUsePassword, serial_bfUsePassword,
                  user_bTimeOfValidity, serial_bTimeOfValidity);

using AccessLevel_LogResult = Base::AccessLevel_LogResult;

} // namespace Corvane::Controlers::P9GK

namespace Corvane::Controlers {

namespace P9GK::Wire {
struct SAccessLevel_LogState;
}

// Copies one wire login state (4 bytes) into its host record; a missing
// source leaves the record as it was.
DRIVERP9GK_API void AccessLevel_LogsState_Copy(P9GK::AccessLevel_LogState& sDest,
                                               const P9GK::Wire::SAccessLevel_LogState* sSource);

} // namespace Corvane::Controlers
