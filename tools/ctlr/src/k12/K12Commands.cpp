// The K12's share of the feature commands: `program list|get|set` (a whole
// program is one record), `io` (the analog input with the sensor table, the
// output device) and `control` (the control constants, or with --watch the
// live variables with the running program's state).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>

#include "../Context.h"
#include "../Features.h"
#include "../ModelTools.h"
#include "../ProgramFiles.h"
#include "driverk12/K12Catalog.h"
#include "K12Tool.h"
#include "driverk12/DeviceDriverK12.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK12;
namespace B = Corvane::Controlers::Base;
namespace K = Corvane::Controlers::K12;

// Ties the commands below to the k12 model and its driver class in one place; `operation` is the
// command name handed on to ctx.
DeviceDriverK12& K12(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverK12>(Corvane::Controlers::k12, operation);
}

// The number can come straight from a device's record, so a value outside the named types is shown
// as "type 7" instead of being rejected. ProgramFromJson is stricter with a file.
std::string TypeText(K::EProgramTypes t) {
    switch (t) {
    case K::opt1:
        return "opt1";
    case K::opt2:
        return "opt2";
    case K::opt3:
        return "opt3";
    case K::opt4:
        return "opt4";
    case K::max_index:
        break;
    }
    return fmt::format("type {}", static_cast<int>(t));
}

// The ending has a separate part for opt1, opt2 and opt3, and the header's type says which of them
// applies; reading another part would show numbers that mean nothing for this program. The
// remaining types print "-".
std::string EndingText(const K::ProgramOne& p) {
    const auto& e = p.ending;
    switch (p.header.programType) {
    case K::opt1:
        return fmt::format("max time {}, end value {}, flap on {}, flap off {}", e.opt1.wMaxProgramTime,
                           e.opt1.sEndValue, e.opt1.sValue_FlapSwitchOn, e.opt1.sValue_FlapSwitchOff);
    case K::opt2:
        return fmt::format("max time {}, end value {}", e.opt2.wMaxProgramTime, e.opt2.sEndValue);
    case K::opt3:
        return fmt::format("plus {}, minus {}", e.opt3.sValueOtep_Plus, e.opt3.sValueOtep_Minus);
    default:
        return "-";
    }
}

// One number carries two things: a few named states, and otherwise the zero-based index of the
// running segment. The names are tried first; then 0 is shown as "segment 1", up to the number of
// steps a program can have, and anything beyond that as "state N".
std::string StateText(K::EProgramRunningState s) {
    switch (s) {
    case K::step_finish:
        return "ending step";
    case K::finish:
        return "finished";
    case K::wait:
        return "waiting";
    case K::start:
        return "starting";
    case K::done:
        return "idle";
    default:
        break;
    }
    const int i = static_cast<int>(s);
    if (i >= 0 && i < K::ProducerSettings::ProgramOne_Steps_Count) return fmt::format("segment {}", i + 1);
    return fmt::format("state {}", i);
}

// An unlisted type is shown as its bare number in brackets, for example "(9)", so that `control`
// can still print the other constants.
std::string ControlTypeText(K::EControlTypes t) {
    switch (t) {
    case K::control_none:
        return "none";
    case K::control_state:
        return "on/off";
    case K::control_P:
        return "P";
    case K::control_PD:
        return "PD";
    case K::control_PD_I:
        return "PD+I";
    case K::control_PID:
        return "PID";
    case K::control_PI:
        return "PI";
    }
    return fmt::format("({})", static_cast<int>(t));
}

