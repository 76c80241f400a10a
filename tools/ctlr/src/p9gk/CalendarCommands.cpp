// The P9GK's answers to `ctlr calendar` (the calendar's settings, its table
// with the chain of each entry, and the free data items; with --write FILE
// a calendar in the JSON of `ctlr --json calendar`, checked whole before
// anything is written) and to `ctlr acquire`.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../Acquisition.h"
#include "../Context.h"
#include "../Features.h"
#include "../Platform.h"
#include "../ProgramFiles.h"
#include "driverp9gk/P9GKCatalog.h"
#include "P9GKHooks.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverP9GK;
using Corvane::Controlers::p9gk;
namespace P = Corvane::Controlers::P9GK;
namespace B = Corvane::Controlers::Base;
using Item = P::CalendarData_Item;

// An exclusive bound: a wTimeAt of 1439 (23:59) passes the check in Problems, 1440 is refused.
constexpr std::uint16_t MinutesPerDay = 24 * 60;
// The end-of-chain mark narrowed to a byte, so that it compares directly with the byte-wide links
// of table entries and items.
constexpr std::uint8_t NoLink = static_cast<std::uint8_t>(Item::InvalidIndex);

DeviceDriverP9GK& Driver(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverP9GK>(p9gk, operation);
}

// The family derivation comes with the version reply: when that read was
// missed, what the unit can do is unknown, and that is the line's failure.
void RequireVersionRead(Context& ctx, const DeviceDriverP9GK& d, const std::string& operation) {
    // Has to come before FamilyDerivation() is judged; otherwise a lost reply would be reported as
    // a feature the unit lacks. The noAnswer status keeps the two cases apart for scripts too.
    if (!d.IdentificationRead().version)
        ctx.Fail(operation, "the version (with the family derivation) was not read: no valid reply",
                 ExitStatus::noAnswer);
}

// The driver offers every operation to every P9GK; the tool asks only a unit
// whose family derivation says it has the feature.
DeviceDriverP9GK& Calendared(Context& ctx) {
    auto& d = Driver(ctx, "calendar");
    RequireVersionRead(ctx, d, "calendar");
    const auto variant = d.FamilyDerivation();
    // The version check above has passed, so a mismatch here is a real property of the unit; the
    // raw derivation byte goes into the message to show what was judged.
    if (variant.ControlType() != P::dfd_calendar)
        ctx.Fail("calendar", fmt::format("this P9GK is not calendar-controlled (family derivation 0x{:02X})",
                                         variant.bFamilyDerivation));
    return d;
}

// Works through the same two gates as Calendared, but the second asks CanAcquire() instead of the
// control type, so acquiring does not depend here on the unit being calendar-controlled.
DeviceDriverP9GK& Acquiring(Context& ctx) {
    auto& d = Driver(ctx, "acquire");
    RequireVersionRead(ctx, d, "acquire");
    const auto variant = d.FamilyDerivation();
    if (!variant.CanAcquire())
        ctx.Fail("acquire", fmt::format("this P9GK keeps no measured records (family derivation 0x{:02X})",
                                        variant.bFamilyDerivation));
    return d;
}

std::string TypeName(P::ECalendarType t) {
    switch (t) {
    case P::one_value:
        return "one value";
    case P::daily:
        return "daily";
    case P::weekly:
        return "weekly";
    }
    // Reached by a value outside the enumeration, which can come from the device: 7 is shown as
    // "(7)" rather than stopping the listing.
    return fmt::format("({})", static_cast<int>(t));
}

// The calendar as the device holds it.
struct Calendar {
    P::Calendar_Settings settings;
    P::CalendarTable table;
    // The position is the item number: ReadCalendar appends items 0, 1, 2 and so on without gaps,
    // and ChainText uses a link directly as an index into this vector.
    std::vector<Item> items;
};

// Reads settings, table and item count, then the items one exchange at a time. Each result goes
// through Check under its own name, so a failure tells which read it was.
Calendar ReadCalendar(Context& ctx, DeviceDriverP9GK& d) {
    Calendar c;
    ctx.Check("calendar: settings", d.Calendar_Settings_Get(c.settings));
    ctx.Check("calendar: table", d.CalendarTable_Get(c.table));
    std::int32_t count = 0;
    ctx.Check("calendar: data items", d.CalendarData_Item_Count(count));
    for (std::int32_t i = 0; i < count; ++i) {
        Item item(i);
        ctx.Check(fmt::format("calendar: data item {}", i), d.CalendarData_Item_Get(item));
        c.items.push_back(item);
    }
    return c;
}

