// Device time values (seconds since 2000-01-01, every fourth year a leap year)
// and their host forms and texts.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "portlink/Clock.h"

namespace {

using namespace Telvik::Clock;
using namespace std::chrono;

// 36525 days are 25 four-year cycles of 1461 days. Second 0 is the first of 2000, so the last
// second of the span is one less than its length.
constexpr std::uint32_t kLast2099 = 36525u * 86400u - 1u; // 2099-12-31 23:59:59

// Builds a host time with no time zone attached, so no daylight-saving shift can disturb the
// comparisons.
HostDateTime Host(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// Stores the fields without checking them, which lets tests build impossible dates such as month
// 13. The narrowing casts expect values that fit the fields.
Info_DateTime Fields(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s) {
    Info_DateTime dt;
    dt.wYear = static_cast<std::uint16_t>(y);
    dt.bMonth = static_cast<std::uint8_t>(mo);
    dt.bDay = static_cast<std::uint8_t>(d);
    dt.bHour = static_cast<std::uint8_t>(h);
    dt.bMinute = static_cast<std::uint8_t>(mi);
    dt.bSecond = static_cast<std::uint8_t>(s);
    return dt;
}

// Counts from 2000 with the standard calendar, so expected values don't rest on the code under
// test. It fits dates up to February 2100; from then on the device's extra leap day puts its count
// 86400 ahead.
std::uint32_t Seconds(HostDateTime t) {
    return static_cast<std::uint32_t>((t - local_seconds{local_days{year{2000} / 1 / 1}}).count());
}

// From 2000 to 2099 the device's leap rule is the calendar's, so the host
// calendar is the reference.
TEST(ClockConvertorsTest, RoundTripsOverTheWholeCentury) {
    const auto epoch = local_days{year{2000} / 1 / 1};
    // 7 h 13 min 17 s steps reach every hour, minute and second value and every day of the year in turn.
    constexpr std::uint32_t step = 7 * 3600 + 13 * 60 + 17;
    std::uint64_t checked = 0;
    for (std::uint64_t t64 = 0; t64 <= kLast2099; t64 += step) {
        const auto t = static_cast<std::uint32_t>(t64);
        const HostDateTime host = local_seconds{epoch} + seconds{t};
        // Splitting at midnight gives the date from the whole days and the time of day from what
        // is left.
        const auto dayPoint = floor<days>(host);
        const year_month_day ymd{dayPoint};
        const hh_mm_ss hms{host - dayPoint};

        Info_DateTime dt;
        // The fields are compared one by one with the host calendar first, so the round trips
        // below start from a proven value.
        ClockConvertors::ConvertSecondsToTime(t, dt);
        ASSERT_EQ(dt.wYear, static_cast<int>(ymd.year())) << t;
        ASSERT_EQ(dt.bMonth, static_cast<unsigned>(ymd.month())) << t;
        ASSERT_EQ(dt.bDay, static_cast<unsigned>(ymd.day())) << t;
        ASSERT_EQ(dt.bHour, hms.hours().count()) << t;
        ASSERT_EQ(dt.bMinute, hms.minutes().count()) << t;
        ASSERT_EQ(dt.bSecond, hms.seconds().count()) << t;

        // Both overloads must return the starting count, one from the host time and one from the
        // device fields.
        ASSERT_EQ(ClockConvertors::ConvertTimeToSeconds(host), t);
        ASSERT_EQ(ClockConvertors::ConvertTimeToSeconds(dt), t);
        ASSERT_EQ(dt.ToSysDateTime(), host) << t;
        Info_DateTime back;
        // Converting the host time to fields has to give the same result as converting the raw
        // seconds, which closes the circle between the three forms.
        back.FromSysDateTime(host);
        ASSERT_EQ(back, dt) << t;
        ++checked;
    }
    // The step is 25997 s, which makes about 121,000 passes over the century. The check fails if a
    // changed step or bound leaves the loop with little to do.
    EXPECT_GT(checked, 100000u);
}

TEST(ClockConvertorsTest, NamedPointsOfTheCalendar) {
    struct Case {
        std::uint32_t seconds;
        Info_DateTime fields;
    };
    // Day 59 counted from zero is 29 February, as January and the 28 days before it make 59. Four
    // cycles of 1461 days are 16 years and lead to 2016. The largest count is 49710 days and 23295
    // s: 34 cycles reach 2136, the remaining 36 days reach 6 February, and the seconds make
    // 06:28:15.
    const Case cases[] = {
        {0, Fields(2000, 1, 1, 0, 0, 0)},
        {59u * 86400u + 12u * 3600u, Fields(2000, 2, 29, 12, 0, 0)},
        {4u * 1461u * 86400u - 1u, Fields(2015, 12, 31, 23, 59, 59)}, // last second of a four-year cycle
        {4u * 1461u * 86400u, Fields(2016, 1, 1, 0, 0, 0)},
        {366u * 86400u, Fields(2001, 1, 1, 0, 0, 0)},
        {kLast2099, Fields(2099, 12, 31, 23, 59, 59)},
        {0xFFFFFFFFu, Fields(2136, 2, 6, 6, 28, 15)},
    };
    for (const auto& c : cases) {
        Info_DateTime dt;
        ClockConvertors::ConvertSecondsToTime(c.seconds, dt);
        EXPECT_EQ(dt, c.fields) << c.seconds;
        EXPECT_EQ(ClockConvertors::ConvertTimeToSeconds(c.fields), c.seconds);
        // For the 2136 case this works only if the host time is converted through its date fields.
        // A plain difference of host times would be one day short, since the host calendar has no
        // 29 February 2100.
        EXPECT_EQ(ClockConvertors::ConvertTimeToSeconds(c.fields.ToSysDateTime()), c.seconds);
    }
}

// Both ends of the 32-bit range are tested one second inside and one second outside. Without the
// range check the count would wrap, and 06:28:16 would come out as second 0, the start of 2000.
TEST(ClockConvertorsTest, DateTimesOutsideTheDeviceRangeRaise) {
    EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(Host(1999, 12, 31, 23, 59, 59)), std::out_of_range);
    EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(Host(1999, 12, 31)), std::out_of_range);
    EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(Host(1970, 1, 1)), std::out_of_range);
    EXPECT_EQ(ClockConvertors::ConvertTimeToSeconds(Host(2136, 2, 6, 6, 28, 15)), 0xFFFFFFFFu);
    EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(Host(2136, 2, 6, 6, 28, 16)), std::out_of_range);
    EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(Host(2137, 1, 1)), std::out_of_range);
    EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(Host(9999, 12, 31)), std::out_of_range);
    // The overload for device fields has to keep the same limits as the one for host times.
    EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(Fields(1999, 12, 31, 23, 59, 59)), std::out_of_range);
    EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(Fields(2136, 2, 6, 6, 28, 16)), std::out_of_range);
}