// The program a file describes, checked for what the device takes: shape,
// ranges, no unknown keys, a program state and type it knows.
K::ProgramOne ProgramFromJson(const Json& document) {
    // Passed to ReadProgramFile by ProgramSet. It throws JsonFieldError with the name of the
    // offending field, so the message can point at the place in the file.
    if (!document.is_object())
        throw JsonFieldError("(document)", "expected an object with header, segments, ending");
    K::ProgramOne p;
    FromJson(document, p, "");
    const auto& h = p.header;
    // An enum filled from a number can hold values that have no name, so the state is compared
    // with the three known ones after the record has been read.
    if (h.validity != K::programValid && h.validity != K::programCorrupted && h.validity != K::programFree)
        throw JsonFieldError("header.validity",
                             fmt::format("{} is not a program state (174 valid, 51 corrupted, 61 free)",
                                         static_cast<int>(h.validity)));
    // max_index lies one past the last type, so opt1 to opt4 pass, the numbers 0 to 3, and 4 is
    // refused.
    if (h.programType < K::opt1 || h.programType >= K::max_index)
        throw JsonFieldError("header.programType",
                             fmt::format("{} is not a program type (0..3)", static_cast<int>(h.programType)));
    return p;
}

// ---- program ----

void ProgramList(Context& ctx, bool all) {
    // Reads each program whole, as a program is one record, even though the list shows little more
    // than its header.
    auto& d = K12(ctx, "program list");
    Json list = Json::array();
    // The widths here repeat those of the row format below; change both together or the columns
    // drift apart.
    std::string text = fmt::format("{:>3}  {:<9}  {:<5}  {:>5}  {:>4}  {}\n", "no", "state", "type", "steps",
                                   "lock", "ending");
    int hidden = 0;
    for (std::int32_t n = 0; n < K::ProducerSettings::Programs_Count; ++n) {
        K::ProgramOne p;
        // Only the result of the read is checked, not header.errors as `program get` does, so the
        // list can still show a program by its state when the device reports an error in it.
        ctx.Check(fmt::format("program list (program {})", n), d.ProgramOne_Get(n, p));
        Json j = Json::object();
        j["number"] = n;
        j["header"] = ToJson(p.header);
        // Added before the test for free programs: the JSON holds all of them with or without
        // --all, which affects the text table alone.
        list.push_back(j);
        if (p.header.validity == K::programFree && !all) {
            ++hidden;
            continue;
        }
        text +=
            fmt::format("{:>3}  {:<9}  {:<5}  {:>5}  {:>4}  {}\n", n, ProgramValidityText(p.header.validity),
                        TypeText(p.header.programType), p.header.bStepsCount, p.header.bLock, EndingText(p));
    }
    if (hidden) text += fmt::format("{} free programs not shown (--all lists them)\n", hidden);
    ctx.Print(list, text);
}

// Checks twice: first whether the read itself worked, then the device's own result for this
// program.
void ProgramGet(Context& ctx, int number, const std::string& file) {
    auto& d = K12(ctx, "program get");
    K::ProgramOne p;
    ctx.Check("program get", d.ProgramOne_Get(number, p));
    // The read arrived; the device's verdict on the program is in the header.
    ctx.Check(fmt::format("program get (program {})", number), p.header.errors);
    // A false return ends the command without the "written to" message below.
    if (!WriteProgramDocument(ctx, file, ToJson(p))) return;
    PrintProgramSaved(ctx, number, file, p.header,
                      fmt::format("program {} ({}, {}, {} steps) written to {}\n", number,
                                  ProgramValidityText(p.header.validity), TypeText(p.header.programType),
                                  p.header.bStepsCount, file));
}

// The file is read and checked before the driver is asked for, so a bad file ends the command
// before this function touches the device.
void ProgramSet(Context& ctx, int number, const std::string& file) {
    const std::string what = "program set";
    K::ProgramOne p = ReadProgramFile(ctx, what, file, ProgramFromJson);
    // The number stored in the file can differ from the N it is written to, as when a program is
    // copied to another place. It is noted before the driver gets the record, for the message at
    // the end.
    const auto fromFile = p.header.bProgramNumber;
    // The status position of the record carries header.errors: a program read
    // from a device goes back with the status it was read with, normally 0.
    auto& d = K12(ctx, what);
    // Kept in a variable because both the check and the closing message need the result.
    const auto r = d.ProgramOne_Set(number, p);
    ctx.Check(what, r);
    PrintProgramWritten(ctx, r, number, file, TypeText(p.header.programType), p.header.bStepsCount, fromFile);
}