// One entry's chain from its first item along the next links, each item
// once; a link that leads nowhere is named.
std::string ChainText(const Calendar& c, std::uint8_t first) {
    // Follows the links through the items already read, without asking the device again. With item
    // 3 linking to 5 and 5 back to 3, the text lists 3 and 5 and ends with "(back to item 3)". An
    // entry whose first link is the end mark gives an empty text.
    std::string t;
    std::set<std::int32_t> seen;
    for (std::int32_t at = first; at != Item::InvalidIndex;) {
        // Tested before the vector is indexed, because links come from the device as they are:
        // with 10 items, a link to 12 ends the text with a note instead of reading past the end.
        if (at < 0 || static_cast<std::size_t>(at) >= c.items.size())
            return t + fmt::format("      (a link to item {}, which the device does not have)\n", at);
        // Each pass either adds a new item number or leaves here, so a chain that loops cannot
        // keep the listing running.
        if (!seen.insert(at).second) return t + fmt::format("      (back to item {})\n", at);
        const Item& item = c.items[static_cast<std::size_t>(at)];
        t += fmt::format("    {:>6}  {:>6}  control type {}  (item {})\n", item.TimeAtToString(), item.sValue,
                         item.bControlType, at);
        at = item.Index_Next();
    }
    return t;
}

// The three keys are the ones ParseFile accepts, so what is shown or backed up can be written
// back. Renaming one here means renaming it there.
Json CalendarJson(const Calendar& c) {
    Json json;
    json["Calendar_Settings"] = ToJson(c.settings);
    json["CalendarTable"] = ToJson(c.table);
    json["CalendarData_Item"] = ToJson(c.items);
    return json;
}

void Show(Context& ctx, DeviceDriverP9GK& d) {
    const Calendar c = ReadCalendar(ctx, d);
    const auto& s = c.settings;
    std::string t = fmt::format("Calendar: {}, control type {}, transition speed {}\n",
                                TypeName(s.calendarType), s.bControlType, s.sControlTransitionSpeed);
    // The table's array may be absent, which counts as no entries; the loop below then does not
    // run.
    const std::size_t entries = c.table.items ? c.table.items->size() : 0;
    t += fmt::format("Table: {} entries, {} data items\n", entries, c.items.size());
    for (std::size_t e = 0; e < entries; ++e) {
        const auto& entry = (*c.table.items)[e];
        // An empty slot is still counted in the "Table:" line above but has no line of its own.
        if (!entry) continue;
        t += fmt::format("  entry {} (first item {}, last {})\n", entry->bIndex_This, entry->bDataItemIndex,
                         entry->bIndex_Last);
        t += ChainText(c, entry->bDataItemIndex);
    }
    // An item is free when it has neither a previous nor a next link. The only item of a one-item
    // chain also ends its node, but its previous link is a root index, so it is not listed.
    std::string free;
    for (const auto& item : c.items)
        if (item.Index_Prev() == Item::InvalidIndex && item.IsLastInNode())
            free += fmt::format("{}{}", free.empty() ? "" : ", ", item.Index_This());
    t += "Free items: " + (free.empty() ? std::string("none") : free) + "\n";
    ctx.Print(CalendarJson(c), t);
}

// ---- writing ----

Json ReadDocument(Context& ctx, const std::string& path) {
    std::string text;
    if (path == "-") {
        text = ctx.StandardInput();
    } else {
        // Binary mode keeps line endings as they are, so the byte position given for a syntax
        // error is the position in the file itself.
        std::ifstream in(path, std::ios::binary);
        if (!in) ctx.Fail("calendar", "cannot read " + path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        // Fail must not return: no value follows it here. The parser's byte position is reported,
        // and the usage status marks the input, not the line, as the cause.
        ctx.Fail("calendar", fmt::format("{}: not valid JSON (syntax error at byte {}); nothing was written", path,
                                         e.byte),
                 ExitStatus::usage);
    }
}

// What a file asks to write; each part may be left out.
struct CalendarFile {
    // An unset part is left alone on the device. A part that is set but empty, such as an item
    // list without items, still counts as given.
    std::optional<P::Calendar_Settings> settings;
    std::optional<P::CalendarTable> table;
    std::optional<std::vector<Item>> items;
};

CalendarFile ParseFile(Context& ctx, const Json& doc) {
    CalendarFile f;
    // The loop below asks for keys, which only an object's iterator has, so arrays and plain
    // values are turned away first.
    if (!doc.is_object())
        ctx.Fail("calendar",
                 "expected an object with Calendar_Settings, CalendarTable, CalendarData_Item; nothing was written",
                 ExitStatus::usage);
    try {
        // Goes through the document's own keys instead of looking up the three names, so a
        // misspelt part is refused rather than silently left out. Each part is created by
        // emplace() and filled in place; the key passed along starts the path in field errors.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() == "Calendar_Settings")
                FromJson(*it, f.settings.emplace(), it.key());
            else if (it.key() == "CalendarTable")
                FromJson(*it, f.table.emplace(), it.key());
            else if (it.key() == "CalendarData_Item")
                FromJson(*it, f.items.emplace(), it.key());
            else
                throw JsonFieldError(it.key(), "no such part of a calendar");
        }
    } catch (const JsonFieldError& e) {
        // Catches both the unknown part thrown above and errors from inside a record, so both end
        // with the same status and the same assurance.
        ctx.Fail("calendar", std::string(e.what()) + "; nothing was written", ExitStatus::usage);
    }
    // An empty object gets this far without an error and is refused here, so a write that would do
    // nothing does not report success.
    if (!f.settings && !f.table && !f.items)
        ctx.Fail("calendar", "the file holds no part of a calendar; nothing was written", ExitStatus::usage);
    return f;
}

