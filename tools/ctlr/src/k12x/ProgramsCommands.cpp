// The K12X's answers to `ctlr program list|get|set|lock`: the program
// headers as a table, a program to and from a JSON file (checked whole
// before anything is sent), and a program's lock, which the K12X keeps in
// the header.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <string>

#include "../Context.h"
#include "../Features.h"
#include "../ProgramFiles.h"
#include "K12XHooks.h"
#include "ProgramsJson.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "hostcontrols/KaControls.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK12X;
using Corvane::Controlers::k12X;
namespace B = Corvane::Controlers::Base;
namespace K = Corvane::Controlers::K12X;

// Carries out the program commands on a K12X. AddK12XProgramsCommands declares the subcommands and
// binds each to a function here, which gets the driver from the context, makes its device calls,
// checks the result and reports it. Listing and locking work on program headers alone, while get
// and set move a whole program through Transfer. Input that needs parsing, a program file or a
// lock level, is parsed before the driver is asked for.
DeviceDriverK12X& Driver(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverK12X>(k12X, operation);
}

// A value outside the three known types is shown by its number, 7 as "type 7", so a header with an
// unexpected type can still be listed.
std::string TypeText(K::EProgramTypes t) {
    switch (t) {
    case K::EProgramTypes::time:
        return "time";
    case K::EProgramTypes::segment:
        return "segment";
    case K::EProgramTypes::slope:
        return "slope";
    default:
        return fmt::format("type {}", static_cast<int>(t));
    }
}

// A device time stamp, or "-" for none.
std::string When(std::uint32_t t) {
    // Zero marks a missing stamp and has to be caught before the conversion, which would take it
    // as a count of seconds and give a date.
    if (t == 0) return "-";
    Telvik::Clock::Info_DateTime d;
    Telvik::Clock::ClockConvertors::ConvertSecondsToTime(t, d);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.wYear, d.bMonth, d.bDay, d.bHour, d.bMinute,
                       d.bSecond);
}

// Reads the headers one by one and builds the JSON array and the text table side by side. The JSON
// holds every header read, free programs included; the flag affects only the text.
void ProgramList(Context& ctx, bool all) {
    auto& d = Driver(ctx, "program list");
    Json list = Json::array();
    std::string text = fmt::format("{:>3}  {:<9}  {:<7}  {:>5}  {:<10}  {:>5}  {}\n", "no", "state", "type",
                                   "steps", "lock", "runs", "last run");
    int hidden = 0;
    {
        // The enclosing block ends the life of the progress display before the list is printed.
        // Its range runs from 0 to the number of programs.
        Corvane::KaControls::FKaRunningOperation progress("Reading the program headers", 0,
                                                          K::ProducerSettings::Programs_Count);
        progress.show();
        for (std::int32_t n = 0; n < K::ProducerSettings::Programs_Count; ++n) {
            K::ProgramOne_Header h;
            ctx.Check(fmt::format("program list (program {})", n),
                      d.ProgramOne_Header_Get(static_cast<std::uint8_t>(n), h));
            // n counts from 0 but the display counts finished reads, so the last program brings it
            // exactly to its maximum.
            progress.set_Value(n + 1);
            Json j = Json::object();
            j["number"] = n;
            j["header"] = ToJson(h);
            list.push_back(j);
            // The JSON entry is already in the list at this point, so skipping here drops only the
            // text row. The count feeds the note under the table.
            if (h.validity == K::programFree && !all) {
                ++hidden;
                continue;
            }
            text += fmt::format("{:>3}  {:<9}  {:<7}  {:>5}  {:<10}  {:>5}  {}\n", n,
                                ProgramValidityText(h.validity), TypeText(h.programType), h.bStepsCount,
                                LockLevelText(h.prgLock), h.wRunCount, When(h.dwLastRunning));
        }
        progress.CloseMe();
    }
    if (hidden) text += fmt::format("{} free programs not shown (--all lists them)\n", hidden);
    ctx.Print(list, text);
}

void ProgramGet(Context& ctx, int number, const std::string& file) {
    auto& d = Driver(ctx, "program get");
    K::ProgramOne p;
    const auto r =
        Transfer(ctx, "program get", [&] { return d.ProgramOne_Get(static_cast<std::uint32_t>(number), p); });
    ctx.Check("program get", r);
    // A false return ends the command without the summary below, whose text names the file
    // written.
    if (!WriteProgramDocument(ctx, file, ToJson(p))) return;
    PrintProgramSaved(ctx, number, file, p.header,
                      fmt::format("program {} ({}, {}, {} steps, hold times {} in all) written to {}\n",
                                  number, ProgramValidityText(p.header.validity),
                                  TypeText(p.header.programType), p.header.bStepsCount, p.TotalTime(), file));
}

void ProgramSet(Context& ctx, int number, const std::string& file) {
    // The whole file is checked before the device is even opened.
    const std::string what = "program set";
    K::ProgramOne p = ReadProgramFile(ctx, what, file, K12XProgramFromJson);
    // The header goes to its own number: make it the program asked for, so
    // that header, steps and relays land in the same slot.
    const auto fromFile = p.header.bProgramNumber;
    p.header.bProgramNumber = static_cast<std::uint8_t>(number);

    auto& d = Driver(ctx, what);
    const auto r = WriteWholeProgram(ctx, what, number, file, static_cast<int>(K::ProgramOne::StepSlots),
                                     [&] { return d.ProgramOne_Set(static_cast<std::uint32_t>(number), p); });
    CheckProgramWrite(ctx, what, r, number);
    PrintProgramWritten(ctx, r, number, file, TypeText(p.header.programType), p.header.bStepsCount, fromFile);
}

