// `ctlr program ...` and `ctlr recording ...`: K40 programs to and from JSON
// files, program locks, and recordings as CSV tables and SVG charts.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../Context.h"
#include "../Features.h"
#include "K40Hooks.h"
#include "ProgramsJson.h"
#include "RecordingExport.h"
#include "driverk40/DeviceDriverK40.h"
#include "hostcontrols/KaControls.h"

namespace ctlr {

namespace {

using namespace Corvane::Controlers;
namespace B = Corvane::Controlers::Base;

// The K40 with its header read within reach, for listing the programs
// without moving each one whole. Built on the same channel as the tool's own
// driver; construction identifies the device once more.
class K40ProgramHeaders : public DeviceDriverK40 {
public:
    using DeviceDriverK40::DeviceDriverK40;
    using DeviceDriverK40::ProgramOne_Header_Get;
};

DeviceDriverK40& K40(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverK40>(k40, operation);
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

std::string ValidityText(K40::EProgramValidity v) {
    switch (v) {
    case K40::programValid: return "valid";
    case K40::programCorrupted: return "corrupted";
    case K40::programFree: return "free";
    }
    return fmt::format("0x{:02X}", static_cast<unsigned>(v));
}

std::string TypeText(K40::EProgramTypes t) {
    switch (t) {
    case K40::withTime: return "with time";
    case K40::withSlope: return "with slope";
    default: return fmt::format("type {}", static_cast<int>(t));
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
    throw CLI::ValidationError("LEVEL", "'" + text + "' is not a level: 0..5 or unlocked, staff, programs, technology, "
                                        "service, producer");
}

std::string When(std::uint32_t t) { return t ? DeviceTimeText(t) : "-"; }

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

// ---- program ----

void ProgramList(Context& ctx, bool all) {
    K40(ctx, "program list");
    K40ProgramHeaders d(ctx.Base());
    Json list = Json::array();
    std::string text = fmt::format("{:>3}  {:<9}  {:<10}  {:>5}  {:<10}  {:>5}  {}\n", "no", "state", "type", "steps",
                                   "lock", "runs", "last run");
    int hidden = 0;
    {
        Corvane::KaControls::FKaRunningOperation progress("Reading the program headers", 0,
                                                 K40::ProducerSettings::Programs_Count);
        progress.show();
        for (std::int32_t n = 0; n < K40::ProducerSettings::Programs_Count; ++n) {
            K40::ProgramOne_Header h;
            ctx.Check(fmt::format("program list (program {})", n), d.ProgramOne_Header_Get(static_cast<std::uint8_t>(n), h));
            progress.set_Value(n + 1);
            Json j = Json::object();
            j["number"] = n;
            j["header"] = ToJson(h);
            list.push_back(j);
            if (h.validity == K40::programFree && !all) {
                ++hidden;
                continue;
            }
            text += fmt::format("{:>3}  {:<9}  {:<10}  {:>5}  {:<10}  {:>5}  {}\n", n, ValidityText(h.validity),
                                TypeText(h.programType), h.bStepsCount, LevelText(h.prgLock), h.dwRunCount,
                                When(h.dwLastRunning));
        }
        progress.CloseMe();
    }
    if (hidden) text += fmt::format("{} free programs not shown (--all lists them)\n", hidden);
    ctx.Print(list, text);
}

void ProgramGet(Context& ctx, int number, const std::string& file) {
    auto& d = K40(ctx, "program get");
    K40::ProgramOne p;
    const auto r = Transfer(ctx, "program get", [&] { return d.ProgramOne_Get(static_cast<std::uint32_t>(number), p); });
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
    ctx.Print(j, fmt::format("program {} ({}, {}, {} steps) written to {}\n", number, ValidityText(p.header.validity),
                             TypeText(p.header.programType), p.header.bStepsCount, file));
}

void ProgramSet(Context& ctx, int number, const std::string& file) {
    // The whole file is checked before the device is even opened.
    const std::string what = "program set";
    K40::ProgramOne p;
    try {
        const Json document = Json::parse(ReadFile(ctx, what, file));
        // A part left out would be written as zeros (no relay functions at
        // all, say): a program file holds every part.
        for (const char* part : {"header", "steps", "relays"})
            if (!document.is_object() || !document.contains(part))
                ctx.Fail(what, fmt::format("{}: the program has no \"{}\"; nothing was written", file, part));
        if (!document["relays"].is_object() || !document["relays"].contains("relays"))
            ctx.Fail(what, fmt::format("{}: the program has no \"relays.relays\"; nothing was written", file));
        p = ProgramFromJson(document);
    } catch (const Json::parse_error& e) {
        ctx.Fail(what, fmt::format("{}: not a JSON document: {}; nothing was written", file, e.what()));
    } catch (const JsonFieldError& e) {
        ctx.Fail(what, fmt::format("{}: {}; nothing was written", file, e.what()));
    }
    // The header goes to its own number: make it the program asked for, so
    // that header, steps and relays land in the same slot.
    const auto fromFile = p.header.bProgramNumber;
    p.header.bProgramNumber = static_cast<std::uint8_t>(number);

    auto& d = K40(ctx, what);
    const auto r = Transfer(ctx, what, [&] { return d.ProgramOne_Set(static_cast<std::uint32_t>(number), p); });
    if (r == B::write_access_denied)
        ctx.Fail(what, fmt::format("program {} is locked above the level logged in (write_access_denied); nothing was "
                                   "written",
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

void ProgramLock(Context& ctx, int number, const std::string& levelText) {
    const auto level = ParseLevel(levelText);
    auto& d = K40(ctx, "program lock");
    const auto r = d.ProgramOne_Lock_Set(static_cast<std::uint32_t>(number), level);
    ctx.Check("program lock", r);
    Json j = ResultJson(r);
    j["program"] = number;
    j["prgLock"] = static_cast<int>(level);
    ctx.Print(j, level == B::unlocked ? fmt::format("program {} unlocked\n", number)
                                      : fmt::format("program {} locked at level {} ({})\n", number, LevelText(level),
                                                    static_cast<int>(level)));
}

// ---- recording ----

std::string RecValidityText(K40::EProgramRecordValidity v) {
    switch (v) {
    case K40::validity_deleted: return "deleted";
    case K40::validity_running: return "running";
    case K40::validity_finished: return "finished";
    }
    return fmt::format("state {}", static_cast<int>(v));
}

std::string ChannelsText(const std::array<bool, 4>& mask) {
    std::string out;
    for (std::size_t c = 0; c < mask.size(); ++c)
        if (mask[c]) out += (out.empty() ? "" : ",") + std::to_string(c);
    return out.empty() ? "-" : out;
}

void RecordingList(Context& ctx) {
    auto& d = K40(ctx, "recording list");
    Json list = Json::array();
    std::string text = fmt::format("{:>2}  {:<8}  {:<10}  {:>7}  {:<8}  {:>7}  {:>8}  {:<19}  {}\n", "no", "state",
                                   "lock", "program", "channels", "records", "interval", "started", "ended");
    for (std::int32_t i = 0; i < K40::ProducerSettings::ProgramRecord_CountMax; ++i) {
        K40::ProgramRecord_Directory_Header h;
        ctx.Check(fmt::format("recording list (entry {})", i), d.ProgramRecord_Directory_Header_Get(i, h));
        list.push_back(ToJson(h));
        text += fmt::format("{:>2}  {:<8}  {:<10}  {:>7}  {:<8}  {:>7}  {:>7}s  {:<19}  {}\n", i,
                            RecValidityText(h.recValidity), LevelText(h.recLock), h.bProgramNumber,
                            ChannelsText(h.abfChannelMask), h.dwRecCount, h.bRecordInterval,
                            When(h.dwProgramStartTime), When(h.dwProgramEndTime));
    }
    ctx.Print(list, text);
}

void RecordingGet(Context& ctx, int index, const std::string& csv, const std::string& svg) {
    auto& d = K40(ctx, "recording get");
    K40::ProgramRecord_Directory run;
    const auto r = Transfer(ctx, "recording get", [&] { return d.ProgramRecord_Directory_Get(index, run); });
    ctx.Check("recording get", r);
    if (!csv.empty()) WriteFile(ctx, "recording get", csv, RecordingCsv(run));
    if (!svg.empty()) WriteFile(ctx, "recording get", svg, RecordingSvg(run, static_cast<std::uint32_t>(index)));

    const auto& h = run.header;
    Json j = ResultJson(r);
    j["index"] = index;
    if (!csv.empty()) j["csv"] = csv;
    if (!svg.empty()) j["svg"] = svg;
    j["ProgramRecord_Directory"] = ToJson(run);
    std::string text = fmt::format("recording {} ({}): program {}, {} records of channels {} every {} s, "
                                   "started {}\n",
                                   index, RecValidityText(h.recValidity), h.bProgramNumber, h.dwRecCount,
                                   ChannelsText(h.abfChannelMask), h.bRecordInterval, When(h.dwProgramStartTime));
    if (!csv.empty()) text += "table written to " + csv + "\n";
    if (!svg.empty()) text += "chart written to " + svg + "\n";
    if (csv.empty() && svg.empty()) text += RecordingCsv(run);
    ctx.Print(j, text);
}

} // namespace

void AddK40ProgramsCommands(CLI::App& app, Context& context) {
    Context& ctx = context;

    auto* program = &FeatureGroup(app, "program", "Programs: list them, copy one to or from a JSON file, lock one");

    auto* list = &FeatureCommand(*program, ctx, "list", "Each program's number, state, type and steps (K40: lock, runs, last run)");
    auto all_ = std::make_shared<bool>(false);
    list->add_flag("--all", *all_, "list the free programs too");
    OnFeature(*list, ctx, k40, [&ctx, all_] { ProgramList(ctx, *all_); });

    auto* get = &FeatureCommand(*program, ctx, "get", "Read program N whole as a JSON document (K40: header, 16 steps, relays)");
    auto getNumber_ = std::make_shared<int>(0);
    auto getFile_ = std::make_shared<std::string>();
    get->add_option("N", *getNumber_, "program number")->required()->check(CLI::Range(0, 99));
    get->add_option("-o,--output", *getFile_, "write the document to FILE instead of standard output");
    OnFeature(*get, ctx, k40, [&ctx, getNumber_, getFile_] { ProgramGet(ctx, *getNumber_, *getFile_); });

    auto* set = &FeatureCommand(*program, ctx, "set", "Write program N from a JSON document (checked before anything is sent)");
    auto setNumber_ = std::make_shared<int>(0);
    auto setFile_ = std::make_shared<std::string>();
    set->add_option("N", *setNumber_, "program number")->required()->check(CLI::Range(0, 99));
    set->add_option("FILE", *setFile_, "the program, as `ctlr program get` writes it")->required();
    OnFeature(*set, ctx, k40, [&ctx, setNumber_, setFile_] { ProgramSet(ctx, *setNumber_, *setFile_); });

    auto* lock = &FeatureCommand(*program, ctx, "lock", "Lock program N at an access level (0 or unlocked to unlock)");
    auto lockNumber_ = std::make_shared<int>(0);
    auto lockLevel_ = std::make_shared<std::string>();
    lock->add_option("N", *lockNumber_, "program number")->required()->check(CLI::Range(0, 99));
    lock->add_option("LEVEL", *lockLevel_, "0..5, or unlocked, staff, programs, technology, service, producer")
        ->required();
    OnFeature(*lock, ctx, k40, [&ctx, lockNumber_, lockLevel_] { ProgramLock(ctx, *lockNumber_, *lockLevel_); });

    const auto recording = RecordingFeature(app, ctx);
    OnFeature(recording.list, ctx, k40, [&ctx] { RecordingList(ctx); });
    OnFeature(recording.get, ctx, k40, [&ctx, &get = recording.get] {
        const auto r = RecordingArguments(get, K40::ProducerSettings::ProgramRecord_CountMax);
        RecordingGet(ctx, r.index, r.csv, r.svg);
    });
}

} // namespace ctlr
