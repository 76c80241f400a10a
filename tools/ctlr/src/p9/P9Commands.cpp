// `ctlr curve` and `ctlr week`: the heating curve and the day programs of the
// equithermal P9, shown readably and set from options or from their own JSON
// (the output of `--json` is accepted back as it stands).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../Context.h"
#include "../Features.h"
#include "../ProgramFiles.h"
#include "../Platform.h"
#include "P9Hooks.h"
#include "P9Text.h"
#include "driverp9/DeviceDriverP9.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverP9;
namespace E = Corvane::Controlers::P9::equiterm;

// Gets the P9 driver for the named operation and lets only an equithermal unit through. Callers
// use the returned reference at once, so this relies on ctx.Fail not returning.
DeviceDriverP9& Equithermal(Context& ctx, const std::string& operation) {
    auto& d = ctx.DriverAs<DeviceDriverP9>(Corvane::Controlers::p9, operation);
    if (!d.IsEquiterm()) ctx.Fail(operation, "this P9 has no equithermal regulation (variant p9j has)");
    return d;
}

// A JSON document from a file, or from standard input for "-".
Json ReadDocument(const std::string& path, const std::string& what) {
    // Both sources are read to their end before parsing. A file that cannot be opened is refused
    // first, so the message names the path instead of complaining about invalid JSON.
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(path);
        if (!in) throw CLI::ValidationError(what, "cannot read " + path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The parser's exception is turned into CLI11's own, named after the command, so that a broken
    // document ends like any other wrong argument.
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw CLI::ValidationError(what, std::string("not valid JSON: ") + e.what());
    }
}

// A record from its JSON; unknown keys are refused with their path.
template <class R> void RecordFromJson(const Json& doc, R& record, const std::string& what) {
    // The empty last argument starts the field path at the root of the document, so an error names
    // the field from the top level down.
    try {
        FromJson(doc, record, "");
    } catch (const JsonFieldError& e) {
        throw CLI::ValidationError(what, e.what());
    }
}

// ---- curve ----

std::string CurveText(const E::Equiterm_Settings& s) {
    std::string t = fmt::format("season        {}\n", s.bSeason);
    t += fmt::format("water         {} .. {} °C\n", Tenths(s.sMinTemp), Tenths(s.sMaxTemp));
    t += fmt::format("outside now   {} °C\n", Tenths(s.sOutsideTemp));
    t += fmt::format("points        {}\n", s.bTempCount);
    // The count comes from the device or a file, so the array's size bounds the loop too; a count
    // larger than the array prints just the entries that exist.
    for (std::size_t i = 0; i < s.bTempCount && i < s.stTemps.size(); ++i)
        t += fmt::format("  [{}] outside {:>6} °C -> water {:>6} °C\n", s.stTemps[i].bIndex,
                         Tenths(s.stTemps[i].sOutsideTemp), Tenths(s.stTemps[i].sWaterTemp));
    return t;
}

// ParseTenths gives nothing both for text that is no number and for one that does not fit 16 bits
// of tenths, so "abc" and "4000" (40000 tenths) are refused here alike.
std::int16_t TenthsOption(const std::string& text, const std::string& what) {
    const auto v = ParseTenths(text);
    if (!v) throw CLI::ValidationError(what, "expected a temperature in degrees, got \"" + text + "\"");
    return *v;
}