// Every problem of the file against the device's table and item counts.
std::vector<std::string> Problems(const CalendarFile& f, std::int32_t entries, std::int32_t items) {
    // Collects messages instead of stopping at the first, so a file can be put right in one go.
    // The two counts are sizes: with 8 entries, index 7 is the last allowed and 8 is reported as
    // outside 0..7. An empty result is what lets Write go on.
    std::vector<std::string> out;
    if (const auto& s = f.settings) {
        if (s->calendarType < P::one_value || s->calendarType > P::weekly)
            out.push_back(
                fmt::format("Calendar_Settings.calendarType: {} is none of 0 (one value), 1 (daily), "
                            "2 (weekly)",
                            static_cast<int>(s->calendarType)));
        // Both ends of the range are allowed values.
        const auto range = P::Calendar_Settings::ControlTransitionSpeed;
        if (s->sControlTransitionSpeed < range.Min || s->sControlTransitionSpeed > range.Max)
            out.push_back(fmt::format("Calendar_Settings.sControlTransitionSpeed: {} is outside {}..{}",
                                      s->sControlTransitionSpeed, range.Min, range.Max));
    }
    if (const auto& t = f.table) {
        // Write later takes the size of this array without testing it, so a table that lacks one
        // must be refused here. The loop condition repeats the test because checking goes on after
        // the message.
        if (!t->items) out.push_back("CalendarTable.items: the table has no entries array");
        std::set<int> seen;
        for (std::size_t i = 0; t->items && i < t->items->size(); ++i) {
            const std::string at = fmt::format("CalendarTable.items[{}]", i);
            const auto& e = (*t->items)[i];
            if (!e) {
                out.push_back(at + ": an empty entry");
                continue;
            }
            if (e->bIndex_This >= entries)
                out.push_back(fmt::format("{}.bIndex_This: the device has entries 0..{}", at, entries - 1));
            // insert() reports false for a number already seen: entries 2, 5, 2 give one message,
            // at the third position.
            if (!seen.insert(e->bIndex_This).second)
                out.push_back(fmt::format("{}.bIndex_This: entry {} is given twice", at, e->bIndex_This));
            // The end mark is let through before the range test, since an entry may have no chain
            // at all.
            if (e->bDataItemIndex != NoLink && e->bDataItemIndex >= items)
                out.push_back(fmt::format("{}.bDataItemIndex: the device has items 0..{}", at, items - 1));
        }
    }
    if (const auto& list = f.items) {
        std::set<int> seen;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string at = fmt::format("CalendarData_Item[{}]", i);
            const Item& item = (*list)[i];
            if (item.Index_This() >= items)
                out.push_back(fmt::format("{}.bIndex_This: the device has items 0..{}", at, items - 1));
            if (!seen.insert(item.Index_This()).second)
                out.push_back(fmt::format("{}.bIndex_This: item {} is given twice", at, item.Index_This()));
            if (item.wTimeAt >= MinutesPerDay)
                out.push_back(fmt::format("{}.wTimeAt: {} is no time of day (0..{})", at, item.wTimeAt,
                                          MinutesPerDay - 1));
            // A previous link is an item, a root index (bit 7) or none.
            if (item.Index_Prev() != NoLink && !item.IsFirstInNode() && item.Index_Prev() >= items)
                out.push_back(fmt::format("{}.bIndex_Prev: no item {}", at, item.Index_Prev()));
            // As with the table's links, the end mark is excepted first; an item that ends its
            // chain carries it in place of a number.
            if (item.Index_Next() != NoLink && item.Index_Next() >= items)
                out.push_back(fmt::format("{}.bIndex_Next: no item {}", at, item.Index_Next()));
        }
        // Links between items of the file agree both ways.
        for (const Item& item : *list) {
            // The end of a chain has no successor to compare. For the others, the successor is
            // looked up in the file by number: if item 2 links to 4 while 4 names 3 as its
            // previous, that is reported. A successor that the file does not hold gives no
            // message, as a file may carry only some of the items.
            if (item.IsLastInNode()) continue;
            for (const Item& next : *list)
                if (next.Index_This() == item.Index_Next() && next.Index_Prev() != item.Index_This())
                    out.push_back(fmt::format("CalendarData_Item: item {} links to {} next, whose previous "
                                              "link is {}",
                                              item.Index_This(), next.Index_This(), next.Index_Prev()));
        }
    }
    return out;
}

