#pragma once

// Texts of the K40's settings shared by `ctlr settings` and the demo.

#include <cstdint>
#include <string>

#include "../Json.h"

namespace Corvane::Controlers {
class DeviceDriverK40;
}

namespace ctlr {
class Context;

// Reads the device, printer, communication and producer settings (and the
// baud-rate list for the names of the rates); fills json and returns the text.
std::string K40SettingsShow(Context& ctx, Corvane::Controlers::DeviceDriverK40& driver, Json& json);

// A device time value as "2024-05-17 08:09:10".
std::string K40TimeText(std::uint32_t seconds);

// A level as a person names it: "3 (technology)".
std::string K40LevelText(int level);
} // namespace ctlr
