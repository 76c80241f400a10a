// `ctlr program ...` and `ctlr recording ...`: K40 programs to and from JSON
// files, program locks, and recordings as CSV tables and SVG charts.

#include <filesystem>
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>

#include "../Context.h"
#include "../Features.h"
#include "../Platform.h"
#include "../ProgramFiles.h"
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

// The function shares its name with the namespace of the K40's records. K40(ctx, ...) finds this
// function, while K40::Name finds the namespace, because a name before :: is looked up among
// namespaces and types only.
DeviceDriverK40& K40(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverK40>(k40, operation);
}

// A type outside the two known ones is shown by its number instead of failing, so a listing
// survives an odd header: a value of 7 prints as "type 7".
std::string TypeText(K40::EProgramTypes t) {
    switch (t) {
    case K40::withTime: return "with time";
    case K40::withSlope: return "with slope";
    default: return fmt::format("type {}", static_cast<int>(t));
    }
}

// Zero counts as no time at all and prints as a dash, not as a date.
std::string When(std::uint32_t t) { return t ? DeviceTimeText(t) : "-"; }

// ---- program ----

void ProgramList(Context& ctx, bool all) {
    // The returned driver is not used. The call comes first so that the context has dealt with the
    // K40 driver under this command's name before ctx.Base() is handed to the second driver below.
    K40(ctx, "program list");
    K40ProgramHeaders d(ctx.Base());
    Json list = Json::array();
    std::string text = fmt::format("{:>3}  {:<9}  {:<10}  {:>5}  {:<10}  {:>5}  {}\n", "no", "state", "type", "steps",
                                   "lock", "runs", "last run");
    // Counts the free programs left out of the text. The JSON list still holds them, so the two
    // outputs differ in length unless --all is given.
    int hidden = 0;
    {
        // The progress display lives in this block only and is closed at its end, before the
        // finished table is printed.
        Corvane::KaControls::FKaRunningOperation progress("Reading the program headers", 0,
                                                 K40::ProducerSettings::Programs_Count);
        progress.show();
        // The number is narrowed to a byte for the header read, so the program count must not
        // exceed 256.
        for (std::int32_t n = 0; n < K40::ProducerSettings::Programs_Count; ++n) {
            K40::ProgramOne_Header h;
            ctx.Check(fmt::format("program list (program {})", n), d.ProgramOne_Header_Get(static_cast<std::uint8_t>(n), h));
            progress.set_Value(n + 1);
            Json j = Json::object();
            j["number"] = n;
            j["header"] = ToJson(h);
            list.push_back(j);
            // Tested after the JSON entry is stored and the progress moved on, so skipping a free
            // program affects nothing but the text table.
            if (h.validity == K40::programFree && !all) {
                ++hidden;
                continue;
            }
            // The column widths repeat those of the heading line above; change both together or
            // the table goes out of line.
            text += fmt::format("{:>3}  {:<9}  {:<10}  {:>5}  {:<10}  {:>5}  {}\n", n,
                                ProgramValidityText(h.validity), TypeText(h.programType), h.bStepsCount,
                                LockLevelText(h.prgLock), h.dwRunCount, When(h.dwLastRunning));
        }
        progress.CloseMe();
    }
    if (hidden) text += fmt::format("{} free programs not shown (--all lists them)\n", hidden);
    ctx.Print(list, text);
}

// Reads header, steps and relays in one transfer and writes them as one document. An empty file
// name stands for standard output, the default of the -o option.
void ProgramGet(Context& ctx, int number, const std::string& file) {
    auto& d = K40(ctx, "program get");
    K40::ProgramOne p;
    const auto r = Transfer(ctx, "program get", [&] { return d.ProgramOne_Get(static_cast<std::uint32_t>(number), p); });
    ctx.Check("program get", r);
    // A false return ends the command here, without the summary that names the file.
    if (!WriteProgramDocument(ctx, file, ToJson(p))) return;
    PrintProgramSaved(ctx, number, file, p.header,
                      fmt::format("program {} ({}, {}, {} steps) written to {}\n", number,
                                  ProgramValidityText(p.header.validity), TypeText(p.header.programType),
                                  p.header.bStepsCount, file));
}

