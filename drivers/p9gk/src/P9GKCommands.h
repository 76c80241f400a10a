#pragma once

// The P9GK's command codes, in numeric order. The common commands (0x00 to
// 0x12, 0x60, 0x61) belong to the base driver, those of the kind to
// driverbase/family/CommandCodes.h.

#include <cstdint>

#include "driverbase/family/CommandCodes.h"

namespace Corvane::Controlers::P9GK::Command {

// The codes every model of the kind shares.
using namespace Family::Command;

inline constexpr std::uint8_t Calendar_Settings_Get = 0xC0;
inline constexpr std::uint8_t Calendar_Settings_Set = 0xC1;
inline constexpr std::uint8_t CalendarTable_Item_Get = 0xC2; // count and the whole table too
inline constexpr std::uint8_t CalendarTable_Item_Set = 0xC3; // the whole table too
inline constexpr std::uint8_t CalendarData_Item_Get = 0xC4;  // count too
inline constexpr std::uint8_t CalendarData_Item_Set = 0xC5;

} // namespace Corvane::Controlers::P9GK::Command
