#pragma once

// Dates as the tool shows and reads them: ISO 8601 in the host's local time,
// "2026-12-24 18:35:58", in every command. Device time has no zone.

#include <cstdint>
#include <string>

namespace Telvik::Clock {
struct Info_DateTime;
}

namespace ctlr {

// "2026-12-24 18:35:58"
std::string DateText(const Telvik::Clock::Info_DateTime& t);
// A device time value (seconds since 2000-01-01 00:00:00) as a date.
std::string DeviceTimeText(std::uint32_t seconds);
// "now", "2026-12-24 18:35:58", "2026-12-24T18:35:58" or "2026-12-24 18:35"
// (seconds 0); raises CLI::ValidationError naming `what` for anything else or
// for a date that is not in the calendar.
Telvik::Clock::Info_DateTime ParseDateTime(const std::string& text, const std::string& what);

} // namespace ctlr