// Works in a fixed order: read and check the file, put the wanted number into the header, then get
// the driver and write. A file that fails its checks therefore never leads to a partly written
// program.
void ProgramSet(Context& ctx, int number, const std::string& file) {
    // The whole file is checked before the device is even opened.
    const std::string what = "program set";
    // The callback gets the parsed document. It looks for missing parts first and leaves the
    // values to ProgramFromJson, so an absent part is reported as such and not as a wrong field.
    K40::ProgramOne p = ReadProgramFile(ctx, what, file, [&](const Json& document) {
        // A part left out would be written as zeros (no relay functions at
        // all, say): a program file holds every part.
        for (const char* part : {"header", "steps", "relays"})
            if (!document.is_object() || !document.contains(part))
                ctx.Fail(what, fmt::format("{}: the program has no \"{}\"; nothing was written", file, part),
                         ExitStatus::usage);
        // The relays part is an object that holds a list of the same name, so the outer key alone
        // proves nothing: a document with "relays": {} passes the loop above and is stopped here.
        if (!document["relays"].is_object() || !document["relays"].contains("relays"))
            ctx.Fail(what, fmt::format("{}: the program has no \"relays.relays\"; nothing was written", file),
                     ExitStatus::usage);
        return ProgramFromJson(document);
    });
    // The header goes to its own number: make it the program asked for, so
    // that header, steps and relays land in the same slot.
    const auto fromFile = p.header.bProgramNumber;
    // The file's own number is kept in fromFile for the closing message. A file saved from program
    // 3 and written with N = 7 gets 7 in its header, and the message is given both numbers. The
    // command line admits 0..99, which fits the byte.
    p.header.bProgramNumber = static_cast<std::uint8_t>(number);

    auto& d = K40(ctx, what);
    // The count handed over is that of the step slots, not of the steps in use, because the whole
    // record is written, unused slots included.
    const auto r = WriteWholeProgram(ctx, what, number, file, static_cast<int>(K40::ProgramOne::StepSlots),
                                     [&] { return d.ProgramOne_Set(static_cast<std::uint32_t>(number), p); });
    CheckProgramWrite(ctx, what, r, number);
    PrintProgramWritten(ctx, r, number, file, TypeText(p.header.programType), p.header.bStepsCount, fromFile);
}

// Shared by the backup and by verify. The number goes into the checked operation's name, so that
// in a run over many programs a failure tells which one it was.
K40::ProgramOne ReadProgram(Context& ctx, const std::string& what, int number) {
    auto& d = K40(ctx, what);
    K40::ProgramOne p;
    ctx.Check(fmt::format("{} (program {})", what, number),
              Transfer(ctx, what, [&] { return d.ProgramOne_Get(static_cast<std::uint32_t>(number), p); }));
    return p;
}

// What a backup of a K40 holds: its programs.
DeviceBackup Backup(Context& ctx) {
    // The callbacks below hold the context by reference, so the returned backup must not outlive
    // it.
    DeviceBackup b;
    b.programs = K40::ProducerSettings::Programs_Count;
    // Holds the header-reading driver between calls of state. The inner pointer stays empty until
    // the first call, so making a backup object does not touch the device. The outer shared_ptr
    // keeps the lambda copyable, and its copies share the one driver.
    auto headers = std::make_shared<std::unique_ptr<K40ProgramHeaders>>();
    b.state = [&ctx, headers](int n) {
        K40(ctx, "program get");
        // Built once and then reused, since each construction identifies the device again: a run
        // over all programs pays for that once and not per program.
        if (!*headers) *headers = std::make_unique<K40ProgramHeaders>(ctx.Base());
        K40::ProgramOne_Header h;
        ctx.Check(fmt::format("program get (program {})", n),
                  (*headers)->ProgramOne_Header_Get(static_cast<std::uint8_t>(n), h));
        return BackupState(h.validity);
    };
    // Moves the whole program, unlike state, which reads just the header.
    b.readProgram = [&ctx](int n) { return ToJson(ReadProgram(ctx, "program get", n)); };
    // Goes through ProgramSet, so a restored file passes the same checks as a single one, and n
    // replaces the number in its header.
    b.writeProgram = [&ctx](int n, const std::string& file) { ProgramSet(ctx, n, file); };
    return b;
}


