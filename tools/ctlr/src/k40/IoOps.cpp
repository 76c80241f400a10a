// The K40's inputs and outputs in the tool: their operations for `ctlr call`
// and `ctlr io`, which shows every channel with its function and the present
// output states as tables.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../Context.h"
#include "../Features.h"
#include "../ModelTools.h"
#include "driverk40/K40Catalog.h"
#include "K40Hooks.h"
#include "driverk40/DeviceDriverK40.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK40;
namespace B = Corvane::Controlers::Base;
namespace K = Corvane::Controlers::K40;

// Fixed names for the "program" column of the binary outputs, unlike the "function" column, whose
// names come from the device. The longest, "program stop", fits the 13 characters of that column.
std::string ProgramFunctionName(K::ERelayProgramFunctions f) {
    switch (f) {
    case K::none:
        return "none";
    case K::segments:
        return "segments";
    case K::bands:
        return "bands";
    case K::servo:
        return "servo";
    case K::watching:
        return "watching";
    case K::cooler:
        return "cooler";
    case K::programStop:
        return "program stop";
    }
    // A number without a case above prints in parentheses, so an unknown function still shows its
    // value.
    return fmt::format("({})", static_cast<int>(f));
}

// The name of list entry i, or its number when the device has no such entry.
template <class Entry> std::string NameOf(const std::vector<Entry>& list, std::size_t i) {
    // The range is tested before the entry is touched, so an index past the end is harmless: with
    // 5 entries, index 7 gives "#7". The number counts from 0, as the device does, while the
    // channels in the tables count from 1.
    if (i < list.size() && !list[i].szName.empty()) return list[i].szName;
    return fmt::format("#{}", i);
}

// A device list: the count, then every entry. An entry the device refuses
// stays empty (its name prints as its number); one that gets no answer fails
// the command.
template <class Entry>
std::vector<Entry> ReadList(Context& ctx, DeviceDriverK40& d, const std::string& what,
                            B::KaErrors (DeviceDriverK40::*count)(std::int32_t&),
                            B::KaErrors (DeviceDriverK40::*get)(std::int32_t, Entry&)) {
    std::int32_t n = 0;
    ctx.Check("io: " + what + " count", (d.*count)(n));
    std::vector<Entry> list(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        Entry e{};
        if (ctx.Optional(fmt::format("io: {} {}", what, i), (d.*get)(i, e))) list[static_cast<std::size_t>(i)] = e;
    }
    return list;
}

// Entries that could not be read are written too, with their default values, so positions in the
// JSON array still match the indexes in the channel records.
template <class Entry> Json ListJson(const std::vector<Entry>& list) {
    Json out = Json::array();
    for (const auto& e : list)
        out.push_back(ToJson(e));
    return out;
}

struct ChannelCounts {
    int analogInputs = 0, binaryInputs = 0, binaryOutputs = 0, analogOutputs = 0;
};

// The channels fitted, from the producer settings; where the device does not
// give them, its identification's capacities.
ChannelCounts Fitted(Context& ctx, DeviceDriverK40& d) {
    ChannelCounts n;
    K::ProducerSettings producer;
    if (ctx.Optional("io: producer settings", d.ProducerSettings_Get(producer))) {
        n.analogInputs = producer.InputsAnalog_Count();
        n.binaryInputs = producer.InputsBinary_Count();
        n.binaryOutputs = producer.OutputsBinary_Count();
        n.analogOutputs = producer.OutputsAnalog_Count();
    } else {
        const auto c = d.DeviceConfiguration();
        n.analogInputs = c.bInputsAnalog_Count_Max;
        n.binaryInputs = c.bInputsBinary_Count_Max;
        n.binaryOutputs = c.bOutputsBinary_Count_Max;
        n.analogOutputs = c.bOutputsAnalog_Count_Max;
    }
    // Never more than the K40 has.
    n.analogInputs = std::min<int>(n.analogInputs, K::ProducerSettings::InputsAnalog_CountMax);
    n.binaryInputs = std::min<int>(n.binaryInputs, K::ProducerSettings::InputsBinary_CountMax);
    n.binaryOutputs = std::min<int>(n.binaryOutputs, K::ProducerSettings::OutputsBinary_CountMax);
    n.analogOutputs = std::min<int>(n.analogOutputs, K::ProducerSettings::OutputsAnalog_CountMax);
    return n;
}

const char* OnOff(bool b) {
    return b ? "on" : "off";
}