void AddCurve(CLI::App& app, Context& ctx) {
    auto* curve = app.add_subcommand("curve", "The equithermal heating curve (P9 equithermal variant)");
    curve->callback([&ctx, curve] {
        // CLI11 runs the parent's callback for `curve set` as well; without this return the curve
        // would also be read and printed as if `curve` had been called alone.
        if (!curve->get_subcommands().empty()) return;
        auto& d = Equithermal(ctx, "curve");
        E::Equiterm_Settings s;
        ctx.Check("curve", d.Equiterm_Settings_Get(s));
        ctx.Print(ToJson(s), CurveText(s));
    });

    // An empty string means the option was not given. The season is an optional number instead,
    // because 0 is a setting the user may ask for.
    struct Options {
        std::string file;
        std::optional<int> season;
        std::string min, max;
        std::vector<std::string> points;
    };
    // CLI11 fills these fields while parsing, after AddCurve has returned; the copy of the pointer
    // held by the callback keeps them alive until then.
    auto o = std::make_shared<Options>();
    auto* set = curve->add_subcommand("set", "Change the curve: options, or the JSON of `ctlr --json curve`");
    set->add_option("JSON", o->file, "a file with the curve's JSON, or - for standard input");
    set->add_option("--season", o->season, "season setting")->check(CLI::Range(0, 255));
    set->add_option("--min", o->min, "lowest water temperature, degrees");
    set->add_option("--max", o->max, "highest water temperature, degrees");
    // Each --point takes one value, so a word after it is still free to be the JSON argument;
    // several points need the option repeated.
    set->add_option("--point", o->points, "OUTSIDE:WATER in degrees; up to 4, replacing all points")
        ->allow_extra_args(false);
    set->callback([&ctx, o] {
        auto& d = Equithermal(ctx, "curve set");
        E::Equiterm_Settings s;
        if (!o->file.empty()) {
            RecordFromJson(ReadDocument(o->file, "curve set"), s, "curve set");
        } else {
            // Set writes a whole record, so the present curve is read first and the settings
            // without an option go back as they were.
            ctx.Check("curve set", d.Equiterm_Settings_Get(s));
        }
        // The options are applied after either source and so win over the file: a file with season
        // 1 and `--season 2` writes 2. The range check on the option makes the narrowing cast
        // exact.
        if (o->season) s.bSeason = static_cast<std::uint8_t>(*o->season);
        if (!o->min.empty()) s.sMinTemp = TenthsOption(o->min, "--min");
        if (!o->max.empty()) s.sMaxTemp = TenthsOption(o->max, "--max");
        if (!o->points.empty()) {
            // This has to come before the loop, which uses the option's position as the index into
            // stTemps.
            if (o->points.size() > E::Equiterm_Settings::MaxPoints)
                throw CLI::ValidationError("--point", "the curve has at most 4 points");
            s.bTempCount = static_cast<std::uint8_t>(o->points.size());
            for (std::size_t i = 0; i < o->points.size(); ++i) {
                const auto& p = o->points[i];
                const auto colon = p.find(':');
                if (colon == std::string::npos)
                    throw CLI::ValidationError("--point", "expected OUTSIDE:WATER, got \"" + p + "\"");
                // "-10:45.5" is split at its first colon and stored as -100 and 455 tenths. Points
                // are numbered from 0 in the order they were given.
                s.stTemps[i] = E::SVEquitermTemp{static_cast<std::uint8_t>(i),
                                                 TenthsOption(p.substr(0, colon), "--point"),
                                                 TenthsOption(p.substr(colon + 1), "--point")};
            }
        }
        // A count taken from JSON or from the device has not passed the --point check, so it is
        // tested here, just before the write.
        if (s.bTempCount > E::Equiterm_Settings::MaxPoints)
            throw CLI::ValidationError("curve set", "bTempCount: the curve has at most 4 points");
        ctx.Check("curve set", d.Equiterm_Settings_Set(s));
        ctx.Print(ToJson(s), "curve written\n" + CurveText(s));
    });
}

// ---- week ----

std::string DaysText(std::size_t first, std::size_t last) {
    // Days 0 to 4 give "Mon-Fri (days 0-4)", and day 2 alone gives "Wed (day 2)".
    if (first == last) return fmt::format("{} (day {})", DayName(first), first);
    return fmt::format("{}-{} (days {}-{})", DayName(first), DayName(last), first, last);
}

std::string ProgramText(const E::SVEquiterm_Day& day) {
    std::string t;
    for (std::size_t i = 0; i < day.bRecordCount && i < day.sRecord.size(); ++i) {
        const auto& r = day.sRecord[i];
        // The record keeps the temperature unsigned; the cast brings the sign back, so 65486 is
        // shown as -50 tenths, "-5.0".
        t += fmt::format("  {} {}{}", ClockOfDay(r.wTime), Tenths(static_cast<std::int16_t>(r.wTemperature)),
                         r.bRegulation == 0 ? " (off)" : "");
    }
    return t.empty() ? "  (no records)" : t;
}

