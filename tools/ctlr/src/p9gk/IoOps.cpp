// The P9GK's inputs and outputs in the tool: their operations for `ctlr call`
// (under the parameter names of the driver's operations) and `ctlr io`, which
// shows the sensor table, the analog input with its calibration points, the
// binary input, the relays and the analog output as the producer settings
// say the unit is fitted, each with the name of its function.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "../Context.h"
#include "../Features.h"
#include "../ModelTools.h"
#include "../Operations.h"
#include "P9GKHooks.h"
#include "P9GKJson.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverP9GK;
namespace B = Corvane::Controlers::Base;
namespace P = Corvane::Controlers::P9GK;

std::string ConversionName(B::ESensorConvertionTypes c) {
    switch (c) {
    case B::convertion_none:
        return "none";
    case B::convertion_linear:
        return "linear";
    case B::convertion_quadratic:
        return "quadratic";
    case B::convertion_sqrt:
        return "square root";
    case B::convertion_byTable:
        return "by table";
    default:
        break;
    }
    return fmt::format("({})", static_cast<int>(c));
}

// The name at `index` of a list read into JSON, or "?" past its end.
std::string NameAt(const Json& list, std::size_t index) {
    return index < list.size() ? list[index]["szName"].get<std::string>() : "?";
}

// Reads a whole list: the count, then each entry into JSON.
template <class Entry, class Count, class Get>
Json ReadList(Context& ctx, const std::string& what, Count count, Get get) {
    std::int32_t n = 0;
    ctx.Check("io: " + what, count(n));
    Json list = Json::array();
    for (std::int32_t i = 0; i < n; ++i) {
        Entry e;
        ctx.Check(fmt::format("io: {} {}", what, i), get(i, e));
        list.push_back(ToJson(e));
    }
    return list;
}