// The level's text is parsed before the driver is asked for, so the argument is dealt with ahead
// of the device.
void ProgramLock(Context& ctx, int number, const std::string& levelText) {
    const auto level = ParseLockLevel(levelText);
    auto& d = K40(ctx, "program lock");
    const auto r = d.ProgramOne_Lock_Set(static_cast<std::uint32_t>(number), level);
    ctx.Check("program lock", r);
    PrintProgramLocked(ctx, r, number, level);
}

// ---- recording ----

std::string RecValidityText(K40::EProgramRecordValidity v) {
    // Without a default branch a compiler can warn when the enumeration gains a member. A value
    // outside the three named ones leaves the switch and is shown by number below.
    switch (v) {
    case K40::validity_deleted: return "deleted";
    case K40::validity_running: return "running";
    case K40::validity_finished: return "finished";
    }
    return fmt::format("state {}", static_cast<int>(v));
}

// Channels count from 1 for the reader but from 0 in the mask: {true, false, true, false} gives
// "1,3", and a mask with nothing set gives a dash.
std::string ChannelsText(const std::array<bool, 4>& mask) {
    std::string out;
    for (std::size_t c = 0; c < mask.size(); ++c)
        if (mask[c]) out += (out.empty() ? "" : ",") + std::to_string(c + 1);
    return out.empty() ? "-" : out;
}

// Walks the whole directory and lists each entry with its state, deleted ones included, so the
// number in the first column is the directory index that `recording get` uses.
void RecordingList(Context& ctx) {
    auto& d = K40(ctx, "recording list");
    Json list = Json::array();
    std::string text = fmt::format("{:>2}  {:<8}  {:<10}  {:>7}  {:<8}  {:>7}  {:>8}  {:<19}  {}\n", "no", "state",
                                   "lock", "program", "channels", "records", "interval", "started", "ended");
    for (std::int32_t i = 0; i < K40::ProducerSettings::ProgramRecord_CountMax; ++i) {
        K40::ProgramRecord_Directory_Header h;
        ctx.Check(fmt::format("recording list (entry {})", i), d.ProgramRecord_Directory_Header_Get(i, h));
        list.push_back(ToJson(h));
        // The interval takes 7 columns plus the letter s, which together fill the 8 of the
        // heading.
        text += fmt::format("{:>2}  {:<8}  {:<10}  {:>7}  {:<8}  {:>7}  {:>7}s  {:<19}  {}\n", i,
                            RecValidityText(h.recValidity), LockLevelText(h.recLock), h.bProgramNumber,
                            ChannelsText(h.abfChannelMask), h.dwRecCount, h.bRecordInterval,
                            When(h.dwProgramStartTime), When(h.dwProgramEndTime));
    }
    ctx.Print(list, text);
}

// The chart's words from the device: each recorded channel with the name of
// its sensor, and the sensors on the y axis. A device that
// does not say leaves the plain words.
void NameTheChannels(Context& ctx, DeviceDriverK40& d, const K40::ProgramRecord_Directory& run, RecordingChart& chart) {
    // Entry i of this list belongs to series i of the chart. With mask positions 0 and 2 recorded,
    // series 1 is position 2 and is labelled "channel 3". The loop is bounded by both sizes, so
    // neither is read past its end.
    const auto channels = RecordedChannels(run);
    std::vector<std::string> sensors;
    for (std::size_t i = 0; i < channels.size() && i < chart.series.size(); ++i) {
        const auto c = channels[i];
        // Two reads per channel: the settings give the sensor's number, and that number selects
        // the table with the name. If the first yields nothing the second is not tried, and the
        // channel keeps the legend it already has.
        K40::InputsAnalog_ChannelSettings s;
        K40::InputsAnalog_SensorParametersTable table;
        if (!ctx.Optional("recording get: channel settings",
                          d.InputsAnalog_ChannelSettings_Get(static_cast<std::int32_t>(c), s)) ||
            !ctx.Optional("recording get: sensor table", d.InputsAnalog_SensorParametersTable_Get(s.bSensor, table)))
            continue;
        // The name comes from a character field that may be padded, so zero characters are dropped
        // wherever they stand and blanks are cut from the end. Blanks inside the name stay.
        std::string name;
        for (char ch : table.szName)
            if (ch != '\0') name.push_back(ch);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // A blank name would leave a legend ending in a bare colon, so the plain legend is kept.
        if (name.empty()) continue;
        chart.series[i].legend = fmt::format("channel {}: {}", c + 1, name);
        sensors.push_back(name);
    }
    // Each sensor once, in the order of the channels.
    std::vector<std::string> distinct;
    for (const auto& s : sensors)
        if (std::find(distinct.begin(), distinct.end(), s) == distinct.end()) distinct.push_back(s);
    std::string names;
    for (const auto& s : distinct) names += (names.empty() ? "" : ", ") + s;
    // With the sensors A, B, A the axis reads "value (A, B)". If no channel gave a name, the
    // chart's own axis text stays.
    if (!names.empty()) chart.axis = "value (" + names + ")";
}