// Each entry breaks one field just past its limit, with 2014 as a non-leap year for 29 February.
// The last is the all-zero value of a fresh Info_DateTime, which is therefore no valid date.
TEST(ClockConvertorsTest, InvalidFieldsRaiseTheRangeError) {
    const Info_DateTime bad[] = {
        Fields(2014, 0, 1, 0, 0, 0),   Fields(2014, 13, 1, 0, 0, 0),  Fields(2014, 1, 0, 0, 0, 0),
        Fields(2014, 1, 32, 0, 0, 0),  Fields(2014, 2, 29, 0, 0, 0),  Fields(2014, 4, 31, 0, 0, 0),
        Fields(2014, 1, 1, 24, 0, 0),  Fields(2014, 1, 1, 0, 60, 0),  Fields(2014, 1, 1, 0, 0, 60),
        Fields(0, 0, 0, 0, 0, 0),
    };
    for (const auto& dt : bad) {
        EXPECT_THROW(dt.ToSysDateTime(), std::out_of_range) << dt.ToString();
        EXPECT_THROW(ClockConvertors::ConvertTimeToSeconds(dt), std::out_of_range) << dt.ToString();
    }
    // The counterpart to the bad list: a true leap day at the last second of the day must pass.
    EXPECT_NO_THROW(Fields(2016, 2, 29, 23, 59, 59).ToSysDateTime());
}

TEST(ClockConvertorsTest, DeviceOnlyDate2100February29FormatsWithoutRaising) {
    // 3160857600 is 36525 days for the century plus 59 days, times 86400. The day ends 86399
    // seconds later.
    const std::uint32_t first = 3160857600u; // 2100-02-29 00:00:00 under the device's rule
    const std::uint32_t last = 3160943999u;
    Info_DateTime dt;
    ClockConvertors::ConvertSecondsToTime(first, dt);
    EXPECT_EQ(dt, Fields(2100, 2, 29, 0, 0, 0));
    // The fields are right for the device but can't become a host date, so the texts below have to
    // be made from the fields and not through ToSysDateTime.
    EXPECT_THROW(dt.ToSysDateTime(), std::out_of_range) << "no such host date";
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTime(first), "00:00 29.2.2100");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeYMD_HMS(first), "2100-02-29_00-00-00");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeDMYHM(first), "29.2.00 00:00");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeYMD_HMS(last), "2100-02-29_23-59-59");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeDMYHM(last), "29.2.00 23:59");
    // One second later the device and host calendars both name 1 March again, although their
    // second counts now differ by a day.
    ClockConvertors::ConvertSecondsToTime(last + 1, dt);
    EXPECT_EQ(dt, Fields(2100, 3, 1, 0, 0, 0));
}

