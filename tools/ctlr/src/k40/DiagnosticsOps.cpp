// The K40's diagnostics in the tool: their operations for `ctlr call`, and
// `ctlr diagnostics`, which shows the error states, the tracked values, power
// monitoring and the running program readably.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <string>

#include "../Context.h"
#include "../Features.h"
#include "driverk40/K40Catalog.h"
#include "K40Hooks.h"
#include "K40Show.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK40;
using Corvane::Controlers::k40;
using Telvik::Clock::ClockConvertors;
namespace B = Corvane::Controlers::Base;
namespace K = Corvane::Controlers::K40;

// Every non-zero flag or code of a record, as "path = value".
void NonZero(const Json& j, const std::string& path, std::string& out) {
    // Walks the JSON depth first and extends the path on the way down. With path "settings" and
    // the value {"a": [0, 5]}, the only line is "settings.a[1] = 0x05". Only integers can give a
    // line: booleans, floats, strings and nulls add nothing, and neither do empty objects or
    // arrays.
    if (j.is_object()) {
        // An explicit iterator, because a range-based loop would give the values without their
        // keys. The dot is left out while the path is empty, so a walk from the root has no
        // leading dot.
        for (auto it = j.begin(); it != j.end(); ++it)
            NonZero(*it, path.empty() ? it.key() : path + "." + it.key(), out);
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i)
            NonZero(j[i], fmt::format("{}[{}]", path, i), out);
    } else if (j.is_number_integer() && j.get<std::int64_t>() != 0) {
        // At least two hex digits: 5 prints as 0x05 and 300 as 0x12C. The line ends with its own
        // newline, which ErrorStatesText relies on.
        out += fmt::format("    {} = 0x{:02X}\n", path, j.get<std::int64_t>());
    }
}

// Works on the JSON of the record and not on the record itself, so an integer field added to one
// of the four parts shows up here without a change. The JSON is const and indexing cannot create a
// missing key, so all four part names must exist in it.
std::string ErrorStatesText(const Json& e) {
    std::string t = "error states\n";
    for (const char* part : {"settings", "programs", "record", "runtime"}) {
        // Fresh for each part; an empty string after the walk is the sign that the part has no
        // non-zero code.
        std::string flags;
        NonZero(e[part], part, flags);
        t += flags.empty() ? fmt::format("  {:<10} clear\n", part) : fmt::format("  {}:\n{}", part, flags);
    }
    return t;
}

// A time of 0 prints as a dash instead of a date.
std::string Time(std::uint32_t t) {
    return t == 0 ? "-" : K40TimeText(t);
}
// For durations in seconds, where Time is for points in time. Both take a plain 32-bit number, so
// the compiler does not notice when the two are mixed up.
std::string Elapsed(std::uint32_t s) {
    return ClockConvertors::ConvertSecondsToElapsedTimeHMS(s);
}

// Joins the values with single spaces, in decimal: 1, 0, 2 gives "1 0 2". An empty container gives
// an empty string.
template <class A> std::string List(const A& values) {
    std::string t;
    for (const auto& v : values)
        t += fmt::format("{}{}", t.empty() ? "" : " ", v);
    return t;
}

// One block of the "tracked values" section, for one of the three monitored records.
std::string MonitoredText(const char* name, const K::Info_TrackedValues_Monitored& m) {
    std::string t = fmt::format("  {}\n", name);
    t += fmt::format("    environment        {} .. {}\n", m.iMinEnvTemperature, m.iMaxEnvTemperature);
    // An input is left out only when both its limits are 0; a range of -5 .. 0 still prints. The
    // index runs over the minimal values and is used for the maximal ones too, so the two arrays
    // must have the same length. Inputs are numbered from 1 in the text.
    for (std::size_t i = 0; i < m.aiMinimalValue.size(); ++i)
        if (m.aiMinimalValue[i] != 0 || m.aiMaximalValue[i] != 0)
            t += fmt::format("    input {}            {} .. {}\n", i + 1, m.aiMinimalValue[i],
                             m.aiMaximalValue[i]);
    t += fmt::format("    running time       {}, cleared {}\n", Elapsed(m.dwRunningTime),
                     Time(m.dwClearingTime));
    std::string relays;
    // Only relays with a time other than 0 are listed, under their own numbers counted from 1:
    // times of 0, 60, 0, 3600 give entries for relays 2 and 4.
    for (std::size_t i = 0; i < m.adwRelaysTimes.size(); ++i)
        if (m.adwRelaysTimes[i] != 0)
            relays +=
                fmt::format("{}{}: {}", relays.empty() ? "" : ", ", i + 1, Elapsed(m.adwRelaysTimes[i]));
    t += fmt::format("    relays on          {}\n", relays.empty() ? "-" : relays);
    return t;
}

} // namespace


