// The K12X's answers to `ctlr program list|get|set|lock`: the program
// headers as a table, a program to and from a JSON file (checked whole
// before anything is sent), and a program's lock, which the K12X keeps in
// the header.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../Context.h"
#include "../Features.h"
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

DeviceDriverK12X& Driver(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverK12X>(k12X, operation);
}

// Runs a long transfer; a device that stops answering becomes the tool's
// one-line error.
template <class F> B::KaErrors Transfer(Context& ctx, const std::string& operation, F&& f) {
    try {
        return f();
    } catch (const B::Exception_DeviceNotRespond&) {
        ctx.Fail(operation, "the device stopped answering half way (Exception_DeviceNotRespond)");
    }
}

std::string ValidityText(K::EProgramValidity v) {
    switch (v) {
    case K::programValid:
        return "valid";
    case K::programCorrupted:
        return "corrupted";
    case K::programFree:
        return "free";
    }
    return fmt::format("0x{:02X}", static_cast<unsigned>(v));
}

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

constexpr const char* LevelNames[] = {"unlocked", "staff", "programs", "technology", "service", "producer"};

std::string LevelText(B::EAccessLevels level) {
    const auto i = static_cast<int>(level);
    if (i == 0) return "-";
    if (i > 0 && i < 6) return LevelNames[i];
    return fmt::format("level {}", i);
}

B::EAccessLevels ParseLevel(const std::string& text) {
    for (int i = 0; i < 6; ++i)
        if (text == LevelNames[i] || text == std::to_string(i)) return static_cast<B::EAccessLevels>(i);
    throw CLI::ValidationError("LEVEL", "'" + text +
                                            "' is not a level: 0..5 or unlocked, staff, programs, "
                                            "technology, service, producer");
}

// A device time stamp, or "-" for none.
std::string When(std::uint32_t t) {
    if (t == 0) return "-";
    Telvik::Clock::Info_DateTime d;
    Telvik::Clock::ClockConvertors::ConvertSecondsToTime(t, d);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", d.wYear, d.bMonth, d.bDay, d.bHour, d.bMinute,
                       d.bSecond);
}