// Both files are optional and come from the same chart, so table and curves show the same records.
// The recording is read and checked before either file is written.
void RecordingGet(Context& ctx, int index, const std::string& csv, const std::string& svg) {
    auto& d = K40(ctx, "recording get");
    K40::ProgramRecord_Directory run;
    const auto r = Transfer(ctx, "recording get", [&] { return d.ProgramRecord_Directory_Get(index, run); });
    ctx.Check("recording get", r);
    RecordingChart chart = K40RecordingChart(run, static_cast<std::uint32_t>(index));
    // The names are asked for only when a chart is wanted, as they cost up to two more reads per
    // recorded channel. This must come before the SVG is written, because it changes the chart in
    // place.
    if (!svg.empty()) NameTheChannels(ctx, d, run, chart);
    if (!csv.empty()) WriteTextFile(ctx, "recording get", csv, RecordingCsv(chart));
    if (!svg.empty()) WriteTextFile(ctx, "recording get", svg, RecordingSvg(chart));

    const auto& h = run.header;
    Json j = ResultJson(r);
    j["index"] = index;
    // The paths appear in the JSON only for files that were asked for, and at this point those
    // have been handed to WriteTextFile.
    if (!csv.empty()) j["csv"] = csv;
    if (!svg.empty()) j["svg"] = svg;
    j["ProgramRecord_Directory"] = ToJson(run);
    const std::string heading = fmt::format("recording {} ({}): program {}, {} records of channels {} every {} s, "
                                            "started {}\n",
                                            index, RecValidityText(h.recValidity), h.bProgramNumber, h.dwRecCount,
                                            ChannelsText(h.abfChannelMask), h.bRecordInterval,
                                            When(h.dwProgramStartTime));
    PrintRecordingGet(ctx, j, heading, RecordingRequest{index, csv, svg}, chart);
}

} // namespace

