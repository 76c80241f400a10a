#pragma once

// The program relays' function codes, for the library's own code and its
// tests: the translation itself is private to the driver.

#include <cstdint>

#include "driverk12x/DeviceDriverK12X.h"

namespace Corvane::Controlers::K12X {

struct RelayCodes {
    static ERelayProgramFunctions FromMcu(std::uint8_t code) noexcept {
        return DeviceDriverK12X::RelayFunction_FromMcu(code);
    }
    static std::uint8_t ToMcu(ERelayProgramFunctions function) noexcept {
        return DeviceDriverK12X::RelayFunction_ToMcu(function);
    }
};

} // namespace Corvane::Controlers::K12X