void Io(Context& ctx) {
    auto& d = ctx.DriverAs<DeviceDriverP9GK>(Corvane::Controlers::p9gk, "io");
    P::ProducerSettings producer;
    ctx.Check("io: producer settings", d.ProducerSettings_Get(producer));
    Json json;
    std::string t;

    const Json sensors = ReadList<P::InputsAnalog_SensorParametersTable>(
        ctx, "sensor table", [&](std::int32_t& n) { return d.InputsAnalog_SensorParametersTable_Count(n); },
        [&](std::int32_t i, auto& e) { return d.InputsAnalog_SensorParametersTable_Get(i, e); });
    json["InputsAnalog_SensorParametersTable"] = sensors;
    t += "Sensor table\n";
    for (const auto& s : sensors)
        t += fmt::format(
            "  {:>2}  {:<6}  {:<11}  range {}..{}\n", s["bIndex"].get<int>(), s["szName"].get<std::string>(),
            ConversionName(static_cast<B::ESensorConvertionTypes>(s["conversionType"].get<int>())),
            s["allowed"]["Min"].get<int>(), s["allowed"]["Max"].get<int>());

    Json analogIn = Json::array(), calibrations = Json::array();
    for (std::int32_t i = 0; i < producer.InputsAnalog_Count(); ++i) {
        P::InputsAnalog_ChannelSettings s;
        ctx.Check(fmt::format("io: analog input {}", i), d.InputsAnalog_ChannelSettings_Get(i, s));
        analogIn.push_back(ToJson(s));
        t +=
            fmt::format("Analog input {}: sensor {} ({}), {}, offset {}, resistance compensation {}, allowed "
                        "{}..{}, defined {}..{}\n",
                        i + 1, s.bSensor, NameAt(sensors, s.bSensor), ConversionName(s.conversionType),
                        s.iValueOffset, s.iResistanceCom, s.iValueAllowed_Min, s.iValueAllowed_Max,
                        s.iValueDefBounds_Min, s.iValueDefBounds_Max);
        for (std::uint8_t c = 0; c <= P::InputsAnalog_ChannelCalibration::CalibrationIndex_Max; ++c) {
            P::InputsAnalog_ChannelCalibration cal;
            ctx.Check(fmt::format("io: analog input {} calibration {}", i, c),
                      d.InputsAnalog_ChannelCalibration_Get(static_cast<std::uint8_t>(i), c, cal));
            calibrations.push_back(ToJson(cal));
            t += fmt::format("  calibration {}: offset {:g}, reference {:g}{}\n", c, cal.rOffset,
                             cal.rReference, cal.bValid ? "" : " (not valid)");
        }
    }
    json["InputsAnalog_ChannelSettings"] = analogIn;
    json["InputsAnalog_ChannelCalibration"] = calibrations;

    Json inFunctions = Json::array(), binaryIn = Json::array();
    if (producer.InputsBinary_Count() > 0)
        inFunctions = ReadList<P::InputsBinary_ChannelFunction>(
            ctx, "binary input function",
            [&](std::int32_t& n) { return d.InputsBinary_ChannelFunction_Count(n); },
            [&](std::int32_t i, auto& e) { return d.InputsBinary_ChannelFunction_Get(i, e); });
    for (std::int32_t i = 0; i < producer.InputsBinary_Count(); ++i) {
        P::InputsBinary_ChannelSettings s;
        ctx.Check(fmt::format("io: binary input {}", i), d.InputsBinary_ChannelSettings_Get(i, s));
        binaryIn.push_back(ToJson(s));
        t += fmt::format("Binary input {}: {} (function {}), logic {}\n", i + 1, NameAt(inFunctions, s.bFunction),
                         s.bFunction, s.bLogic);
    }
    json["InputsBinary_ChannelFunction"] = inFunctions;
    json["InputsBinary_ChannelSettings"] = binaryIn;

    const Json relayFunctions = ReadList<P::OutputsBinary_ChannelFunction>(
        ctx, "relay function", [&](std::int32_t& n) { return d.OutputsBinary_ChannelFunction_Count(n); },
        [&](std::int32_t i, auto& e) { return d.OutputsBinary_ChannelFunction_Get(i, e); });
    Json relays = Json::array();
    for (std::int32_t i = 0; i < producer.OutputsBinary_Count(); ++i) {
        P::OutputsBinary_ChannelSettings s;
        ctx.Check(fmt::format("io: relay {}", i), d.OutputsBinary_ChannelSettings_Get(i, s));
        relays.push_back(ToJson(s));
        t += fmt::format("Relay {}: {} (function {}), logic {}\n", i + 1, NameAt(relayFunctions, s.bFunction),
                         s.bFunction, s.bLogic);
    }
    json["OutputsBinary_ChannelFunction"] = relayFunctions;
    json["OutputsBinary_ChannelSettings"] = relays;

    Json analogFunctions = Json::array(), analogOut = Json::array(), outCalibrations = Json::array();
    if (producer.OutputsAnalog_Count() > 0)
        analogFunctions = ReadList<P::OutputsAnalog_ChannelFunction>(
            ctx, "analog output function",
            [&](std::int32_t& n) { return d.OutputsAnalog_ChannelFunction_Count(n); },
            [&](std::int32_t i, auto& e) { return d.OutputsAnalog_ChannelFunction_Get(i, e); });
    for (std::int32_t i = 0; i < producer.OutputsAnalog_Count(); ++i) {
        P::OutputsAnalog_ChannelSettings s;
        ctx.Check(fmt::format("io: analog output {}", i), d.OutputsAnalog_ChannelSettings_Get(i, s));
        analogOut.push_back(ToJson(s));
        P::OutputsAnalog_ChannelCalibration cal;
        ctx.Check(fmt::format("io: analog output {} calibration", i),
                  d.OutputsAnalog_ChannelCalibration_Get(i, cal));
        outCalibrations.push_back(ToJson(cal));
        t += fmt::format("Analog output {}: {} (function {}), logic {}, offset {}, reference {:g}\n", i + 1,
                         NameAt(analogFunctions, s.bFunction), s.bFunction, s.bLogic, cal.iOffset,
                         cal.rReference);
    }
    json["OutputsAnalog_ChannelFunction"] = analogFunctions;
    json["OutputsAnalog_ChannelSettings"] = analogOut;
    json["OutputsAnalog_ChannelCalibration"] = outCalibrations;
    ctx.Print(json, t);
}

} // namespace

void AddP9GKIoOperations(OperationTable& table) {
    using D = DeviceDriverP9GK;
    // The P9GK's operations take their records under the driver's own
    // parameter names.
    ChannelRecordNames names;
    names.sensorTable = "lpsTable";
    names.analogInput = names.binaryInput = names.relay = names.analogOutput = "lpsParam";
    names.analogInputCalibration = "lpsCalibration";
    names.binaryInputFunction = "lpsFunction";
    names.relayFunction = names.analogOutputFunction = "lpsFunctions";
    AddChannelOperations<D>(table, names);
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Get",
                               &D::OutputsAnalog_ChannelCalibration_Get, {"iIndex", "lpsParam"}));
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Set",
                               &D::OutputsAnalog_ChannelCalibration_Set, {"iIndex", "lpsParam"}));
}

void AddP9GKIoCommands(CLI::App& app, Context& context) {
    OnFeature(FeatureCommand(app, context, "io", "Inputs and outputs with their settings and functions"),
              context, Corvane::Controlers::p9gk, [&context] { Io(context); });
}

} // namespace ctlr
