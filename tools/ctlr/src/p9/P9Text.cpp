/*
 * Converts between the P9's stored numbers and readable text, in both directions. Parsers and the
 * clock conversion return an empty optional for input they cannot represent, and callers turn that
 * into their own message. Clock bytes go through the two packed decimal helpers, and the weekday
 * is derived from a day count.
 */
#include "P9Text.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "portlink/Clock.h"

namespace ctlr {

namespace E = Corvane::Controlers::P9::equiterm;

namespace {
// Puts the tens in the high half and the units in the low half: 59 becomes 0x59. It holds for
// values up to 99.
std::uint8_t Bcd(unsigned v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}
std::optional<unsigned> FromBcd(std::uint8_t b) {
    // A half above 9 is no decimal digit, so 0x5A gives nothing.
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
    return (b >> 4) * 10u + (b & 0x0Fu);
}
// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(int y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before. 2000-03-01 gives 11017, and the weekday formula turns that into
    // 2, a Wednesday.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned mp = m > 2 ? m - 3 : m + 9;
    const unsigned doy = (153 * mp + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}
constexpr std::array<const char*, 7> DayNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
} // namespace

const char* DayName(std::size_t day) {
    return day < DayNames.size() ? DayNames[day] : "?";
}

std::string P9Number(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed, decimals);
    return std::string(buffer.data(), r.ptr);
}

std::string Tenths(std::int32_t tenths) {
    const std::string sign = tenths < 0 ? "-" : "";
    // The sign is kept apart from the digits because -5 / 10 is 0: -5 tenths must read "-0.5", not
    // "0.5".
    const auto a = static_cast<std::uint32_t>(tenths < 0 ? -tenths : tenths);
    return fmt::format("{}{}.{}", sign, a / 10, a % 10);
}

std::optional<std::int16_t> ParseTenths(const std::string& text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up, so "21.5C" is refused, as are infinity and NaN.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    const double t = std::round(v * 10);
    if (t < -32768 || t > 32767) return std::nullopt;
    return static_cast<std::int16_t>(t);
}

std::string ClockOfDay(std::uint16_t minutes) {
    return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

std::optional<std::uint16_t> ParseClockOfDay(const std::string& text) {
    unsigned h = 0, m = 0;
    char tail = 0;
    // A third conversion means leftover text, so "06:300" fails, while "6:30" is accepted as 390.
    if (std::sscanf(text.c_str(), "%2u:%2u%c", &h, &m, &tail) != 2 || h > 23 || m > 59) return std::nullopt;
    return static_cast<std::uint16_t>(h * 60 + m);
}

std::string P9ClockText(const E::Equiterm_DateTime& t) {
    const auto minute = FromBcd(t.bMinute), hour = FromBcd(t.bHour), date = FromBcd(t.bDate),
               month = FromBcd(t.bMonth), year = FromBcd(t.bYear);
    // One bad byte is enough to show all six raw, since a partly decoded date would mislead.
    if (!minute || !hour || !date || !month || !year)
        return fmt::format("{:02X} {:02X} {:02X} {:02X} {:02X} {:02X} (minute hour day date month year)",
                           t.bMinute, t.bHour, t.bDay, t.bDate, t.bMonth, t.bYear);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} {}", 2000 + *year, *month, *date, *hour, *minute,
                       DayName(t.bDay));
}

std::optional<E::Equiterm_DateTime> P9ClockOf(const Telvik::Clock::Info_DateTime& t) {
    if (t.wYear < 2000 || t.wYear > 2099) return std::nullopt;
    E::Equiterm_DateTime d;
    d.bMinute = Bcd(t.bMinute);
    d.bHour = Bcd(t.bHour);
    // 1970-01-01 was a Thursday (day 3).
    d.bDay = static_cast<std::uint8_t>((DaysFromCivil(t.wYear, t.bMonth, t.bDay) % 7 + 7 + 3) % 7);
    d.bDate = Bcd(t.bDay);
    d.bMonth = Bcd(t.bMonth);
    d.bYear = Bcd(t.wYear % 100u);
    return d;
}

} // namespace ctlr
