/*
 * Declares the conversions between a device's 32-bit count of seconds, records of separate date
 * and time fields, the host's local time and display texts. The day tables and the four-year cycle
 * describe the device calendar, which starts in the leap year 2000.
 */
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "portlink/Export.h"

namespace Telvik::Clock {

// Device time has no zone: host values are local times.
using HostDateTime = std::chrono::local_seconds;

// A default record has day 0 and month 0, which is no valid date, so it must be filled before
// ToSysDateTime can succeed.
struct PORTLINK_API Info_DateTime {
    std::uint8_t bSecond = 0;
    std::uint8_t bMinute = 0;
    std::uint8_t bHour = 0;
    std::uint8_t bDay = 0;
    std::uint8_t bMonth = 0;
    std::uint16_t wYear = 0;

    std::string ToString() const;    // "08:05 3.7.2014"
    std::string ToStringHMS() const; // "8:05:09"
    // Raises std::out_of_range for fields that make no valid date or time.
    HostDateTime ToSysDateTime() const;
    void FromSysDateTime(HostDateTime value);
    std::uint16_t HoursInMinutes_Get() const noexcept;
    void HoursInMinutes_Set(std::uint16_t minutes) noexcept;

    friend bool operator==(const Info_DateTime&, const Info_DateTime&) = default;
};

struct Info_Time {
    std::uint8_t bSecond = 0;
    std::uint8_t bMinute = 0;
    // There is no day field to take the excess, and a full 32-bit count of seconds reaches 1193046
    // hours, far beyond 16 bits.
    std::uint32_t dwHour = 0;
};

// Device time values: 32-bit seconds since 2000-01-01 00:00:00, every fourth
// year a leap year.
class PORTLINK_API ClockConvertors {
public:
    static constexpr std::uint32_t sgc_dwFirstYear = 2000;
    // Days of the year that precede each month, counted from index 0 for January; the last entry
    // is the whole year. Neighbouring entries differ by a month's length: 59 - 31 gives the 28
    // days of February.
    static constexpr std::array<std::uint32_t, 13> sgc_adwDaysInYears{0,   31,  59,  90,  120, 151, 181,
                                                                      212, 243, 273, 304, 334, 365};
    static constexpr std::array<std::uint32_t, 13> sgc_adwDaysInYearsLeap{0,   31,  60,  91,  121, 152, 182,
                                                                          213, 244, 274, 305, 335, 366};
    // One cycle is 1461 days, leap year first. The largest count, 4294967295, is 49710 days and
    // 06:28:15; 34 cycles take 49674 days and the other 36 lead to 6 February 2136. This counts
    // 2100 as a leap year, unlike the Gregorian calendar.
    static constexpr std::array<std::uint32_t, 4> sgc_adwYears{366, 365, 365, 365};

    // Raises std::out_of_range outside 2000-01-01 00:00:00 .. 2136-02-06 06:28:15.
    static std::uint32_t ConvertTimeToSeconds(HostDateTime value);
    // The same from the record's fields; raises std::out_of_range for invalid fields.
    static std::uint32_t ConvertTimeToSeconds(const Info_DateTime& value);
    static void ConvertSecondsToTime(std::uint32_t seconds, Info_DateTime& out) noexcept;
    // The type of the second argument picks between the two record forms.
    static void ConvertSecondsToTime(std::uint32_t seconds, Info_Time& out) noexcept;
    static std::string ConvertSecondsToTime(std::uint32_t seconds);
    static std::string ConvertSecondsToTimeYMD_HMS(std::uint32_t seconds);
    static std::string ConvertSecondsToTimeDMYHM(std::uint32_t seconds);
    static std::string ConvertSecondsToElapsedTime(std::uint32_t seconds);
    static std::string ConvertSecondsToElapsedTimeHMS(std::uint32_t seconds);
    static std::string ConvertSecondsToElapsedTimeWithoutDays(std::uint32_t seconds);
    static std::string ConvertSecondsToElapsedShortTime(std::uint16_t value);
};

} // namespace Telvik::Clock
