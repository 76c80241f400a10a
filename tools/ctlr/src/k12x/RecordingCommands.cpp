// The K12X's answers to `ctlr recording list|get` (the directory, and a
// recording as a table and a chart) and to `ctlr acquire` (the acquisition
// settings, the unit table and the measured records, converted into the
// selected unit).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "../Acquisition.h"
#include "../Context.h"
#include "../Features.h"
#include "../Recordings.h"
#include "K12XHooks.h"
#include "driverk12x/K12XCatalog.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK12X;
using Corvane::Controlers::k12X;
namespace B = Corvane::Controlers::Base;
namespace K = Corvane::Controlers::K12X;

// Answers the recording and acquisition commands for a K12X. Listing reads only the directory
// headers, while getting a recording reads its values too and passes them through Chart into a
// RecordingChart, from which both the CSV and the SVG text are made. Acquisition is left to a
// shared routine that is given this model's driver and record types. AddK12XRecordingCommands
// binds these functions to their commands, and each asks the context for the driver when it runs.
DeviceDriverK12X& Driver(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverK12X>(k12X, operation);
}

std::string ValidityText(K::EProgramRecordValidity v) {
    switch (v) {
    case K::validity_free:
        return "free";
    case K::validity_corrupted:
        return "corrupted";
    case K::validity_finished:
        return "finished";
    case K::validity_running:
        return "running";
    }
    // Reached only by a value outside the four states, which is shown by its number. Having no
    // default label lets a compiler warn when a new state is left out of the switch.
    return fmt::format("state {}", static_cast<int>(v));
}

// Decides whether the program, length, interval and start time in a header are worth showing; for
// free and corrupted recordings they are not.
bool HasValues(const K::ProgramRecord_Directory_Header& h) {
    return h.bValidity == K::validity_finished || h.bValidity == K::validity_running;
}

void RecordingList(Context& ctx) {
    auto& d = Driver(ctx, "recording list");
    Json list = Json::array();
    std::string text = fmt::format("{:>2}  {:<9}  {:>7}  {:>6}  {:>8}  {}\n", "no", "state", "program",
                                   "values", "interval", "recorded");
    for (std::int32_t i = 0; i < K::ProgramRecord_Directory_Header::RECORD_COUNT; ++i) {
        K::ProgramRecord_Directory_Header h;
        ctx.Check(fmt::format("recording list (record {})", i), d.ProgramRecord_Directory_Header_Get(i, h));
        list.push_back(ToJson(h));
        // Slots without values print dashes instead of whatever their fields hold. The interval is
        // seven wide plus its "s", which keeps it in line with the eight-wide heading and dash.
        if (HasValues(h))
            text +=
                fmt::format("{:>2}  {:<9}  {:>7}  {:>6}  {:>7}s  {}\n", i, ValidityText(h.bValidity),
                            h.bProgramNumber, h.wLength, h.bRecordInterval, DeviceTimeText(h.dwRecordTime));
        else
            text += fmt::format("{:>2}  {:<9}  {:>7}  {:>6}  {:>8}  {}\n", i, ValidityText(h.bValidity), "-",
                                "-", "-", "-");
    }
    ctx.Print(list, text);
}

// Turns a recording into the chart form shared by the CSV and SVG output. The subtitle gives the
// length from the header, while the series holds only values that were really read.
RecordingChart Chart(const K::ProgramRecords& run, int index) {
    const auto& h = run.header;
    RecordingChart chart;
    chart.title = fmt::format("Recording {}: program {}", index, h.bProgramNumber);
    chart.subtitle =
        fmt::format("started {}, {}; {} values every {} s", DeviceTimeText(h.dwRecordTime),
                    h.bValidity == K::validity_running ? "still running" : ValidityText(h.bValidity),
                    h.wLength, h.bRecordInterval);
    chart.start = h.dwRecordTime;
    chart.interval = h.bRecordInterval; // seconds
    // The last block may run past the recording's length: those values are not recorded ones.
    const auto n = std::min<std::size_t>(h.wLength, run.data.size());
    // n is the smaller of the header's length and the number of values held. With a length of 100
    // and 128 values, the last 28 are dropped; with only 64 values, 64 are used, so the copy below
    // cannot run past the end of the data.
    chart.count = static_cast<std::uint32_t>(n);
    chart.series.push_back(
        {"value", "value", 0,
         std::vector<std::int16_t>(run.data.begin(), run.data.begin() + static_cast<long>(n))});
    return chart;
}