// One line per run of days that share a program.
std::string WeekText(const E::Equiterm_TempCorrection& w) {
    std::string t;
    for (std::size_t d = 0; d < w.Day.size();) {
        const auto& day = w.Day[d];
        // The clamp keeps the loop moving and inside the week whatever the record holds: if day 3
        // names 0 as its last day, the run is day 3 alone and the loop goes on with day 4.
        const std::size_t last = std::clamp<std::size_t>(day.bLastDay, d, w.Day.size() - 1);
        t += fmt::format("{:<20} from record {:>3}:{}\n", DaysText(d, last), day.bIndex, ProgramText(day));
        d = last + 1;
    }
    return t;
}

// "06:00=21.0 08:00=18.5" (blanks or commas between entries).
std::vector<E::SVRecord> ParseProgram(const std::string& text) {
    std::vector<E::SVRecord> records;
    std::string normalized = text;
    // With commas turned into blanks the stream splits on both, and doubled separators produce no
    // empty entries.
    std::replace(normalized.begin(), normalized.end(), ',', ' ');
    std::istringstream in(normalized);
    std::string entry;
    while (in >> entry) {
        const auto eq = entry.find('=');
        // An entry without "=" leaves both values empty, so the one test below reports every kind
        // of malformed entry with its text.
        const auto time = eq == std::string::npos ? std::nullopt : ParseClockOfDay(entry.substr(0, eq));
        const auto temp = eq == std::string::npos ? std::nullopt : ParseTenths(entry.substr(eq + 1));
        if (!time || !temp)
            throw CLI::ValidationError("--program", "expected HH:MM=DEGREES, got \"" + entry + "\"");
        E::SVRecord r;
        // "06:00=21" becomes 360 minutes and 210 tenths. Regulation is set to 1 because
        // ProgramText shows 0 as off; the pool index and links are filled in later by SetRun.
        r.wTime = *time;
        r.wTemperature = static_cast<std::uint16_t>(*temp);
        r.bRegulation = 1;
        records.push_back(r);
    }
    if (records.empty()) throw CLI::ValidationError("--program", "no records given");
    // SetRun copies the records into a day's fixed array and relies on this limit, as it relies on
    // there being at least one record.
    if (records.size() > E::SVEquiterm_Day::MaxRecords)
        throw CLI::ValidationError("--program", "a day program has at most 24 records");
    // SetRun links neighbours of this vector, so the chain runs in time order however the entries
    // were typed. Entries with equal times keep their given order.
    std::stable_sort(records.begin(), records.end(),
                     [](const E::SVRecord& a, const E::SVRecord& b) { return a.wTime < b.wTime; });
    return records;
}