// Applies the same two checks as ProgramGet but returns the record, for callers that compare it or
// save it themselves. `what` is the command's name for the messages.
K::ProgramOne ReadProgram(Context& ctx, const std::string& what, int number) {
    auto& d = K12(ctx, what);
    K::ProgramOne p;
    ctx.Check(what, d.ProgramOne_Get(number, p));
    ctx.Check(fmt::format("{} (program {})", what, number), p.header.errors);
    return p;
}

// What a backup of a K12 holds: its programs, each one record, read once.
DeviceBackup Backup(Context& ctx) {
    // Gives the shared backup functions the K12's own way to read and write a program. The
    // callbacks hold ctx by reference, so the result must not outlive it.
    DeviceBackup b;
    b.programs = K::ProducerSettings::Programs_Count;
    // Owned jointly by the two reading callbacks, because they are called after this function has
    // returned.
    auto read = std::make_shared<std::map<int, K::ProgramOne>>();
    b.state = [&ctx, read](int n) {
        // Reads from the device on each call and replaces the kept copy. The right side is
        // evaluated before the map entry is made, so a read that throws leaves no empty program
        // behind for readProgram to find.
        const auto& p = (*read)[n] = ReadProgram(ctx, "program get", n);
        return BackupState(p.header.validity);
    };
    b.readProgram = [&ctx, read](int n) {
        // Uses the copy that state(n) fetched, so asking for the state and then the program costs
        // one transfer. Without such a copy it reads the device and keeps nothing; calling
        // state(n) again is what refreshes a copy.
        const auto it = read->find(n);
        return ToJson(it != read->end() ? it->second : ReadProgram(ctx, "program verify", n));
    };
    // Goes through ProgramSet, so a file from a backup directory passes the same checks as one
    // given to `program set`.
    b.writeProgram = [&ctx](int n, const std::string& file) { ProgramSet(ctx, n, file); };
    return b;
}


// ---- io ----

void ShowIo(Context& ctx) {
    // The input's settings are read first because its type number picks both the sensor name and
    // the calibration. Nothing is printed until all the readings are in.
    auto& d = K12(ctx, "io");
    Json json;
    K::InputsAnalog_ChannelSettings input;
    ctx.Check("io: analog input", d.InputsAnalog_ChannelSettings_Get(input));
    json["InputsAnalog_ChannelSettings"] = ToJson(input);

    std::int32_t count = 0;
    ctx.Check("io: sensor table", d.InputsAnalog_SensorParametersTable_Count(count));
    Json sensors = Json::array();
    std::string table;
    // Stands in for the name when no entry of the sensor table matches the input's type.
    std::string inputName = fmt::format("type {}", input.bInputType);
    for (std::int32_t i = 0; i < count; ++i) {
        K::InputsAnalog_SensorParametersTable s;
        const auto r = d.InputsAnalog_SensorParametersTable_Get(i, s);
        // A gap in the table is not an error: the index is left out of both the text and the JSON.
        // The heading below shows the count the device gave, gaps included.
        if (r == B::index_out_of_range) continue;
        ctx.Check(fmt::format("io: sensor {}", i), r);
        sensors.push_back(ToJson(s));
        // The input type is matched with the position asked for, not with the bIndex stored in the
        // record.
        if (i == input.bInputType) inputName = s.szName;
        table += fmt::format("  {:>2}  {:<6}  {:<9}  {:>6} .. {:<6}  decimals {}\n", s.bIndex, s.szName,
                             SensorConversionName(s.conversionType), s.allowed.Min, s.allowed.Max,
                             s.table.bFlotingPoint);
    }
    json["InputsAnalog_SensorParametersTable"] = sensors;

    K::InputsAnalog_ChannelCalibration calibration;
    // Calibration is asked for by input type, so this shows the one that belongs to the sensor now
    // set.
    ctx.Check("io: calibration", d.InputCalibration_Get(input.bInputType, calibration));
    json["InputsAnalog_ChannelCalibration"] = ToJson(calibration);

    K::OutputsBinary_ChannelSettings output;
    ctx.Check("io: output", d.OutputsBinary_ChannelSettings_Get(output));
    json["OutputsBinary_ChannelSettings"] = ToJson(output);

    std::string t =
        fmt::format("analog input: {} (type {}), maximal value {}, offset {}, compensation {}\n", inputName,
                    input.bInputType, input.sMaxValue, input.sInputValue_Offset, input.sInputCompensation);
    t += fmt::format("  calibration: offset {:.4f}, reference {:.4f}\n", calibration.rOffset,
                     calibration.rReference);
    t += fmt::format("sensor table ({} entries):\n", count) + table;
    // An output type other than the two known ones is shown by its number, so the rest of the
    // output still appears.
    t +=
        fmt::format("output device: {}\n", output.deviceType == K::relay ? "relay"
                                           : output.deviceType == K::ssr
                                               ? "solid-state relay"
                                               : fmt::format("type {}", static_cast<int>(output.deviceType)));
    ctx.Print(json, t);
}

