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
#include "P9GKHooks.h"
#include "driverp9gk/P9GKCatalog.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverP9GK;
namespace B = Corvane::Controlers::Base;
namespace P = Corvane::Controlers::P9GK;

// Fills a JSON object and a text side by side from the same reads and hands both to a single Print
// at the end, so a new section has to be added to each.
void Io(Context& ctx) {
    auto& d = ctx.DriverAs<DeviceDriverP9GK>(Corvane::Controlers::p9gk, "io");
    // Read first because its channel counts bound the loops below and the helpers for binary
    // inputs and analog outputs take it too.
    P::ProducerSettings producer;
    ctx.Check("io: producer settings", d.ProducerSettings_Get(producer));
    Json json;
    std::string t;

    // Read once and used twice: printed as a table here, then searched by NameAt to put a name to
    // the sensor number of each analog input.
    const Json sensors = ReadJsonList(ctx, d, &DeviceDriverP9GK::InputsAnalog_SensorParametersTable_Count,
                                      &DeviceDriverP9GK::InputsAnalog_SensorParametersTable_Get,
                                      "io: sensor table", "io: sensor table");
    json["InputsAnalog_SensorParametersTable"] = sensors;
    t += "Sensor table\n";
    // The rows are taken back out of the JSON by key, so these keys must stay in step with the
    // names the sensor record's field list prints.
    for (const auto& s : sensors)
        t += fmt::format(
            "  {:>2}  {:<6}  {:<11}  range {}..{}\n", s["bIndex"].get<int>(), s["szName"].get<std::string>(),
            SensorConversionName(static_cast<B::ESensorConvertionTypes>(s["conversionType"].get<int>())),
            s["allowed"]["Min"].get<int>(), s["allowed"]["Max"].get<int>());

    Json analogIn = Json::array(), calibrations = Json::array();
    // Channels count from 0 for the driver and in the check labels but from 1 in the text: channel
    // 0 prints as "Analog input 1", while its read is labelled "io: analog input 0".
    for (std::int32_t i = 0; i < producer.InputsAnalog_Count(); ++i) {
        P::InputsAnalog_ChannelSettings s;
        ctx.Check(fmt::format("io: analog input {}", i), d.InputsAnalog_ChannelSettings_Get(i, s));
        analogIn.push_back(ToJson(s));
        t +=
            fmt::format("Analog input {}: sensor {} ({}), {}, offset {}, resistance compensation {}, allowed "
                        "{}..{}, defined {}..{}\n",
                        i + 1, s.bSensor, NameAt(sensors, s.bSensor), SensorConversionName(s.conversionType),
                        s.iValueOffset, s.iResistanceCom, s.iValueAllowed_Min, s.iValueAllowed_Max,
                        s.iValueDefBounds_Min, s.iValueDefBounds_Max);
        // CalibrationIndex_Max is itself an index, hence the inclusive test. The counter is a
        // uint8_t, so a maximum of 255 would keep this loop from ending.
        for (std::uint8_t c = 0; c <= P::InputsAnalog_ChannelCalibration::CalibrationIndex_Max; ++c) {
            P::InputsAnalog_ChannelCalibration cal;
            ctx.Check(fmt::format("io: analog input {} calibration {}", i, c),
                      d.InputsAnalog_ChannelCalibration_Get(static_cast<std::uint8_t>(i), c, cal));
            // One flat list for all inputs, by channel and then by point: the points of the second
            // input start at position CalibrationIndex_Max + 1.
            calibrations.push_back(ToJson(cal));
            // A point that is not valid is still listed, with its numbers and a mark.
            t += fmt::format("  calibration {}: offset {:g}, reference {:g}{}\n", c, cal.rOffset,
                             cal.rReference, cal.bValid ? "" : " (not valid)");
        }
    }
    json["InputsAnalog_ChannelSettings"] = analogIn;
    json["InputsAnalog_ChannelCalibration"] = calibrations;

    ShowBinaryInputs(ctx, d, producer, "io: binary input function", json, t);

    // A relay's settings hold its function only as a number, so the function list must be read
    // before the loop that names them.
    const Json relayFunctions = ReadJsonList(ctx, d, &DeviceDriverP9GK::OutputsBinary_ChannelFunction_Count,
                                             &DeviceDriverP9GK::OutputsBinary_ChannelFunction_Get,
                                             "io: relay function", "io: relay function");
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

    ShowAnalogOutputs(ctx, d, producer, "io: analog output function", json, t);
    ctx.Print(json, t);
}

} // namespace


void AddP9GKIoCommands(CLI::App& app, Context& context) {
    // The handler holds context by reference, so context must outlive every run of the command.
    OnFeature(FeatureCommand(app, context, "io", "Inputs and outputs with their settings and functions"),
              context, Corvane::Controlers::p9gk, [&context] { Io(context); });
}

} // namespace ctlr
