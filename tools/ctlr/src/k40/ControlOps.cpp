// The K40's control parameters in the tool: their operations for `ctlr call`
// and `ctlr control`, which shows the group list and its groups, or with
// --watch the controller's live variables once a second.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "../Context.h"
#include "../Dates.h"
#include "../Features.h"
#include "driverk40/K40Catalog.h"
#include "K40Hooks.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK40;
namespace K = Corvane::Controlers::K40;

// Text for the five-wide "type" column of the group table. There is no default label, so a
// compiler's switch warnings can point at an enumerator added later without a name here.
std::string ControlTypeName(K::EControlTypes t) {
    switch (t) {
    case K::controlType_None:
        return "none";
    case K::controlType_State:
        return "state";
    case K::controlType_P:
        return "P";
    case K::controlType_PD:
        return "PD";
    case K::controlType_I:
        return "I";
    case K::controlType_PID:
        return "PID";
    case K::controlType_PI:
        return "PI";
    case K::controlType_MaxIndex:
        break;
    }
    // Reached by controlType_MaxIndex and by a raw number that matches no case: such a value n
    // prints as "(n)", so the table still shows what came from the device.
    return fmt::format("({})", static_cast<int>(t));
}

// Text for the "phase" column in VariablesText. The longest names, such as "fall, controlled",
// have 16 characters and the column is 17 wide; a longer one would push the rest of its row to the
// right.
std::string EtapName(K::EProgramStepEtap e) {
    switch (e) {
    case K::etap_fallUncontroled:
        return "fall";
    case K::etap_fallControled:
        return "fall, controlled";
    case K::etap_holdNeverEndings:
        return "hold, endless";
    case K::etap_holdControled:
        return "hold, controlled";
    case K::etap_riseUncontroled:
        return "rise";
    case K::etap_riseControled:
        return "rise, controlled";
    case K::etap_MaxIndex:
        break;
    }
    return fmt::format("({})", static_cast<int>(e));
}

std::string ChangedText(std::uint32_t time) {
    return DeviceTimeText(time);
}

// Reads the general settings first, because their group count bounds the loop over the groups.
// JSON and text grow side by side from the same records, and one Print at the end gets both, so
// nothing is printed between two reads.
void ShowParameters(Context& ctx) {
    auto& d = ctx.DriverAs<DeviceDriverK40>(Corvane::Controlers::k40, "control");
    K::ControlParam_Settings settings;
    ctx.Check("control: settings", d.ControlParam_Settings_Get(settings));

    Json json;
    json["ControlParam_Settings"] = ToJson(settings);
    std::string t = fmt::format("{} groups in use, group {} active, {} dimensions per group (changed {})\n",
                                settings.bGroupsCount, settings.bGroupActual, settings.bConstantDimension,
                                ChangedText(settings.dwTimeOfChange));

    Json groups = Json::array();
    // A count above the model's maximum is cut here, so the loop does not ask for groups past it.
    // The heading above and the JSON still carry the count as the device gave it.
    const int count = std::min<int>(settings.bGroupsCount, K::ProducerSettings::GroupsCount_Max);
    for (int g = 0; g < count; ++g) {
        // The Get takes no index argument. The record is built with g, and that is how the driver
        // learns which group to read.
        K::ControlParam_Group_Settings group(g);
        ctx.Check(fmt::format("control: group {}", g), d.ControlParam_Group_Settings_Get(group));
        groups.push_back(ToJson(group));
        // Groups are numbered from 0, as in the device, so that g can be compared with
        // bGroupActual. If the active number lies beyond the groups listed, no heading gets the
        // mark.
        t += fmt::format("\nGroup {}{}: main time constant {}, {} dimensions (changed {})\n", g,
                         g == settings.bGroupActual ? " (active)" : "", group.settings.bMainTimeConstant,
                         group.settings.bConstantDimension, ChangedText(group.settings.dwTimeOfChange));
        // The widths here repeat those of the row format below; change both together or the
        // columns no longer line up.
        t += fmt::format("  {:>3}  {:<5} {:>4} {:>4} {:>4} {:>4} {:>5} {:>9} {:>10} {:>5}\n", "dim", "type",
                         "time", "P", "D", "I", "rise", "deviation", "hysteresis", "fall");
        // The stated number of dimensions may exceed the array. With 9 stated and room for 8, rows
        // 0 to 7 would print, and dimension[i] stays in bounds.
        const auto dims = std::min<std::size_t>(group.settings.bConstantDimension, group.dimension.size());
        for (std::size_t i = 0; i < dims; ++i) {
            const auto& x = group.dimension[i];
            t += fmt::format("  {:>3}  {:<5} {:>4} {:>4} {:>4} {:>4} {:>5} {:>9} {:>10} {:>5}\n", i,
                             ControlTypeName(x.controlType), x.bTimeConstant, x.bProportionalConstant,
                             x.bDerivateConstant, x.bIntegrationConstant, x.bAllowedValueDelay_Rise,
                             x.iAllowedDeviation, x.iAllowedDeviationHysteresis, x.iAllowedValueDelay_Fall);
        }
    }
    // Set after the loop, so with no groups in use the key is still there and holds an empty
    // array.
    json["ControlParam_Group_Settings"] = groups;
    ctx.Print(json, t);
}