// Registers the commands; nothing is read from the device here. CLI11 fills the option variables
// during parsing, after this function has returned, so they live in shared_ptrs that the callbacks
// also hold. A variable that no callback captured would be gone by then. The context is held by
// reference and must outlive the app's run.
void AddK40ProgramsCommands(CLI::App& app, Context& context) {
    Context& ctx = context;

    auto* program = &FeatureGroup(app, "program", "Programs: list them, copy one to or from a JSON file, lock one");

    auto* list = &FeatureCommand(*program, ctx, "list", "Each program's number, state, type and steps (K40: lock, runs, last run)");
    auto all_ = std::make_shared<bool>(false);
    list->add_flag("--all", *all_, "list the free programs too");
    OnFeature(*list, ctx, k40, [&ctx, all_] { ProgramList(ctx, *all_); });

    auto* get = &FeatureCommand(*program, ctx, "get",
                                "Read program N whole as a JSON document (K40: header, all 16 step slots of which up "
                                "to 15 are used, relays)");
    auto getNumber_ = std::make_shared<int>(0);
    auto getFile_ = std::make_shared<std::string>();
    auto getAll_ = std::make_shared<std::string>();
    // Both ends of the range are allowed. N is not marked as required, because --all takes its
    // place and excludes it.
    auto* getN = get->add_option("N", *getNumber_, "program number")->check(CLI::Range(0, 99));
    get->add_option("-o,--output", *getFile_, "write the document to FILE instead of standard output");
    get->add_option("--all", *getAll_, "the whole device: every valid program to DIR/program-NN.json, and a calendar or the week's programs where the model has them")
        ->option_text("DIR")
        ->excludes(getN);
    OnFeature(*get, ctx, k40, [&ctx, get, getNumber_, getFile_, getAll_] {
        if (!getAll_->empty()) return BackupGet(ctx, *getAll_, Backup(ctx));
        // Without --all the number becomes compulsory. Its default of 0 is itself a valid program,
        // so the value cannot tell whether N was given; the command is asked instead.
        RequireProgramArguments(*get, {"N"});
        ProgramGet(ctx, *getNumber_, *getFile_);
    });

    auto* set = &FeatureCommand(*program, ctx, "set", "Write program N from a JSON document (checked before anything is sent)");
    auto setNumber_ = std::make_shared<int>(0);
    auto setFile_ = std::make_shared<std::string>();
    auto setAll_ = std::make_shared<std::string>();
    auto* setN = set->add_option("N", *setNumber_, "program number")->check(CLI::Range(0, 99));
    set->add_option("FILE", *setFile_, "the program, as `ctlr program get` writes it");
    set->add_option("--all", *setAll_, "every DIR/program-NN.json that `program get --all DIR` wrote")
        ->option_text("DIR")
        ->excludes(setN);
    // Either the directory form or the single form runs. The single form needs both N and FILE,
    // which CLI11 is not told, since --all does without them.
    OnFeature(*set, ctx, k40, [&ctx, set, setNumber_, setFile_, setAll_] {
        if (!setAll_->empty()) return BackupSet(ctx, *setAll_, Backup(ctx));
        RequireProgramArguments(*set, {"N", "FILE"});
        ProgramSet(ctx, *setNumber_, *setFile_);
    });

    auto* verify = &FeatureCommand(*program, ctx, "verify",
                                   "Compare program N with a file, leaving out what the device keeps itself "
                                   "(exit 1 when they differ)");
    auto verifyNumber_ = std::make_shared<int>(0);
    auto verifyFile_ = std::make_shared<std::string>();
    auto verifyAll_ = std::make_shared<std::string>();
    auto* verifyN = verify->add_option("N", *verifyNumber_, "program number")->check(CLI::Range(0, 99));
    verify->add_option("FILE", *verifyFile_, "the program, as `ctlr program get` writes it");
    verify->add_option("--all", *verifyAll_, "every DIR/program-NN.json against its program")
        ->option_text("DIR")
        ->excludes(verifyN);
    OnFeature(*verify, ctx, k40, [&ctx, verify, verifyNumber_, verifyFile_, verifyAll_] {
        if (!verifyAll_->empty()) return BackupVerify(ctx, *verifyAll_, Backup(ctx));
        RequireProgramArguments(*verify, {"N", "FILE"});
        // Arguments are evaluated before the call, so the program has been read from the device by
        // the time VerifyProgram starts on the file.
        VerifyProgram(ctx, *verifyNumber_, *verifyFile_, ToJson(ReadProgram(ctx, "program verify", *verifyNumber_)));
    });

    auto* lock = &FeatureCommand(*program, ctx, "lock", "Lock program N at an access level (0 or unlocked to unlock)");
    auto lockNumber_ = std::make_shared<int>(0);
    auto lockLevel_ = std::make_shared<std::string>();
    // There is no --all form here, so both arguments can be marked as required and CLI11 itself
    // reports a missing one.
    lock->add_option("N", *lockNumber_, "program number")->required()->check(CLI::Range(0, 99));
    lock->add_option("LEVEL", *lockLevel_, "0..5, or unlocked, staff, programs, technology, service, producer")
        ->required();
    OnFeature(*lock, ctx, k40, [&ctx, lockNumber_, lockLevel_] { ProgramLock(ctx, *lockNumber_, *lockLevel_); });

    const auto recording = RecordingFeature(app, ctx);
    OnFeature(recording.list, ctx, k40, [&ctx] { RecordingList(ctx); });
    OnFeature(recording.get, ctx, k40, [&ctx, &get = recording.get] {
        // The bound is the count that RecordingList walks, so both commands number the same
        // entries.
        const auto r = RecordingArguments(get, K40::ProducerSettings::ProgramRecord_CountMax);
        RecordingGet(ctx, r.index, r.csv, r.svg);
    });
}

} // namespace ctlr
