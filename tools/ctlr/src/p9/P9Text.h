#pragma once

// How the tool shows the P9's numbers: temperatures of the equithermal
// variant in tenths of a degree, day-program times in minutes after
// midnight, the clock in packed decimal bytes with day 0 = Monday.

#include <cstdint>
#include <optional>
#include <string>

#include "driverp9/RecordsEquiterm.h"

namespace Telvik::Clock {
struct Info_DateTime;
}

namespace ctlr {

// 21.5 with one decimal: "21.5"; a point whatever the locale.
std::string P9Number(double value, int decimals);
// Tenths of a degree: 215 -> "21.5".
std::string Tenths(std::int32_t tenths);
// "21.5", "-20", "7.25" (rounded) -> tenths; nothing when it is no number in range.
std::optional<std::int16_t> ParseTenths(const std::string& text);
// Minutes after midnight -> "06:30"; "06:30" -> 390.
std::string ClockOfDay(std::uint16_t minutes);
std::optional<std::uint16_t> ParseClockOfDay(const std::string& text);
// "2026-12-24 12:30 Thu", or the raw bytes when they are no packed decimal date.
std::string P9ClockText(const Corvane::Controlers::P9::equiterm::Equiterm_DateTime& t);
// The device's bytes for a time; nothing outside 2000..2099.
std::optional<Corvane::Controlers::P9::equiterm::Equiterm_DateTime>
P9ClockOf(const Telvik::Clock::Info_DateTime& t);
// Day numbers and names: 0 = Mon.
const char* DayName(std::size_t day);

} // namespace ctlr