// Gives days first..last a new program of its own: the records go to pool
// places no day uses, linked in order; runs that overlapped the days keep
// their program on the days left to them.
void SetRun(E::Equiterm_TempCorrection& w, std::size_t first, std::size_t last,
            std::vector<E::SVRecord> records) {
    // Split the runs around the new one, then note the pool places still in use.
    for (std::size_t d = 0; d < w.Day.size(); ++d) {
        auto& day = w.Day[d];
        if (d < first)
            day.bLastDay = static_cast<std::uint8_t>(std::min<std::size_t>(day.bLastDay, first - 1));
        if (d > last)
            day.bFirstDay = static_cast<std::uint8_t>(std::max<std::size_t>(day.bFirstDay, last + 1));
    }
    // The places of every program the week holds now, those of the days
    // given included, stay as they are: until the days are written the
    // device keeps running the old programs. The pool's 255 places hold the
    // seven days' 24 records each and a new program besides.
    std::bitset<256> used;
    used.set(0xFF);
    for (std::size_t d = 0; d < w.Day.size(); ++d)
        for (std::size_t i = 0; i < w.Day[d].bRecordCount; ++i)
            used.set(w.Day[d].sRecord[i].bIndex);
    std::vector<std::uint8_t> places;
    for (std::size_t i = 0; i < 255 && places.size() < records.size(); ++i)
        if (!used.test(i)) places.push_back(static_cast<std::uint8_t>(i));
    if (places.size() < records.size()) throw ToolError("week set: the device's record pool is full");
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].bIndex = places[i];
        records[i].bPrevIndex = i == 0 ? E::SVRecord::NoRecord : places[i - 1];
        records[i].bNextIndex = i + 1 == records.size() ? E::SVRecord::NoRecord : places[i + 1];
    }
    for (std::size_t d = first; d <= last; ++d) {
        auto& day = w.Day[d];
        day.bFirstDay = static_cast<std::uint8_t>(first);
        day.bLastDay = static_cast<std::uint8_t>(last);
        day.bIndex = places[0];
        day.bRecordCount = static_cast<std::uint8_t>(records.size());
        std::copy(records.begin(), records.end(), day.sRecord.begin());
    }
}

void ParseDays(const std::string& text, std::size_t& first, std::size_t& last) {
    unsigned a = 0, b = 0;
    char tail = 0;
    // The trailing %c catches leftover text: "0-4" converts two values, "0-4x" three and is
    // refused. A lone "5" fails the first pattern and passes the second, which then serves as both
    // ends.
    const bool range = std::sscanf(text.c_str(), "%u-%u%c", &a, &b, &tail) == 2;
    const bool single = !range && std::sscanf(text.c_str(), "%u%c", &a, &tail) == 1;
    if (single) b = a;
    if (!(range || single) || a > b || b > 6)
        throw CLI::ValidationError("--days", "expected FIRST-LAST of 0..6 (0 = Monday)");
    first = a;
    last = b;
}

// Days first..last in words: "Mon-Wed (days 0-2)".
std::string DayList(std::size_t first, std::size_t last) {
    return first > last ? std::string("none") : DaysText(first, last);
}

// A part of the week read, and read once more when no valid reply came, as
// the long transfers do; a second failure ends the run (nothing was written).
template <class F> void ReadPart(Context& ctx, const std::string& what, F&& read) {
    auto r = read();
    if (!Corvane::Controlers::Base::KaErrors_Decoder::IsSuccess(r)) r = read();
    ctx.Check(what, r);
}

// What `week set --days` needs of the device: the seven day records, and the
// chain of each program once (not once per day of its run): the pool places
// they hold are not written.
E::Equiterm_TempCorrection ReadWeekLinks(Context& ctx, DeviceDriverP9& d) {
    E::Equiterm_TempCorrection w;
    for (std::uint8_t day = 0; day < w.Day.size(); ++day)
        ReadPart(ctx, fmt::format("week set: reading day {}", day), [&] { return d.Equiterm_Day_Get(day, w.Day[day]); });
    std::set<std::uint8_t> chains;
    for (const auto& day : w.Day)
        if (day.bIndex != E::SVRecord::NoRecord) chains.insert(day.bIndex);
    for (const std::uint8_t start : chains) {
        E::SVEquiterm_Day chain;
        std::set<std::uint8_t> seen;
        for (std::uint8_t at = start; at != E::SVRecord::NoRecord;) {
            if (chain.bRecordCount == E::SVEquiterm_Day::MaxRecords || !seen.insert(at).second)
                ctx.Fail("week set", fmt::format("the program from pool record {} is longer than 24 records or "
                                                 "comes back on itself; nothing was written",
                                                 start),
                         ExitStatus::refused);
            auto& record = chain.sRecord[chain.bRecordCount];
            ReadPart(ctx, fmt::format("week set: reading pool record {}", at), [&] { return d.Equiterm_Record_Get(at, record); });
            ++chain.bRecordCount;
            at = record.bNextIndex;
        }
        for (auto& day : w.Day)
            if (day.bIndex == start) {
                day.bRecordCount = chain.bRecordCount;
                day.sRecord = chain.sRecord;
            }
    }
    return w;
}