// Prints a row for each of the record's fixed Dimensions, whether or not the active group uses it.
// The "calc" and "meas" columns print their values as they come; "measured" to "I" are floating
// point with three decimals.
std::string VariablesText(const K::ControlParam_Variables& v) {
    std::string t = fmt::format("pass {}, KTY {} ({:.2f})\n", v.bCountOfPass, v.kty_sValue, v.kty_rValue);
    t += fmt::format("  {:>3}  {:<17} {:>6} {:>6} {:>10} {:>10} {:>10} {:>10} {:>10} {:>6} {:>6} {:>4}\n",
                     "dim", "phase", "calc", "meas", "measured", "previous", "P", "D", "I", "time", "remain",
                     "dev");
    for (std::size_t i = 0; i < K::ControlParam_Variables::Dimensions; ++i) {
        t += fmt::format("  {:>3}  {:<17} {:>6} {:>6} {:>10.3f} {:>10.3f} {:>10.3f} {:>10.3f} {:>10.3f} "
                         "{:>6} {:>6} {:>4}\n",
                         i, EtapName(v.aEtap[i]), v.asValueCalculated[i], v.asValueMeasured[i],
                         v.arValueMeasured[i], v.arValuePrevious[i], v.arProportional[i], v.arDerivation[i],
                         v.arIntegration[i], v.actions[i].iTime, v.actions[i].iRemainTime,
                         v.actions[i].isControlDev);
    }
    return t;
}

// The driver is fetched once, before the watch starts; the callback then does one read and one
// output per call. It uses PrintLine where ShowParameters uses Print, since the output is a series
// of samples and not one document.
void WatchVariables(Context& ctx, double seconds) {
    auto& d = ctx.DriverAs<DeviceDriverK40>(Corvane::Controlers::k40, "control --watch");
    ctx.Watch(seconds, [&ctx, &d] {
        // Declared inside the callback, so a sample starts from a new record and holds nothing
        // left over from the one before.
        K::ControlParam_Variables v;
        ctx.Check("control: variables", d.ControlParam_Variables_Get(v));
        ctx.PrintLine(ToJson(v), VariablesText(v));
    });
}

} // namespace


void AddK40ControlCommands(CLI::App& app, Context& context) {
    auto& control = FeatureCommand(app, context, "control",
                                   "Control parameters, or with --watch the live control values");
    // The range refuses negative times and ends at 86400 seconds, which is 24 hours. 0 has to stay
    // inside it, as it stands for no time limit.
    SharedOption(control, "--watch", "show the live values every second for this many seconds (0: until Ctrl-C); with --json one object "
                 "per line")
        ->check(CLI::Range(0.0, 86400.0));
    // The option is looked up by name when the command runs, so the string in get_option must
    // match the one registered above.
    OnFeature(control, context, Corvane::Controlers::k40, [&context, &control] {
        const auto* watch = control.get_option("--watch");
        // Tests whether the option was given, not its value: "--watch 0" is a valid request to
        // watch until Ctrl-C, and a test for a non-zero value would send it to ShowParameters.
        if (watch->count() > 0)
            WatchVariables(context, watch->as<double>());
        else
            ShowParameters(context);
    });
}

} // namespace ctlr