// The K12X has one analog input, the one it records: its sensor names the
// curve and the y axis. A device that does not say leaves the plain words.
void NameTheAxis(Context& ctx, DeviceDriverK12X& d, RecordingChart& chart) {
    K::InputsAnalog_ChannelSettings s;
    K::InputsAnalog_SensorParametersTable table;
    if (chart.series.empty() || !ctx.Optional("recording get: channel settings", d.InputsAnalog_ChannelSettings_Get(0, s)) ||
        !ctx.Optional("recording get: sensor table", d.InputsAnalog_SensorParametersTable_Get(s.bSensor, table)))
        return;
    std::string name;
    for (char ch : table.szName)
        if (ch != '\0') name.push_back(ch);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return;
    chart.series.front().legend = "input 1: " + name;
    chart.axis = "value (" + name + ")";
}

void RecordingGet(Context& ctx, CLI::App& command) {
    const auto request = RecordingArguments(command, K::ProgramRecord_Directory_Header::RECORD_COUNT);
    const std::string what = "recording get";
    auto& d = Driver(ctx, what);
    K::ProgramRecords run;
    const auto r = d.ProgramRecord_Get(request.index, run);
    // Longer than its blocks can address: what was read is good, and is
    // written and shown; the run then says the recording was cut.
    const bool cut = r == B::index_out_of_range && run.header.errors == B::no_errors;
    if (!cut) ctx.Check(what, r);
    RecordingChart chart = Chart(run, request.index);
    if (!request.svg.empty()) NameTheAxis(ctx, d, chart);
    if (!request.csv.empty()) WriteTextFile(ctx, what, request.csv, RecordingCsv(chart));
    if (!request.svg.empty()) WriteTextFile(ctx, what, request.svg, RecordingSvg(chart));

    const auto& h = run.header;
    Json j = ResultJson(r);
    j["index"] = request.index;
    if (!request.csv.empty()) j["csv"] = request.csv;
    if (!request.svg.empty()) j["svg"] = request.svg;
    j["ProgramRecords"] = ToJson(run);
    const std::string heading =
        fmt::format("recording {} ({}): program {}, {} values every {} s, started {}\n", request.index,
                    ValidityText(h.bValidity), h.bProgramNumber, h.wLength, h.bRecordInterval,
                    HasValues(h) ? DeviceTimeText(h.dwRecordTime) : "-");
    PrintRecordingGet(ctx, j, heading, request, chart);
    if (cut)
        ctx.Fail(what,
                 fmt::format("recording {} holds {} values, more than the {} its blocks can address: the first {} "
                             "are written, the rest cannot be read (index_out_of_range)",
                             request.index, run.header.wLength, run.data.size(), chart.count),
                 ExitStatus::refused);
}

// The record types are spelled out because they are this model's own; the driver's type follows
// from the argument.
void Acquire(Context& ctx) {
    ShowAcquisition<K::Acquire_Settings, K::Acquire_Settings_Unit, K::Acquire_MeasuredRecordIndexes,
                    K::Acquire_MeasuredRecord>(ctx, Driver(ctx, "acquire"));
}

} // namespace

void AddK12XRecordingCommands(CLI::App& app, Context& context) {
    const auto recording = RecordingFeature(app, context);
    OnFeature(recording.list, context, k12X, [&context] { RecordingList(context); });
    // The recording struct is local and gone by the time the handler runs, so the capture binds to
    // the command its member refers to, from which RecordingGet takes the arguments.
    OnFeature(recording.get, context, k12X, [&context, &get = recording.get] { RecordingGet(context, get); });
    OnFeature(AcquireCommand(app, context), context, k12X, [&context] { Acquire(context); });
}

} // namespace ctlr