// Writes the week: the records of each program to write, then the seven day
// records in day order (the device takes them so, from Monday). The records
// come first: until a day points at them they change nothing. Each exchange
// is one part; a signal, or a reply lost twice to a record or once to a day,
// stops the write between two, and the message says which days the device
// has and which it has not.
// `freshPlaces`: the records go to places no day uses.
void WriteWeek(Context& ctx, DeviceDriverP9& d, E::Equiterm_TempCorrection& w, const std::vector<std::size_t>& programs,
               bool freshPlaces) {
    namespace B = Corvane::Controlers::Base;
    constexpr std::size_t lastDay = E::Equiterm_TempCorrection::Days - 1;
    std::size_t records = 0;
    for (const auto day : programs) records += w.Day[day].bRecordCount;
    std::size_t recordsWritten = 0, daysWritten = 0;
    bool dayInFlight = false; // the write of day daysWritten got no valid reply
    const auto stop = [&](const std::string& cause, int code) {
        std::string what = cause + ": ";
        if (daysWritten == 0 && !dayInFlight)
            what += fmt::format("no day was written ({} of the {} pool records written{}); not written: {}; ",
                                recordsWritten, records, freshPlaces ? ", in places no day uses" : "",
                                DayList(0, lastDay)) +
                    (freshPlaces ? "the week is as it was"
                                 : "the programs whose records were written are now partly the file's: write it again");
        else
            what += fmt::format("written: {}; {}not written: {}; the week is now partly the old one: write it again",
                                daysWritten == 0 ? std::string("nothing") : DayList(0, daysWritten - 1),
                                dayInFlight ? fmt::format("perhaps written: {}; ", DaysText(daysWritten, daysWritten))
                                            : std::string(),
                                DayList(daysWritten + (dayInFlight ? 1 : 0), lastDay));
        throw ToolError(fmt::format("{}: week set: {}", ctx.Where(), what), code,
                        Json{{"port", ctx.options.port},
                             {"address", ctx.options.address},
                             {"operation", "week set"},
                             {"what", what},
                             {"days_written", daysWritten},
                             {"days", lastDay + 1},
                             {"records_written", recordsWritten},
                             {"records", records}});
    };
    const auto part = [&](B::KaErrors r, const std::string& name) {
        if (!B::KaErrors_Decoder::IsSuccess(r))
            stop(fmt::format("no valid reply to {} (it may or may not have been taken)", name),
                 static_cast<int>(ExitStatus::noAnswer));
        if (const int signal = InterruptSignal(); signal != 0) stop(fmt::format("stopped by {}", SignalName(signal)), 128 + signal);
    };
    for (const auto day : programs)
        for (std::size_t i = 0; i < w.Day[day].bRecordCount; ++i) {
            // A record goes to its own place: sent once more when its reply
            // is lost, as the transfers do. A day record is not (the device
            // counts them), and a lost reply to one ends the write.
            auto& record = w.Day[day].sRecord[i];
            auto r = d.Equiterm_Record_Set(record);
            if (!B::KaErrors_Decoder::IsSuccess(r) && InterruptSignal() == 0) r = d.Equiterm_Record_Set(record);
            if (B::KaErrors_Decoder::IsSuccess(r)) ++recordsWritten;
            part(r, fmt::format("pool record {}", record.bIndex));
        }
    for (std::size_t day = 0; day <= lastDay; ++day) {
        const auto r = d.Equiterm_Day_Set(w.Day[day]);
        if (B::KaErrors_Decoder::IsSuccess(r)) ++daysWritten;
        else dayInFlight = true;
        part(r, fmt::format("the record of {}", DaysText(day, day)));
    }
}