// The file's parts in the order they are written, as the user knows them.
std::vector<std::string> PartNames(const CalendarFile& f) {
    // One name per exchange, in exactly the order Write sends them: settings, table and two items
    // give four names. Write uses its count of finished parts as an index into this list, so a
    // change of order there has to be made here as well.
    std::vector<std::string> out;
    if (f.settings) out.emplace_back("the settings");
    if (f.table) out.push_back(fmt::format("the table ({} entries)", f.table->items ? f.table->items->size() : 0));
    if (f.items)
        for (const auto& item : *f.items) out.push_back(fmt::format("data item {}", item.Index_This()));
    return out;
}

void Write(Context& ctx, DeviceDriverP9GK& d, const std::string& path, CalendarFile f) {
    // The limits come from the connected device, not from constants, so the file is judged against
    // the unit it is meant for. Only reads happen before the check is over.
    std::int32_t entries = 0, items = 0;
    ctx.Check("calendar: table", d.CalendarTable_Items_Count(entries));
    ctx.Check("calendar: data items", d.CalendarData_Item_Count(items));
    const auto problems = Problems(f, entries, items);
    if (!problems.empty()) {
        std::string all;
        // All messages are joined into one, since Fail ends the command; no part has been sent
        // yet.
        for (const auto& p : problems)
            all += (all.empty() ? "" : "; ") + p;
        ctx.Fail("calendar", path + ": nothing was written: " + all, ExitStatus::usage);
    }
    // Each part is one exchange; one that fails or a signal stops the write,
    // which then says what the device has of the file and what it has not.
    const auto parts = PartNames(f);
    // Serves both as the count of parts the device has accepted and as the index in parts of the
    // one being sent.
    std::size_t written = 0;
    // Takes the result of an exchange that is already over, so a signal is acted on between parts
    // and not in the middle of one. It returns only when the next part may be sent; otherwise it
    // throws, which also ends the item loop below.
    const auto write = [&](B::KaErrors r) {
        if (B::KaErrors_Decoder::IsSuccess(r) && InterruptSignal() == 0) {
            ++written;
            return;
        }
        const bool success = B::KaErrors_Decoder::IsSuccess(r);
        // A signal after a good reply still leaves that part on the device, so it is counted
        // before the lists are made. With four parts and a signal during the second, two are
        // listed as written and two as not written; had the second failed instead, it would stand
        // among the three not written.
        if (success) ++written;
        std::string done, left;
        for (std::size_t i = 0; i < parts.size(); ++i)
            (i < written ? done : left) += ((i < written ? done : left).empty() ? "" : ", ") + parts[i];
        const std::string cause =
            success ? fmt::format("stopped by {}", SignalName(InterruptSignal()))
                    : fmt::format("{}: {}", parts[written], Context::ResultText(r)) +
                          (Context::StatusOf(r) == ExitStatus::noAnswer ? " (it may or may not have been taken)" : "");
        // A stop by signal follows the shell's convention of 128 plus the signal number, so an
        // interrupt with number 2 gives 130. A failed exchange keeps the status of its own result.
        const int code = success ? 128 + InterruptSignal() : static_cast<int>(Context::StatusOf(r));
        const std::string what = fmt::format("{}: {}; written: {}; not written: {}", path, cause,
                                             done.empty() ? "nothing" : done, left.empty() ? "nothing" : left);
        // The counts go along as JSON fields, so a script can tell how far the write came without
        // taking the message apart.
        throw ToolError(fmt::format("{}: calendar: {}", ctx.Where(), what), code,
                        Json{{"port", ctx.options.port},
                             {"address", ctx.options.address},
                             {"operation", "calendar"},
                             {"what", what},
                             {"parts_written", written},
                             {"parts", parts.size()}});
    };
    // Gathers only the parts the file gave. Both are printed at the very end, so a write that
    // stops halfway shows the error and no partial success.
    Json json;
    std::string t;
    // Settings, table, items: the order PartNames assumes.
    if (f.settings) {
        write(d.Calendar_Settings_Set(*f.settings));
        json["Calendar_Settings"] = ToJson(*f.settings);
        t += "settings written\n";
    }
    if (f.table) {
        write(d.CalendarTable_Set(*f.table));
        json["CalendarTable"] = ToJson(*f.table);
        // The array exists here, because Problems refuses a table without one.
        t += fmt::format("{} table entries written\n", f.table->items->size());
    }
    if (f.items) {
        // One exchange and one call of write per item, so each counts as a part of its own.
        for (auto& item : *f.items) write(d.CalendarData_Item_Set(item));
        json["CalendarData_Item"] = ToJson(*f.items);
        t += fmt::format("{} data items written\n", f.items->size());
    }
    ctx.Print(json, t);
}

