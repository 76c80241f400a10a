/*
 * Converts between device dates and the one text form the tool uses. Typed text is checked twice,
 * first for its shape and then against the calendar, and both failures raise the same command-line
 * error type.
 */
#include "Dates.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <stdexcept>

#include "Commands.h"
#include "portlink/Clock.h"

namespace ctlr {

using Telvik::Clock::Info_DateTime;

std::string DateText(const Info_DateTime& t) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.wYear, t.bMonth, t.bDay, t.bHour, t.bMinute,
                       t.bSecond);
}

std::string DeviceTimeText(std::uint32_t seconds) {
    Info_DateTime t;
    Telvik::Clock::ClockConvertors::ConvertSecondsToTime(seconds, t);
    return DateText(t);
}

Info_DateTime ParseDateTime(const std::string& text, const std::string& what) {
    if (text == "now") return LocalNow();
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char separator = 0, tail = 0;
    // The count of fields tells the forms apart: "2026-12-24 18:35:58" gives 7 and "2026-12-24
    // 18:35" gives 6. Any character after the seconds lands in tail, makes it 8 and is rejected.
    const int n = std::sscanf(text.c_str(), "%4u-%2u-%2u%c%2u:%2u:%2u%c", &y, &mo, &d, &separator, &h, &mi, &s, &tail);
    // The length of 16 keeps out six-field text with something left over, such as "2026-12-24
    // 18:35:" with its 17 characters.
    const bool full = n == 7, minutes = n == 6 && text.size() == 16;
    if ((!full && !minutes) || (separator != ' ' && separator != 'T'))
        throw CLI::ValidationError(what, "expected now or an ISO 8601 date and time (2026-12-24 18:35:58), got \"" +
                                             text + "\"");
    Info_DateTime t;
    t.wYear = static_cast<std::uint16_t>(y);
    t.bMonth = static_cast<std::uint8_t>(mo);
    t.bDay = static_cast<std::uint8_t>(d);
    t.bHour = static_cast<std::uint8_t>(h);
    t.bMinute = static_cast<std::uint8_t>(mi);
    t.bSecond = static_cast<std::uint8_t>(full ? s : 0);
    try {
        (void)t.ToSysDateTime(); // a real calendar date and time of day
    } catch (const std::out_of_range&) {
        throw CLI::ValidationError(what, "\"" + text + "\" is no valid date and time");
    }
    return t;
}

} // namespace ctlr