// ---- control ----

void ShowControl(Context& ctx) {
    auto& d = K12(ctx, "control");
    K::ControlParam_Group_Settings g;
    ctx.Check("control: constants", d.ControlParam_Group_Settings_Get(g));
    Json json;
    json["ControlParam_Group_Settings"] = ToJson(g);
    ctx.Print(json, fmt::format("control {}: time constant {}, allowed deviation {}, P {}, D {}, I {}, "
                                "maximal reduced power {}\n",
                                ControlTypeText(g.controlType), g.bTimeConstant, g.bAllowedDeviation,
                                g.bProportionalConstant, g.bDerivateConstant, g.bIntegrationConstant,
                                g.sMaximalReducedPower));
}

// Fetches the driver once and uses it for all readings; `seconds` goes to ctx.Watch, which calls
// the function below for them.
void WatchVariables(Context& ctx, double seconds) {
    auto& d = K12(ctx, "control --watch");
    ctx.Watch(seconds, [&ctx, &d] {
        // Each reading takes two exchanges, so the variables and the program state can be from
        // slightly different moments. A new pair of records is filled each time, and nothing
        // carries over from the reading before.
        K::ControlParam_Variables v;
        ctx.Check("control: variables", d.ControlVariables_Get(v));
        K::RunningProgram_StateValues s;
        ctx.Check("control: running program", d.RunningProgram_StateValues_Get(s));
        Json json;
        json["ControlParam_Variables"] = ToJson(v);
        json["RunningProgram_StateValues"] = ToJson(s);
        // The set point joins both records: the goal from the control variables, then the target
        // from the running program. The action pair is the time remaining out of the whole, so 3
        // left of 10 reads "action 3/10 s".
        ctx.PrintLine(json,
                  fmt::format("{}: program {}, set point {} -> {}, value {:.1f} (previous {:.1f}), power {}, "
                              "pass {}, action {}/{} s\n",
                              StateText(s.programStatus), s.bProgram_Active, v.sGoalValue, s.sTargetValue,
                              v.rValue, v.rValuePrevious, v.sActionPower, v.bPassCount,
                              v.bActionTimeRemainder, v.bActionTime));
    });
}

} // namespace