// `calendar --write FILE`: the file is read and checked before the port is
// opened; its stamp, once the device is known.
void WriteFile(Context& ctx, const std::string& path) {
    // The stamp is split off before ParseFile, which refuses any top-level key other than the
    // three parts. Calendared follows only when the document has been parsed, so a malformed file
    // is reported even with no device connected; the checks that need the device's counts wait for
    // Write.
    Json document = ReadDocument(ctx, path);
    Json stamp = SplitStamp(document);
    CalendarFile f = ParseFile(ctx, document);
    auto& d = Calendared(ctx);
    ctx.TakeStamp(stamp, "calendar", path);
    Write(ctx, d, path, std::move(f));
}

void CalendarCommand(Context& ctx, CLI::App& command) {
    // Asks whether the option was given, not what it holds, so an empty path is still treated as a
    // write and does not fall back to showing the calendar.
    if (const auto* write = command.get_option("--write"); write->count() > 0)
        WriteFile(ctx, write->as<std::string>());
    else
        Show(ctx, Calendared(ctx));
}

// A whole-device backup of a P9GK holds its calendar (calendar.json) when it
// is calendar-controlled; `program get|set|verify` take only `--all DIR` here.
void AddBackup(CLI::App& app, Context& ctx) {
    // Checks the control type itself instead of calling Calendared, so the error names the backup
    // operation at hand and says that there is nothing to back up.
    OnBackupOnly(app, ctx, p9gk, "P9GK", "the calendar of a calendar-controlled one", [&ctx](const std::string& what) {
        auto& d = Driver(ctx, what);
        RequireVersionRead(ctx, d, what);
        if (d.FamilyDerivation().ControlType() != P::dfd_calendar)
            ctx.Fail(what, fmt::format("this P9GK has no programs and no calendar (family derivation 0x{:02X}): "
                                       "nothing to back up",
                                       d.FamilyDerivation().bFamilyDerivation));
        DeviceBackup b;
        // Both functions run after this callback has returned and go through Calendared again, so
        // they capture only the context. Restoring uses WriteFile and thus gets the same checks,
        // stamp handling and stop report as `calendar --write`.
        b.parts.push_back({"calendar", [&ctx] { return CalendarJson(ReadCalendar(ctx, Calendared(ctx))); },
                           [&ctx](const std::string& file) { WriteFile(ctx, file); }});
        return b;
    });
}

} // namespace

// Only registers commands; no device is touched until a callback runs. The callbacks hold
// references to the context and the command, so both have to outlive the parsing. Capturing
// calendar by reference is sound after this function returns, because it refers to the command
// itself and not to a local object.
void AddP9GKCalendarCommands(CLI::App& app, Context& context) {
    auto& calendar = FeatureCommand(app, context, "calendar",
                                    "The calendar: settings, table and data items; --write FILE changes it");
    SharedOption(calendar, "--write",
                 "a calendar in the JSON of `ctlr --json calendar` (- for standard "
                 "input), checked whole before anything is written");
    OnFeature(calendar, context, p9gk, [&context, &calendar] { CalendarCommand(context, calendar); });

    AddBackup(app, context);

    // The display is shared code that is given this model's four record types. Acquiring is
    // evaluated as its argument, so a unit that keeps no records is refused before any of it runs.
    OnFeature(AcquireCommand(app, context), context, p9gk, [&context] {
        ShowAcquisition<P::Acquire_Settings, P::Acquire_Settings_Unit, P::Acquire_MeasuredRecordIndexes,
                        P::Acquire_MeasuredRecord>(context, Acquiring(context));
    });
}

} // namespace ctlr
