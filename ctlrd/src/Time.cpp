/*
 * Converts between milliseconds since the epoch and UTC text, with no state kept between calls.
 * Formatting splits the count into a calendar day and the rest of that day. Parsing moves one
 * cursor over fixed-width fields, checks their ranges, then adds day, clock time and fraction
 * together.
 */
#include "Time.h"

#include <cstdio>

namespace ctlrd {

std::string IsoTime(TimeMs ms) {
    using namespace std::chrono;
    // floor rounds down before 1970 too, so inDay is never negative: -1 ms falls in day -1 with
    // 86399999 ms left and prints as 1969-12-31T23:59:59.999Z.
    const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    const year_month_day ymd(day);
    const TimeMs inDay = ms - duration_cast<milliseconds>(day.time_since_epoch()).count();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long long>(inDay / 3'600'000), static_cast<long long>(inDay / 60'000 % 60),
                  static_cast<long long>(inDay / 1000 % 60), static_cast<long long>(inDay % 1000));
    return text;
}

std::optional<TimeMs> ParseIsoTime(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::size_t pos = 0;
    auto number = [&](int digits, int& out) {
        out = 0;
        for (int i = 0; i < digits; ++i, ++pos) {
            if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
            out = out * 10 + (text[pos] - '0');
        }
        return true;
    };
    auto expect = [&](char c) { return pos < text.size() && text[pos++] == c; };
    if (!number(4, y) || !expect('-') || !number(2, mo) || !expect('-') || !number(2, d)) return std::nullopt;
    TimeMs fraction = 0;
    if (pos < text.size()) {
        if (!expect('T') || !number(2, h) || !expect(':') || !number(2, mi) || !expect(':') || !number(2, s))
            return std::nullopt;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            TimeMs scale = 100;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // The first digit counts 100 ms, so ".5" is 500. In ".1239" the scale has reached
                // 0 by the 9, which leaves 123: finer digits are cut off, not rounded.
                fraction += (text[pos++] - '0') * scale;
                scale /= 10;
            }
        }
        if (!expect('Z') || pos != text.size()) return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Second 60 is let through for leap seconds and simply added, so 23:59:60 becomes midnight of
    // the next day.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    const TimeMs dayMs = duration_cast<milliseconds>(sys_days(ymd).time_since_epoch()).count();
    return dayMs + ((h * 60 + mi) * 60 + s) * 1000LL + fraction;
}

} // namespace ctlrd