// BuildCommandLine calls this through the model's entry, before the line is parsed. The handlers
// are therefore only stored here and look up their options when they run; the commands they refer
// to have to live until then.
void AddK12Commands(CLI::App& app, Context& context) {
    using Corvane::Controlers::k12;
    Context& ctx = context;

    auto& program = FeatureGroup(app, "program", "Programs: list them, copy one to or from a JSON file");
    auto& list = FeatureCommand(program, ctx, "list", "Each program's number, state, type and steps");
    SharedFlag(list, "--all", "list the free programs too");
    // The flag is counted inside the handler because it has no value until the line has been
    // parsed.
    OnFeature(list, ctx, k12, [&ctx, &list] { ProgramList(ctx, list.get_option("--all")->count() > 0); });

    auto& get = FeatureCommand(program, ctx, "get", "Read program N whole as a JSON document");
    SharedOption(get, "N", "program number");
    SharedOption(get, "-o,--output", "write the document to FILE instead of standard output");
    SharedOption(get, "--all", "the whole device, each part to a file in DIR");
    OnFeature(get, ctx, k12, [&ctx, &get] {
        // A directory switches to the whole device, and N is then not looked at. An empty value
        // counts as not given.
        if (const auto dir = OptionValue<std::string>(get, "--all", ""); !dir.empty())
            return BackupGet(ctx, dir, Backup(ctx));
        // N can't be declared as required, since --all works without it, so the handler demands it
        // here. The check has to come before the value is taken: the fallback 0 below is itself a
        // valid program number.
        RequireProgramArguments(get, {"N"});
        ProgramGet(ctx, OptionValue<int>(get, "N", 0), OptionValue<std::string>(get, "--output", ""));
    });

    auto& set = FeatureCommand(program, ctx, "set", "Write program N from a JSON document");
    SharedOption(set, "N", "program number");
    SharedOption(set, "FILE", "the program, as `ctlr program get` writes it");
    SharedOption(set, "--all", "every file that `program get --all DIR` wrote");
    OnFeature(set, ctx, k12, [&ctx, &set] {
        // Same choice as in `get`: a directory writes the whole backup, otherwise both N and FILE
        // are needed.
        if (const auto dir = OptionValue<std::string>(set, "--all", ""); !dir.empty())
            return BackupSet(ctx, dir, Backup(ctx));
        RequireProgramArguments(set, {"N", "FILE"});
        ProgramSet(ctx, OptionValue<int>(set, "N", 0), OptionValue<std::string>(set, "FILE", ""));
    });

    auto& verify = FeatureCommand(program, ctx, "verify", "Compare program N with a file (exit 1 when they differ)");
    SharedOption(verify, "N", "program number");
    SharedOption(verify, "FILE", "the program, as `ctlr program get` writes it");
    SharedOption(verify, "--all", "every file of DIR against the device");
    OnFeature(verify, ctx, k12, [&ctx, &verify] {
        if (const auto dir = OptionValue<std::string>(verify, "--all", ""); !dir.empty())
            return BackupVerify(ctx, dir, Backup(ctx));
        RequireProgramArguments(verify, {"N", "FILE"});
        const int n = OptionValue<int>(verify, "N", 0);
        // The device's side goes through the same ToJson that `program get` uses for its
        // documents, so file and device are compared in the same form.
        VerifyProgram(ctx, n, OptionValue<std::string>(verify, "FILE", ""), ToJson(ReadProgram(ctx, "program verify", n)));
    });

    auto& io = FeatureCommand(app, ctx, "io", "Inputs and outputs: their settings");
    OnFeature(io, ctx, k12, [&ctx] { ShowIo(ctx); });

    auto& control =
        FeatureCommand(app, ctx, "control", "Control parameters, or with --watch the live variables");
    SharedOption(control, "--watch", "show the live variables every second for this many seconds");
    OnFeature(control, ctx, k12, [&ctx, &control] {
        // -1 marks an absent option, so `--watch 0` still goes to the live variables and not to
        // the constants.
        const double watch = OptionValue<double>(control, "--watch", -1.0);
        if (watch >= 0)
            WatchVariables(ctx, watch);
        else
            ShowControl(ctx);
    });
}

} // namespace ctlr