void ShowIo(Context& ctx) {
    auto& d = ctx.DriverAs<DeviceDriverK40>(Corvane::Controlers::k40, "io");
    const ChannelCounts n = Fitted(ctx, d);

    const auto sensors = ReadList<K::InputsAnalog_SensorParametersTable>(
        ctx, d, "sensor tables", &DeviceDriverK40::InputsAnalog_SensorParametersTable_Count,
        &DeviceDriverK40::InputsAnalog_SensorParametersTable_Get);
    const auto analogFunctions = ReadList<K::InputsAnalog_ChannelFunction>(
        ctx, d, "analog input functions", &DeviceDriverK40::InputsAnalog_ChannelFunction_Count,
        &DeviceDriverK40::InputsAnalog_ChannelFunction_Get);
    const auto binaryFunctions = ReadList<K::InputsBinary_ChannelFunction>(
        ctx, d, "binary input functions", &DeviceDriverK40::InputsBinary_ChannelFunction_Count,
        &DeviceDriverK40::InputsBinary_ChannelFunction_Get);
    const auto relayFunctions = ReadList<K::OutputsBinary_ChannelFunction>(
        ctx, d, "binary output functions", &DeviceDriverK40::OutputsBinary_ChannelFunction_Count,
        &DeviceDriverK40::OutputsBinary_ChannelFunction_Get);
    const auto analogOutputFunctions = ReadList<K::OutputsAnalog_ChannelFunction>(
        ctx, d, "analog output functions", &DeviceDriverK40::OutputsAnalog_ChannelFunction_Count,
        &DeviceDriverK40::OutputsAnalog_ChannelFunction_Get);

    Json json;
    std::string t;

    Json analog = Json::array();
    t += "Analog inputs\n";
    t += fmt::format("  {:>2}  {:<20} {:>5}  {:<17} {:<9} {:>6} {:>6}  {:<13} {:<4} {:<6} {:<5} {:<6}\n",
                     "ch", "function", "types", "sensor", "convert", "start", "offset", "allowed", "cold",
                     "broken", "print", "record");
    for (int i = 0; i < n.analogInputs; ++i) {
        K::InputsAnalog_ChannelSettings s;
        ctx.Check(fmt::format("io: analog input {}", i), d.InputsAnalog_ChannelSettings_Get(i, s));
        analog.push_back(ToJson(s));
        t += fmt::format("  {:>2}  {:<20} {:>5}  {:<17} {:<9} {:>6} {:>6}  {:<13} {:<4} {:<6} {:<5} {:<6}\n",
                         i + 1, NameOf(analogFunctions, static_cast<std::size_t>(s.function)),
                         fmt::format("0x{:02X}", static_cast<int>(s.functionTypes)),
                         NameOf(sensors, s.bSensor), SensorConversionName(s.conversionType), s.iStartValue,
                         s.iValueOffset, fmt::format("{}..{}", s.iValueAllowed_Min, s.iValueAllowed_Max),
                         OnOff(s.bfUseColdJunctionCorrection), OnOff(s.bfUseBrokenTermocoupleTest),
                         s.bfPrintAble ? "yes" : "no", s.bfRecordAble ? "yes" : "no");
    }
    json["InputsAnalog_ChannelSettings"] = analog;

    Json binary = Json::array();
    t += "Binary inputs\n";
    t += fmt::format("  {:>2}  {:<20} {:>5}\n", "ch", "function", "logic");
    for (int i = 0; i < n.binaryInputs; ++i) {
        K::InputsBinary_ChannelSettings s;
        ctx.Check(fmt::format("io: binary input {}", i), d.InputsBinary_ChannelSettings_Get(i, s));
        binary.push_back(ToJson(s));
        t += fmt::format("  {:>2}  {:<20} {:>5}\n", i + 1, NameOf(binaryFunctions, s.bFunction), s.bLogic);
    }
    json["InputsBinary_ChannelSettings"] = binary;

    K::Outputs_ActualStates states;
    ctx.Check("io: output states", d.Outputs_ActualStates_Get(states));

    Json relays = Json::array();
    t += "Binary outputs\n";
    t += fmt::format("  {:>2}  {:<20} {:<13} {:>5} {:>7} {:>10} {:<7} {:>5}  {:<5}\n", "ch", "function",
                     "program", "logic", "control", "hysteresis", "current", "servo", "state");
    for (int i = 0; i < n.binaryOutputs; ++i) {
        K::OutputsBinary_ChannelSettings s;
        ctx.Check(fmt::format("io: binary output {}", i), d.OutputsBinary_ChannelSettings_Get(i, s));
        relays.push_back(ToJson(s));
        t += fmt::format("  {:>2}  {:<20} {:<13} {:>5} {:>7} {:>10} {:<7} {:>5}  {:<5}\n", i + 1,
                         NameOf(relayFunctions, s.bFunction), ProgramFunctionName(s.programFunction),
                         s.bLogic, s.bControlInput, s.iHysteresis, OnOff(s.bfUseCurrentCheck), s.bServoLogic,
                         OnOff(states.afRelaysState[static_cast<std::size_t>(i)]));
    }
    json["OutputsBinary_ChannelSettings"] = relays;

    Json analogOut = Json::array();
    t += "Analog outputs\n";
    t += fmt::format("  {:>2}  {:<20} {:>5} {:>7}  {:>5}\n", "ch", "function", "logic", "control", "state");
    for (int i = 0; i < n.analogOutputs; ++i) {
        K::OutputsAnalog_ChannelSettings s;
        ctx.Check(fmt::format("io: analog output {}", i), d.OutputsAnalog_ChannelSettings_Get(i, s));
        analogOut.push_back(ToJson(s));
        t +=
            fmt::format("  {:>2}  {:<20} {:>5} {:>7}  {:>5}\n", i + 1, NameOf(analogOutputFunctions, s.bFunction),
                        s.bLogic, s.bControlInput, states.abAnalog_State[static_cast<std::size_t>(i)]);
    }
    json["OutputsAnalog_ChannelSettings"] = analogOut;
    json["Outputs_ActualStates"] = ToJson(states);

    json["InputsAnalog_SensorParametersTable"] = ListJson(sensors);
    json["InputsAnalog_ChannelFunction"] = ListJson(analogFunctions);
    json["InputsBinary_ChannelFunction"] = ListJson(binaryFunctions);
    json["OutputsBinary_ChannelFunction"] = ListJson(relayFunctions);
    json["OutputsAnalog_ChannelFunction"] = ListJson(analogOutputFunctions);
    ctx.Print(json, t);
}

} // namespace


// The handler keeps a reference to the context and not a copy, so the context must still exist
// when the command runs.
void AddK40IoCommands(CLI::App& app, Context& context) {
    OnFeature(FeatureCommand(app, context, "io", "Inputs and outputs with their settings and functions"),
              context, Corvane::Controlers::k40, [&context] { ShowIo(context); });
}

} // namespace ctlr