// `week set FILE`: the whole week from the JSON of `ctlr --json week`, with no
// read first: each program once from the first day of its run, then the days.
void WriteWeekFile(Context& ctx, const std::string& file, Json document) {
    // The week is checked before the port is opened; the stamp, once the device is known.
    Json stamp = SplitStamp(document);
    E::Equiterm_TempCorrection w;
    RecordFromJson(document, w, "week set");
    for (std::size_t i = 0; i < w.Day.size(); ++i)
        if (w.Day[i].bRecordCount > E::SVEquiterm_Day::MaxRecords)
            throw CLI::ValidationError("week set", fmt::format("Day[{}].bRecordCount: at most 24 records", i));
    auto& d = Equithermal(ctx, "week set");
    ctx.TakeStamp(stamp, "week set", file);
    std::vector<std::size_t> programs;
    for (std::size_t day = 0; day < w.Day.size();
         day = std::max<std::size_t>(day + 1, static_cast<std::size_t>(w.Day[day].bLastDay) + 1))
        programs.push_back(day);
    WriteWeek(ctx, d, w, programs, false);
    ctx.Print(ToJson(w), "week written\n" + WeekText(w));
}

void AddWeek(CLI::App& app, Context& ctx) {
    auto* week = app.add_subcommand("week", "The day programs of the week (P9 equithermal variant)");
    week->callback([&ctx, week] {
        if (!week->get_subcommands().empty()) return;
        auto& d = Equithermal(ctx, "week");
        E::Equiterm_TempCorrection w;
        ctx.Check("week", d.Equiterm_TempCorrection_Get(w));
        ctx.Print(ToJson(w), WeekText(w));
    });

    struct Options {
        std::string file, days, program;
    };
    auto o = std::make_shared<Options>();
    auto* set = week->add_subcommand("set", "Give days a program (--days 0-4 --program \"06:00=21 "
                                            "22:00=17\"), or write the JSON of `ctlr --json week`");
    set->add_option("JSON", o->file, "a file with the week's JSON, or - for standard input");
    set->add_option("--days", o->days, "FIRST-LAST, 0 = Monday; the days share the program");
    set->add_option("--program", o->program, "HH:MM=DEGREES entries");
    set->callback([&ctx, o] {
        if (o->file.empty() == (o->days.empty() || o->program.empty()))
            throw CLI::ValidationError("week set", "give either the JSON or both --days and --program");
        E::Equiterm_TempCorrection w;
        std::size_t first = 0, last = 0;
        std::vector<E::SVRecord> records;
        Json document;
        if (!o->file.empty()) {
            document = ReadDocument(o->file, "week set");
        } else {
            ParseDays(o->days, first, last);
            records = ParseProgram(o->program);
        }
        if (!o->file.empty()) return WriteWeekFile(ctx, o->file, std::move(document));
        auto& d = Equithermal(ctx, "week set");
        w = ReadWeekLinks(ctx, d);
        SetRun(w, first, last, std::move(records));
        WriteWeek(ctx, d, w, {first}, true);
        ctx.Print(ToJson(w), "week written\n" + WeekText(w));
    });
}

// A whole-device backup of a P9 holds the week's programs of an equithermal
// one (week.json); `program get|set|verify` take only `--all DIR` here.
void AddP9Backup(CLI::App& app, Context& ctx) {
    OnBackupOnly(app, ctx, Corvane::Controlers::p9, "P9", "the week's programs of a P9j", [&ctx](const std::string& what) {
        if (!ctx.DriverAs<DeviceDriverP9>(Corvane::Controlers::p9, what).IsEquiterm())
            ctx.Fail(what, "this P9 has no programs, and no week programs (variant p9j has): nothing to back up");
        DeviceBackup b;
        b.parts.push_back({"week",
                           [&ctx] {
                               E::Equiterm_TempCorrection w;
                               ctx.Check("week", Equithermal(ctx, "week").Equiterm_TempCorrection_Get(w));
                               return ToJson(w);
                           },
                           [&ctx](const std::string& file) { WriteWeekFile(ctx, file, ReadDocument(file, "week set")); }});
        return b;
    });
}

} // namespace

void AddP9Commands(CLI::App& app, Context& ctx) {
    AddCurve(app, ctx);
    AddWeek(app, ctx);
    AddP9Backup(app, ctx);
}

} // namespace ctlr
