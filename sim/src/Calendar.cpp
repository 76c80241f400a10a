/*
 * Converts between calendar dates and a 32-bit count of seconds that starts at midnight on 1
 * January 2000. Both directions walk whole years and then whole months with the same leap-year and
 * month-length helpers, so one undoes the other. The counts carry no time zone; the current time
 * is taken from the host's local time and goes through the same conversion.
 */
#include "ctlrsim/Calendar.h"

#include <ctime>

namespace ctlrsim {

namespace {

bool leap(unsigned year) noexcept { return year % 4 == 0; }

unsigned daysInMonth(unsigned month, unsigned year) noexcept {
    static constexpr unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

} // namespace

std::optional<std::uint32_t> DeviceSeconds(const DeviceDate& d) noexcept {
    // The month is tested before daysInMonth uses it as an index into its table.
    if (d.year < 2000 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.month, d.year) ||
        d.hour > 23 || d.minute > 59 || d.second > 59)
        return std::nullopt;
    std::uint64_t days = 0;
    for (unsigned y = 2000; y < d.year; ++y) days += leap(y) ? 366u : 365u;
    for (unsigned m = 1; m < d.month; ++m) days += daysInMonth(m, d.year);
    // Only days already past count: 1 March 2000 gives 31 + 29 + 0 = 60, which is 5184000 seconds
    // at midnight.
    days += d.day - 1u;
    const std::uint64_t s = days * 86400u + d.hour * 3600u + d.minute * 60u + std::uint64_t{d.second};
    if (s > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(s);
}

DeviceDate DeviceDateOf(std::uint32_t seconds) noexcept {
    DeviceDate d;
    d.second = static_cast<std::uint8_t>(seconds % 60);
    d.minute = static_cast<std::uint8_t>(seconds / 60 % 60);
    d.hour = static_cast<std::uint8_t>(seconds / 3600 % 24);
    std::uint32_t days = seconds / 86400;
    unsigned year = 2000;
    while (days >= (leap(year) ? 366u : 365u)) {
        days -= leap(year) ? 366u : 365u;
        ++year;
    }
    unsigned month = 1;
    while (days >= daysInMonth(month, year)) {
        days -= daysInMonth(month, year);
        ++month;
    }
    d.year = static_cast<std::uint16_t>(year);
    d.month = static_cast<std::uint8_t>(month);
    d.day = static_cast<std::uint8_t>(days + 1);
    return d;
}

std::uint32_t DeviceSecondsNow() noexcept {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    DeviceDate d;
    // tm_sec can be 60 in a leap second, which DeviceSeconds would refuse, turning the result into
    // 0.
    d.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    d.minute = static_cast<std::uint8_t>(local.tm_min);
    d.hour = static_cast<std::uint8_t>(local.tm_hour);
    d.day = static_cast<std::uint8_t>(local.tm_mday);
    d.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    d.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    return DeviceSeconds(d).value_or(0);
}

} // namespace ctlrsim