// The command's handler reads all its records first, then makes the JSON, then the text, and hands
// both to one Print. The error states in the text come from the finished JSON, so that entry must
// be set before the text is started.
void AddK40DiagnosticsCommands(CLI::App& app, Context& context) {
    OnFeature(
        FeatureCommand(app, context, "diagnostics",
                       "Error states and what else the model reports of itself (K40: tracked values, power "
                       "monitoring, the running program)"),
        context, k40, [&context] {
            auto& d = context.DriverAs<DeviceDriverK40>(k40, "diagnostics");
            K::ErrorStates e;
            K::Info_TrackedValues_GlobalAll g;
            // The place in this array is the number of the record type: the loop below casts 0, 1
            // and 2 to EInfoRecordType. The titles in `names` follow the same order, so a further
            // type needs a change in both.
            std::array<K::Info_TrackedValues_Monitored, 3> m{};
            K::PowerMeasure_Settings ps;
            K::PowerMeasure_Runtime pr;
            K::RunningProgram_StateValues rs;
            context.Check("diagnostics: error states", d.Test_ErrorStates_Get(e));
            context.Check("diagnostics: tracked values", d.Info_TrackedValues_GlobalAll_Get(g));
            for (std::size_t i = 0; i < m.size(); ++i)
                context.Check("diagnostics: monitored values",
                              d.Info_TrackedValues_Monitored_Get(static_cast<K::EInfoRecordType>(i), m[i]));
            context.Check("diagnostics: power monitoring", d.PowerMeasure_Settings_Get(ps));
            context.Check("diagnostics: power monitoring", d.PowerMeasure_Runtime_Get(pr));
            context.Check("diagnostics: running program", d.RunningProgram_StateValues_Get(rs));

            Json j = Json::object();
            j["ErrorStates"] = ToJson(e);
            j["Info_TrackedValues_GlobalAll"] = ToJson(g);
            j["Info_TrackedValues_Monitored"] = ToJson(m);
            j["PowerMeasure_Settings"] = ToJson(ps);
            j["PowerMeasure_Runtime"] = ToJson(pr);
            j["RunningProgram_StateValues"] = ToJson(rs);

            std::string t = ErrorStatesText(j["ErrorStates"]);
            t += "tracked values\n";
            t += fmt::format("  switched on {} times, {} program runs\n", g.global.dwCountOfTurnOn,
                             g.global.dwProgramRunCount);
            t += "  last switch-ons, newest first:\n";
            // A copy, because ActualIndex_Next moves the index while the ring is walked; g keeps
            // the index as it was read.
            auto ring = g.global;
            ring.bActualIndex &= 3; // the device sends the index raw
            // Steps on only after printing, so the entry at the masked index comes first. The mask
            // keeps the two low bits, so a raw 6 starts at entry 2.
            for (int i = 0; i < K::Info_TrackedValues_GlobalAll::TimesBlock_Count; ++i) {
                const auto& times = g.turnOnOff[ring.bActualIndex];
                // An off time of 0 is shown as "(still on)" and not as the dash Time would give.
                t += fmt::format("    on {}   off {}\n", Time(times.dwTurnOn),
                                 times.dwTurnOff == 0 ? "(still on)" : Time(times.dwTurnOff));
                ring.ActualIndex_Next();
            }
            const char* names[] = {"last cycle", "monitoring", "since production"};
            for (std::size_t i = 0; i < m.size(); ++i)
                t += MonitoredText(names[i], m[i]);
            // The phase numbers count from 1: flags of 1, 0, 1 give "L1 L3". The configured count
            // printed beside them is a separate field and is not derived from these flags.
            std::string phases;
            for (std::size_t i = 0; i < ps.phase.size(); ++i)
                if (ps.phase[i]) phases += fmt::format("{}L{}", phases.empty() ? "" : " ", i + 1);
            t += "power monitoring\n";
            t += fmt::format("  phases checked         {} ({} configured)\n",
                             phases.empty() ? "none" : phases, ps.bCount);
            t += fmt::format("  counters               {}   warning {}\n", List(pr.abChannelCounter),
                             pr.bWarning);
            // Not done with List, which prints decimal; here a sample of 10 prints as "0A".
            std::string tests;
            for (auto r : pr.abTestsResults)
                tests += fmt::format("{}{:02X}", tests.empty() ? "" : " ", r);
            t += fmt::format("  last test samples      {}\n", tests);
            t += "running program\n";
            // Without a program being read, the text leaves out the times and goal values. The
            // JSON holds the whole record in either case.
            if (rs.readProgramFlag == K::read_none) {
                t += "  none\n";
            } else {
                t += fmt::format("  read flag {}, step time {}, program time {}\n",
                                 static_cast<int>(rs.readProgramFlag), Elapsed(rs.runtime.dwTimeOfStep),
                                 Elapsed(rs.runtime.dwTimeOfProgram));
                t += fmt::format("  goal values {}   reached {}\n", List(rs.steps.aiGoalValue),
                                 List(rs.steps.abValueReached));
            }
            context.Print(j, t);
        });
}

} // namespace ctlr
