/*
 * Converts between device time (an unsigned 32-bit count of seconds from 2000-01-01 00:00:00),
 * separate date and time fields and the host's calendar, and formats times as text. The device
 * treats a year as leap whenever four divides it, including 2100. Both conversions to seconds end
 * in toSeconds, which relies on its callers for valid fields; the date texts go the other way,
 * through ConvertSecondsToTime. Dates that do not fit raise std::out_of_range.
 */
#include "portlink/Clock.h"

#include <cstdio>
#include <stdexcept>

namespace Telvik::Clock {

namespace {
using namespace std::chrono;

template <class... A> std::string format(const char* pattern, A... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool deviceLeap(std::uint32_t year) noexcept { return year % 4 == 0; }

constexpr std::uint64_t LastDeviceSecond = 0xFFFFFFFFull;

// Month must be 1 to 12 and day at least 1: the table lookup does not check them, so callers must.
std::uint32_t toSeconds(std::int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                        unsigned second) {
    const std::int64_t y = year - 2000;
    if (y < 0) throw std::out_of_range("date before 2000-01-01 has no device time");
    const auto& table = deviceLeap(static_cast<std::uint32_t>(year)) ? ClockConvertors::sgc_adwDaysInYearsLeap
                                                                     : ClockConvertors::sgc_adwDaysInYears;
    // (y + 3) / 4 counts the leap days of earlier years only: 1 for 2004 (from 2000) and 2 for
    // 2005. The current year's own leap day comes from the table.
    const std::int64_t days = y * 365 + (y + 3) / 4 + (static_cast<std::int64_t>(day) - 1) + table[month - 1];
    const std::int64_t total = days * 86400 + second + (minute + hour * 60ll) * 60;
    // The largest count is 49710 days plus 06:28:15. The sum is 64-bit so that a later date is
    // caught here instead of wrapping to an early one.
    if (total < 0 || static_cast<std::uint64_t>(total) > LastDeviceSecond)
        throw std::out_of_range("date after 2136-02-06 06:28:15 has no device time");
    return static_cast<std::uint32_t>(total);
}
} // namespace

std::string Info_DateTime::ToString() const {
    return format("%02u:%02u %u.%u.%u", unsigned{bHour}, unsigned{bMinute}, unsigned{bDay}, unsigned{bMonth},
                  unsigned{wYear});
}

std::string Info_DateTime::ToStringHMS() const {
    return format("%u:%02u:%02u", unsigned{bHour}, unsigned{bMinute}, unsigned{bSecond});
}

HostDateTime Info_DateTime::ToSysDateTime() const {
    const year_month_day ymd{year{wYear}, month{bMonth}, day{bDay}};
    // The host calendar decides here, so 2100-02-29 throws although the device's leap rule accepts
    // it.
    if (!ymd.ok() || bHour > 23 || bMinute > 59 || bSecond > 59)
        throw std::out_of_range("the fields make no valid date and time");
    return local_days{ymd} + hours{bHour} + minutes{bMinute} + seconds{bSecond};
}

void Info_DateTime::FromSysDateTime(HostDateTime value) {
    // floor, unlike a truncating cast, keeps the time of day non-negative for values before the
    // clock's epoch.
    const auto dayPoint = floor<days>(value);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss hms{value - dayPoint};
    wYear = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
    bMonth = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
    bDay = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
    bHour = static_cast<std::uint8_t>(hms.hours().count());
    bMinute = static_cast<std::uint8_t>(hms.minutes().count());
    bSecond = static_cast<std::uint8_t>(hms.seconds().count());
}

std::uint16_t Info_DateTime::HoursInMinutes_Get() const noexcept {
    return static_cast<std::uint16_t>(bHour * 60u + bMinute);
}

void Info_DateTime::HoursInMinutes_Set(std::uint16_t minutes) noexcept {
    // Whole days are dropped: 1500 minutes gives 01:00. The seconds field keeps its value.
    bHour = static_cast<std::uint8_t>((minutes / 60u) % 24u);
    bMinute = static_cast<std::uint8_t>(minutes % 60u);
}

std::uint32_t ClockConvertors::ConvertTimeToSeconds(HostDateTime value) {
    const auto dayPoint = floor<days>(value);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss hms{value - dayPoint};
    // The host has no 2100-02-29 but the device counts it, so 2100-02-28 and 2100-03-01 come out
    // two days apart.
    return toSeconds(static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), static_cast<unsigned>(hms.hours().count()),
                     static_cast<unsigned>(hms.minutes().count()), static_cast<unsigned>(hms.seconds().count()));
}

std::uint32_t ClockConvertors::ConvertTimeToSeconds(const Info_DateTime& v) {
    if (v.bMonth < 1 || v.bMonth > 12 || v.bDay < 1 || v.bHour > 23 || v.bMinute > 59 || v.bSecond > 59)
        throw std::out_of_range("the fields make no valid date and time");
    const auto& table = deviceLeap(v.wYear) ? sgc_adwDaysInYearsLeap : sgc_adwDaysInYears;
    // The table holds running day totals, so the difference of two neighbours is the month's
    // length. The month check above must come first, as it keeps both indexes in range.
    if (v.bDay > table[v.bMonth] - table[v.bMonth - 1u]) throw std::out_of_range("no such day in that month");
    return toSeconds(v.wYear, v.bMonth, v.bDay, v.bHour, v.bMinute, v.bSecond);
}

void ClockConvertors::ConvertSecondsToTime(std::uint32_t seconds, Info_DateTime& out) noexcept {
    std::uint32_t t = seconds;
    out.bSecond = static_cast<std::uint8_t>(t % 60);
    t /= 60;
    out.bMinute = static_cast<std::uint8_t>(t % 60);
    t /= 60;
    out.bHour = static_cast<std::uint8_t>(t % 24);
    t /= 24;
    // 1461 days are four years with one leap day. That holds for every group of four under the
    // device's rule, so no century correction is needed.
    const std::uint32_t q = t / 1461;
    std::uint32_t year = sgc_dwFirstYear + 4 * q;
    t -= 1461 * q;
    for (std::uint32_t length : sgc_adwYears) {
        if (t < length) break;
        t -= length;
        ++year;
    }
    // From here t is the day of the year counted from 1, to compare with the running totals. Day
    // index 59 of 2000 becomes 60, which does not exceed the total of 60 through February; taking
    // off January's 31 leaves February 29.
    t += 1;
    const auto& table = deviceLeap(year) ? sgc_adwDaysInYearsLeap : sgc_adwDaysInYears;
    std::uint32_t month = 1;
    while (month < 12 && t > table[month]) ++month;
    t -= table[month - 1];
    out.bDay = static_cast<std::uint8_t>(t);
    out.bMonth = static_cast<std::uint8_t>(month);
    out.wYear = static_cast<std::uint16_t>(year);
}

void ClockConvertors::ConvertSecondsToTime(std::uint32_t seconds, Info_Time& out) noexcept {
    out.bSecond = static_cast<std::uint8_t>(seconds % 60);
    out.bMinute = static_cast<std::uint8_t>((seconds / 60) % 60);
    // Hours are not reduced to a day: 90000 seconds gives 25:00:00.
    out.dwHour = seconds / 3600;
}

std::string ClockConvertors::ConvertSecondsToTime(std::uint32_t seconds) {
    Info_DateTime dt;
    ConvertSecondsToTime(seconds, dt);
    return dt.ToString();
}

// The date texts are formatted from the device's own fields, so that dates the
// host calendar lacks (2100-02-29 under the device's leap rule) still print.
std::string ClockConvertors::ConvertSecondsToTimeYMD_HMS(std::uint32_t seconds) {
    Info_DateTime dt;
    ConvertSecondsToTime(seconds, dt);
    return format("%04u-%02u-%02u_%02u-%02u-%02u", unsigned{dt.wYear}, unsigned{dt.bMonth}, unsigned{dt.bDay},
                  unsigned{dt.bHour}, unsigned{dt.bMinute}, unsigned{dt.bSecond});
}

std::string ClockConvertors::ConvertSecondsToTimeDMYHM(std::uint32_t seconds) {
    Info_DateTime dt;
    ConvertSecondsToTime(seconds, dt);
    return format("%u.%u.%02u %02u:%02u", unsigned{dt.bDay}, unsigned{dt.bMonth}, dt.wYear % 100u,
                  unsigned{dt.bHour}, unsigned{dt.bMinute});
}

std::string ClockConvertors::ConvertSecondsToElapsedTime(std::uint32_t seconds) {
    // 90061 seconds gives "1-01:01:01".
    return format("%u-%02u:%02u:%02u", seconds / 86400u, (seconds / 3600u) % 24u, (seconds / 60u) % 60u,
                  seconds % 60u);
}

std::string ClockConvertors::ConvertSecondsToElapsedTimeHMS(std::uint32_t seconds) {
    return format("%u:%02u:%02u", seconds / 3600u, (seconds / 60u) % 60u, seconds % 60u);
}

std::string ClockConvertors::ConvertSecondsToElapsedTimeWithoutDays(std::uint32_t seconds) {
    // Whole days vanish without a sign: 90061 seconds gives "1:01:01", where the HMS form gives
    // "25:01:01".
    return format("%u:%02u:%02u", (seconds / 3600u) % 24u, (seconds / 60u) % 60u, seconds % 60u);
}

std::string ClockConvertors::ConvertSecondsToElapsedShortTime(std::uint16_t value) {
    // The first part is not wrapped and may grow past two digits: 3665 gives "61:05" and 65535
    // gives "1092:15".
    return format("%02u:%02u", value / 60u, value % 60u);
}

} // namespace Telvik::Clock
