#pragma once

// The K12X's error states: four bit sets whose meanings are the device's.

#include <cstdint>

#include "driverbase/Fields.h"

namespace Corvane::Controlers::K12X {

struct ErrorStates {
    std::uint8_t bValueErrors = 0;
    std::uint8_t bValueErrorsMirror = 0;
    std::uint8_t bSettingsErrors = 0;
    std::uint8_t bProcessErrors = 0;

    friend bool operator==(const ErrorStates&, const ErrorStates&) = default;
};
DRIVERBASE_FIELDS(ErrorStates, bValueErrors, bValueErrorsMirror, bSettingsErrors, bProcessErrors);

} // namespace Corvane::Controlers::K12X