std::string ReadFile(Context& ctx, const std::string& operation, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ctx.Fail(operation, "cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(Context& ctx, const std::string& operation, const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) ctx.Fail(operation, "cannot write " + path);
}

void ProgramList(Context& ctx, bool all) {
    auto& d = Driver(ctx, "program list");
    Json list = Json::array();
    std::string text = fmt::format("{:>3}  {:<9}  {:<7}  {:>5}  {:<10}  {:>5}  {}\n", "no", "state", "type",
                                   "steps", "lock", "runs", "last run");
    int hidden = 0;
    {
        Corvane::KaControls::FKaRunningOperation progress("Reading the program headers", 0,
                                                          K::ProducerSettings::Programs_Count);
        progress.show();
        for (std::int32_t n = 0; n < K::ProducerSettings::Programs_Count; ++n) {
            K::ProgramOne_Header h;
            ctx.Check(fmt::format("program list (program {})", n),
                      d.ProgramOne_Header_Get(static_cast<std::uint8_t>(n), h));
            progress.set_Value(n + 1);
            Json j = Json::object();
            j["number"] = n;
            j["header"] = ToJson(h);
            list.push_back(j);
            if (h.validity == K::programFree && !all) {
                ++hidden;
                continue;
            }
            text += fmt::format("{:>3}  {:<9}  {:<7}  {:>5}  {:<10}  {:>5}  {}\n", n,
                                ValidityText(h.validity), TypeText(h.programType), h.bStepsCount,
                                LevelText(h.prgLock), h.wRunCount, When(h.dwLastRunning));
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
    const Json document = ToJson(p);
    if (file.empty()) {
        std::puts(document.dump(2).c_str());
        std::fflush(stdout);
        return;
    }
    WriteFile(ctx, "program get", file, document.dump(2) + "\n");
    Json j = Json::object();
    j["program"] = number;
    j["file"] = file;
    j["header"] = ToJson(p.header);
    ctx.Print(j, fmt::format("program {} ({}, {}, {} steps, hold times {} in all) written to {}\n", number,
                             ValidityText(p.header.validity), TypeText(p.header.programType),
                             p.header.bStepsCount, p.TotalTime(), file));
}

void ProgramSet(Context& ctx, int number, const std::string& file) {
    // The whole file is checked before the device is even opened.
    const std::string what = "program set";
    K::ProgramOne p;
    try {
        p = K12XProgramFromJson(Json::parse(ReadFile(ctx, what, file)));
    } catch (const Json::parse_error& e) {
        ctx.Fail(what, fmt::format("{}: not a JSON document: {}; nothing was written", file, e.what()));
    } catch (const JsonFieldError& e) {
        ctx.Fail(what, fmt::format("{}: {}; nothing was written", file, e.what()));
    }
    // The header goes to its own number: make it the program asked for, so
    // that header, steps and relays land in the same slot.
    const auto fromFile = p.header.bProgramNumber;
    p.header.bProgramNumber = static_cast<std::uint8_t>(number);

    auto& d = Driver(ctx, what);
    const auto r =
        Transfer(ctx, what, [&] { return d.ProgramOne_Set(static_cast<std::uint32_t>(number), p); });
    if (r == B::write_access_denied)
        ctx.Fail(what,
                 fmt::format("program {} is locked above the level logged in (write_access_denied); nothing "
                             "was written",
                             number));
    ctx.Check(what, r);
    Json j = ResultJson(r);
    j["program"] = number;
    j["file"] = file;
    std::string text = fmt::format("program {} written from {} ({}, {} steps)\n", number, file,
                                   TypeText(p.header.programType), p.header.bStepsCount);
    if (fromFile != number) text += fmt::format("(the file held program {})\n", fromFile);
    ctx.Print(j, text);
}

// The K12X keeps the lock in the header: the header is read, its lock
// changed and the header written back.
void ProgramLock(Context& ctx, int number, const std::string& levelText) {
    const auto level = ParseLevel(levelText);
    const std::string what = "program lock";
    auto& d = Driver(ctx, what);
    K::ProgramOne_Header h;
    ctx.Check(what + " (reading the header)", d.ProgramOne_Header_Get(static_cast<std::uint8_t>(number), h));
    h.prgLock = level;
    const auto r = d.ProgramOne_Header_Set(h);
    if (r == B::write_access_denied)
        ctx.Fail(what,
                 fmt::format("program {} needs a higher level than the one logged in to change its lock "
                             "(write_access_denied)",
                             number));
    ctx.Check(what, r);
    Json j = ResultJson(r);
    j["program"] = number;
    j["prgLock"] = static_cast<int>(level);
    ctx.Print(j, level == B::unlocked ? fmt::format("program {} unlocked\n", number)
                                      : fmt::format("program {} locked at level {} ({})\n", number,
                                                    LevelText(level), static_cast<int>(level)));
}

// An option's value as given, or the fallback.
template <class T> T Value(CLI::App& command, const std::string& name, T fallback) {
    const CLI::Option* o = command.get_option_no_throw(name);
    return o != nullptr && o->count() > 0 ? o->as<T>() : fallback;
}

} // namespace

void AddK12XProgramsCommands(CLI::App& app, Context& ctx) {
    auto& program =
        FeatureGroup(app, "program", "Programs: list them, copy one to or from a JSON file, lock one");
    auto& list = FeatureCommand(program, ctx, "list", "Each program's number, state, type and steps");
    SharedFlag(list, "--all", "list the free programs too");
    OnFeature(list, ctx, k12X, [&ctx, &list] { ProgramList(ctx, list.get_option("--all")->count() > 0); });

    auto& get = FeatureCommand(program, ctx, "get", "Read program N whole as a JSON document");
    SharedOption(get, "N", "program number")->required();
    SharedOption(get, "-o,--output", "write the document to FILE instead of standard output");
    OnFeature(get, ctx, k12X, [&ctx, &get] {
        ProgramGet(ctx, Value<int>(get, "N", 0), Value<std::string>(get, "--output", ""));
    });

    auto& set = FeatureCommand(program, ctx, "set", "Write program N from a JSON document");
    SharedOption(set, "N", "program number")->required();
    SharedOption(set, "FILE", "the program, as `ctlr program get` writes it")->required();
    OnFeature(set, ctx, k12X, [&ctx, &set] {
        ProgramSet(ctx, Value<int>(set, "N", 0), Value<std::string>(set, "FILE", ""));
    });

    auto& lock =
        FeatureCommand(program, ctx, "lock", "Lock program N at an access level (0 or unlocked to unlock)");
    SharedOption(lock, "N", "program number")->required();
    SharedOption(lock, "LEVEL", "0..5, or unlocked, staff, programs, technology, service, producer")
        ->required();
    OnFeature(lock, ctx, k12X, [&ctx, &lock] {
        ProgramLock(ctx, Value<int>(lock, "N", 0), Value<std::string>(lock, "LEVEL", ""));
    });
}

} // namespace ctlr