TEST(ClockConvertorsTest, DateTimeTexts) {
    const std::uint32_t t = Seconds(Host(2014, 7, 3, 8, 5, 9));
    // Hours and minutes are padded to two digits, while day and month are not. Only the year-first
    // form pads all its parts, and the short form keeps the last two digits of the year, so 2000
    // becomes 00.
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTime(t), "08:05 3.7.2014");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeYMD_HMS(t), "2014-07-03_08-05-09");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeDMYHM(t), "3.7.14 08:05");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTime(0), "00:00 1.1.2000");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeYMD_HMS(0), "2000-01-01_00-00-00");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeDMYHM(0), "1.1.00 00:00");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTime(kLast2099), "23:59 31.12.2099");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeYMD_HMS(0xFFFFFFFFu), "2136-02-06_06-28-15");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeDMYHM(0xFFFFFFFFu), "6.2.36 06:28");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToTimeDMYHM(Seconds(Host(2021, 11, 25, 17, 30))), "25.11.21 17:30");

    const Info_DateTime dt = Fields(2014, 7, 3, 8, 5, 9);
    EXPECT_EQ(dt.ToString(), "08:05 3.7.2014");
    // The seconds text leaves the hour unpadded, so 8 stays one digit and midnight is 0:00:00.
    EXPECT_EQ(dt.ToStringHMS(), "8:05:09");
    EXPECT_EQ(Fields(2099, 12, 31, 23, 59, 59).ToStringHMS(), "23:59:59");
    EXPECT_EQ(Fields(2000, 1, 1, 0, 0, 0).ToStringHMS(), "0:00:00");
}

// One count is shown in three ways: days split off, hours running on past 24, and days dropped.
// For the first case, 2 days and 3 hours give 2-03, then 51 since 2 * 24 + 3 = 51, then 3.
TEST(ClockConvertorsTest, DurationTexts) {
    struct Case {
        std::uint32_t seconds;
        const char* elapsed;
        const char* hms;
        const char* withoutDays;
    };
    const Case cases[] = {
        {2 * 86400 + 3 * 3600 + 4 * 60 + 5, "2-03:04:05", "51:04:05", "3:04:05"},
        {0, "0-00:00:00", "0:00:00", "0:00:00"},
        {86399, "0-23:59:59", "23:59:59", "23:59:59"},
        {86400, "1-00:00:00", "24:00:00", "0:00:00"},
        {0xFFFFFFFFu, "49710-06:28:15", "1193046:28:15", "6:28:15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockConvertors::ConvertSecondsToElapsedTime(c.seconds), c.elapsed);
        EXPECT_EQ(ClockConvertors::ConvertSecondsToElapsedTimeHMS(c.seconds), c.hms);
        EXPECT_EQ(ClockConvertors::ConvertSecondsToElapsedTimeWithoutDays(c.seconds), c.withoutDays);
    }
    // The short form has minutes and seconds only, and the minutes are not carried into hours:
    // 6000 s give 100:00, and 65535 s give 1092:15 as 1092 * 60 + 15.
    EXPECT_EQ(ClockConvertors::ConvertSecondsToElapsedShortTime(125), "02:05");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToElapsedShortTime(0), "00:00");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToElapsedShortTime(59), "00:59");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToElapsedShortTime(6000), "100:00");
    EXPECT_EQ(ClockConvertors::ConvertSecondsToElapsedShortTime(65535), "1092:15");

    // This overload fills a duration, not a date, so the hours keep growing instead of turning
    // into days. The largest count needs 1193046 hours, more than a 16-bit field could hold.
    Info_Time d;
    ClockConvertors::ConvertSecondsToTime(2 * 86400 + 3 * 3600 + 4 * 60 + 5, d);
    EXPECT_EQ(d.dwHour, 51u);
    EXPECT_EQ(d.bMinute, 4);
    EXPECT_EQ(d.bSecond, 5);
    ClockConvertors::ConvertSecondsToTime(0xFFFFFFFFu, d);
    EXPECT_EQ(d.dwHour, 1193046u);
    EXPECT_EQ(d.bMinute, 28);
    EXPECT_EQ(d.bSecond, 15);
}

TEST(InfoDateTimeTest, TimeOfDayInMinutes) {
    Info_DateTime dt = Fields(2014, 7, 3, 8, 5, 9);
    // 8 * 60 + 5 = 485; the nine seconds are left out.
    EXPECT_EQ(dt.HoursInMinutes_Get(), 485);
    dt.HoursInMinutes_Set(1500); // 25 hours: reduced to the day
    EXPECT_EQ(dt, Fields(2014, 7, 3, 1, 0, 9)) << "the date and the seconds stay";
    dt.HoursInMinutes_Set(0);
    EXPECT_EQ(dt, Fields(2014, 7, 3, 0, 0, 9));
    // 65535 is 45 full days of 1440 minutes plus 735, and 735 minutes are 12:15.
    dt.HoursInMinutes_Set(65535);
    EXPECT_EQ(dt.bHour, 12);
    EXPECT_EQ(dt.bMinute, 15);
    EXPECT_EQ(Info_DateTime{}, Fields(0, 0, 0, 0, 0, 0)) << "constructed zero";
}

} // namespace