K::ProgramOne ReadProgram(Context& ctx, const std::string& what, int number) {
    auto& d = Driver(ctx, what);
    K::ProgramOne p;
    ctx.Check(fmt::format("{} (program {})", what, number),
              Transfer(ctx, what, [&] { return d.ProgramOne_Get(static_cast<std::uint32_t>(number), p); }));
    return p;
}

// What a backup of a K12X holds: its programs.
DeviceBackup Backup(Context& ctx) {
    DeviceBackup b;
    b.programs = K::ProducerSettings::Programs_Count;
    b.state = [&ctx](int n) {
        K::ProgramOne_Header h;
        ctx.Check(fmt::format("program get (program {})", n),
                  Driver(ctx, "program get").ProgramOne_Header_Get(static_cast<std::uint8_t>(n), h));
        return BackupState(h.validity);
    };
    b.readProgram = [&ctx](int n) { return ToJson(ReadProgram(ctx, "program get", n)); };
    b.writeProgram = [&ctx](int n, const std::string& file) { ProgramSet(ctx, n, file); };
    return b;
}


// The K12X keeps the lock in the header: the header is read, its lock
// changed and the header written back.
void ProgramLock(Context& ctx, int number, const std::string& levelText) {
    const auto level = ParseLockLevel(levelText);
    const std::string what = "program lock";
    auto& d = Driver(ctx, what);
    K::ProgramOne_Header h;
    ctx.Check(what + " (reading the header)", d.ProgramOne_Header_Get(static_cast<std::uint8_t>(number), h));
    // Only the lock is changed; every other field goes back as it was read. Sending a header that
    // was not read first would overwrite those fields too.
    h.prgLock = level;
    // The write takes no program number: the header itself says which program it belongs to.
    const auto r = d.ProgramOne_Header_Set(h);
    // This refusal gets its own message and exit status, so it is tested ahead of the general
    // check below.
    if (r == B::write_access_denied)
        ctx.Fail(what,
                 fmt::format("program {} needs a higher level than the one logged in to change its lock "
                             "(write_access_denied)",
                             number),
                 ExitStatus::refused);
    ctx.Check(what, r);
    PrintProgramLocked(ctx, r, number, level);
}

} // namespace

void AddK12XProgramsCommands(CLI::App& app, Context& ctx) {
    auto& program =
        FeatureGroup(app, "program", "Programs: list them, copy one to or from a JSON file, lock one");
    auto& list = FeatureCommand(program, ctx, "list", "Each program's number, state, type and steps");
    SharedFlag(list, "--all", "list the free programs too");
    OnFeature(list, ctx, k12X, [&ctx, &list] { ProgramList(ctx, list.get_option("--all")->count() > 0); });

    auto& get = FeatureCommand(program, ctx, "get", "Read program N whole as a JSON document");
    SharedOption(get, "N", "program number");
    SharedOption(get, "-o,--output", "write the document to FILE instead of standard output");
    SharedOption(get, "--all", "the whole device, each part to a file in DIR");
    OnFeature(get, ctx, k12X, [&ctx, &get] {
        if (const auto dir = OptionValue<std::string>(get, "--all", ""); !dir.empty())
            return BackupGet(ctx, dir, Backup(ctx));
        RequireProgramArguments(get, {"N"});
        ProgramGet(ctx, OptionValue<int>(get, "N", 0), OptionValue<std::string>(get, "--output", ""));
    });

    auto& set = FeatureCommand(program, ctx, "set", "Write program N from a JSON document");
    SharedOption(set, "N", "program number");
    SharedOption(set, "FILE", "the program, as `ctlr program get` writes it");
    SharedOption(set, "--all", "every file that `program get --all DIR` wrote");
    OnFeature(set, ctx, k12X, [&ctx, &set] {
        if (const auto dir = OptionValue<std::string>(set, "--all", ""); !dir.empty())
            return BackupSet(ctx, dir, Backup(ctx));
        RequireProgramArguments(set, {"N", "FILE"});
        ProgramSet(ctx, OptionValue<int>(set, "N", 0), OptionValue<std::string>(set, "FILE", ""));
    });

    auto& verify = FeatureCommand(program, ctx, "verify", "Compare program N with a file (exit 1 when they differ)");
    SharedOption(verify, "N", "program number");
    SharedOption(verify, "FILE", "the program, as `ctlr program get` writes it");
    SharedOption(verify, "--all", "every file of DIR against the device");
    OnFeature(verify, ctx, k12X, [&ctx, &verify] {
        if (const auto dir = OptionValue<std::string>(verify, "--all", ""); !dir.empty())
            return BackupVerify(ctx, dir, Backup(ctx));
        RequireProgramArguments(verify, {"N", "FILE"});
        const int n = OptionValue<int>(verify, "N", 0);
        VerifyProgram(ctx, n, OptionValue<std::string>(verify, "FILE", ""), ToJson(ReadProgram(ctx, "program verify", n)));
    });

    auto& lock =
        FeatureCommand(program, ctx, "lock", "Lock program N at an access level (0 or unlocked to unlock)");
    SharedOption(lock, "N", "program number")->required();
    SharedOption(lock, "LEVEL", "0..5, or unlocked, staff, programs, technology, service, producer")
        ->required();
    OnFeature(lock, ctx, k12X, [&ctx, &lock] {
        ProgramLock(ctx, OptionValue<int>(lock, "N", 0), OptionValue<std::string>(lock, "LEVEL", ""));
    });
}

} // namespace ctlr
