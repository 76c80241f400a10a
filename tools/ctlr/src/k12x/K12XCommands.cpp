// The K12X's answers to the feature commands: `ctlr login LEVEL` (the
// password, a number, from the terminal without echo or from CTLR_PASSWORD,
// never from the command line), `logout`, `settings` (producer and
// communication settings with the baud-rate list), `io` (sensor table,
// channels, calibrations and function lists), `control` (the control group;
// with --watch the process values while a program runs) and `diagnostics`
// (error states and login states).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <string>

#include "../Context.h"
#include "../Features.h"
#include "../ModelTools.h"
#include "../NumberLogin.h"
#include "K12XHooks.h"
#include "driverk12x/K12XCatalog.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK12X;
using Corvane::Controlers::k12X;
namespace B = Corvane::Controlers::Base;
namespace K = Corvane::Controlers::K12X;

// The family constant and the driver class belong together: the K12X model registers k12X with a
// factory that builds a DeviceDriverK12X, and the cast here relies on that pairing.
DeviceDriverK12X& Driver(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverK12X>(k12X, operation);
}

// Without a default, a compiler can point out an enumerator that has no text. A number outside the
// enum leaves the switch and is printed in parentheses.
std::string InputTypeName(K::EInputType t) {
    switch (t) {
    case K::input_r300:
        return "resistance 300 ohm";
    case K::input_r3000:
        return "resistance 3000 ohm";
    case K::input_voltage:
        return "voltage";
    case K::input_current:
        return "current";
    }
    return fmt::format("({})", static_cast<int>(t));
}

void Settings(Context& ctx) {
    auto& d = Driver(ctx, "settings");
    const auto line = ReadLineSettings(ctx, d);
    // A reference into `line`, which therefore has to stay alive until the text is complete.
    const auto& producer = line.producer;
    Json json;
    line.AddTo(json);
    std::string t = "Producer settings\n";
    t += fmt::format("  analog input type     {}\n", InputTypeName(producer.bInputType));
    t += ChannelCountsText(producer);
    t += fmt::format("  serial line           {}\n", ModeName(producer.conectionType));
    t += fmt::format("  program recordings    {}\n", producer.bRecordsAvailable ? "yes" : "no");
    t += CommunicationText(line);
    ctx.Print(json, t);
}

void Io(Context& ctx) {
    auto& d = Driver(ctx, "io");
    K::ProducerSettings producer;
    ctx.Check("io: producer settings", d.ProducerSettings_Get(producer));
    Json json;
    std::string t;

    std::int32_t n = 0;
    ctx.Check("io: sensor table", d.InputsAnalog_SensorParametersTable_Count(n));
    Json sensors = Json::array();
    t += "Sensor table\n";
    for (std::int32_t i = 0; i < n; ++i) {
        K::InputsAnalog_SensorParametersTable s;
        ctx.Check(fmt::format("io: sensor {}", i), d.InputsAnalog_SensorParametersTable_Get(i, s));
        sensors.push_back(ToJson(s));
        t += fmt::format("  {:>2}  {:<6}  range {}..{}\n", i, s.szName, s.allowed.Min, s.allowed.Max);
    }
    json["InputsAnalog_SensorParametersTable"] = sensors;

    Json analogIn = Json::array(), calibrations = Json::array();
    for (std::int32_t i = 0; i < producer.InputsAnalog_Count(); ++i) {
        K::InputsAnalog_ChannelSettings s;
        ctx.Check(fmt::format("io: analog input {}", i), d.InputsAnalog_ChannelSettings_Get(i, s));
        analogIn.push_back(ToJson(s));
        t += fmt::format("Analog input {}: sensor {} ({}), offset {}, allowed {}..{}, defined {}..{}\n", i + 1,
                         s.bSensor,
                         s.bSensor < sensors.size() ? sensors[s.bSensor]["szName"].get<std::string>() : "?",
                         s.iValueOffset, s.iValueAllowed_Min, s.iValueAllowed_Max, s.iValueDefBounds_Min,
                         s.iValueDefBounds_Max);
        for (std::uint8_t c = 0; c <= K::InputsAnalog_ChannelCalibration::CalibrationIndex_Max; ++c) {
            K::InputsAnalog_ChannelCalibration cal;
            ctx.Check(fmt::format("io: analog input {} calibration {}", i, c),
                      d.InputsAnalog_ChannelCalibration_Get(static_cast<std::uint8_t>(i), c, cal));
            calibrations.push_back(ToJson(cal));
            if (cal.bValid)
                t += fmt::format("  calibration {}: offset {:g}, reference {:g}\n", c, cal.rOffset,
                                 cal.rReference);
        }
    }
    json["InputsAnalog_ChannelSettings"] = analogIn;
    json["InputsAnalog_ChannelCalibration"] = calibrations;

    ShowBinaryInputs(ctx, d, producer, "io: binary input functions", json, t);

    const Json relayFunctions = ReadJsonList(ctx, d, &DeviceDriverK12X::OutputsBinary_ChannelFunction_Count,
                                             &DeviceDriverK12X::OutputsBinary_ChannelFunction_Get,
                                             "io: relay functions", "io: relay function");
    json["OutputsBinary_ChannelFunction"] = relayFunctions;
    Json relays = Json::array();
    for (std::int32_t i = 0; i < producer.OutputsBinary_Count(); ++i) {
        K::OutputsBinary_ChannelSettings s;
        ctx.Check(fmt::format("io: relay {}", i), d.OutputsBinary_ChannelSettings_Get(i, s));
        relays.push_back(ToJson(s));
        std::string function = fmt::format("({})", static_cast<int>(s.bFunction));
        for (const auto& f : relayFunctions)
            if (f["programFunction"] == static_cast<int>(s.bFunction))
                function = f["szName"].get<std::string>();
        t += fmt::format("Relay {}: {} (function {}), logic {}\n", i + 1, function, static_cast<int>(s.bFunction),
                         s.bLogic);
    }
    json["OutputsBinary_ChannelSettings"] = relays;

    ShowAnalogOutputs(ctx, d, producer, "io: analog output functions", json, t);
    ctx.Print(json, t);
}

std::string ControlTypeName(K::EControlTypes c) {
    switch (c) {
    case K::controlType_None:
        return "none";
    case K::controlType_State:
        return "on/off";
    case K::controlType_I:
        return "I";
    // controlType_P has the same value as this enumerator, so a case of its own would be a
    // duplicate label and not compile; the text names both because the value cannot tell them
    // apart.
    case K::controlType_PD: // also controlType_P
        return "P/PD";
    case K::controlType_PID:
        return "PID";
    case K::controlType_PI:
        return "PI";
    case K::controlType_MaxIndex:
        break;
    }
    return fmt::format("({})", static_cast<int>(c));
}

// The live values of the K12X are its process values: measured and target.
void Control(Context& ctx, CLI::App& command) {
    // The common part is left to the shared ShowControl, which gets the driver, the function that
    // names control types and a lambda for the line with this model's own fields. The lambda is
    // generic, so the record type comes from the caller.
    ShowControl(ctx, command, Driver(ctx, "control"), ControlTypeName, [](const auto& g) {
        return fmt::format("  allowed deviation {} (hysteresis {}), after {} s; value delay rising {}\n",
                           g.iAllowedDeviation, g.iAllowedDeviationHysteresis, g.bAllowedErrorDelay,
                           g.iAllowedValueDelay_Rise);
    });
}

// Both records are read before any text is built, and they are printed together at the end.
void Diagnostics(Context& ctx) {
    auto& d = Driver(ctx, "diagnostics");
    K::ErrorStates e;
    ctx.Check("diagnostics: error states", d.Test_ErrorStates_Get(e));
    K::AccessLevel_LogsStates states;
    ctx.Check("diagnostics: login states", d.AccessLevel_LogsStates_Get(states));
    Json json;
    json["ErrorStates"] = ToJson(e);
    json["AccessLevel_LogsStates"] = ToJson(states);
    std::string t = "Error states\n";
    // The error bytes are shown as two hexadecimal digits so that single bits can be read off: a
    // value of 5 prints as 0x05, bits 0 and 2.
    t += fmt::format("  value errors     0x{:02X} (mirror 0x{:02X})\n", e.bValueErrors, e.bValueErrorsMirror);
    t += fmt::format("  settings errors  0x{:02X}\n", e.bSettingsErrors);
    t += fmt::format("  process errors   0x{:02X}\n", e.bProcessErrors);
    t += "Login states\n";
    // Both sides run through one format, so their lines stay alike. The braced list needs pairs of
    // one type, which holds only while `user` and `serial` have the same record type; each pair
    // holds a copy.
    for (const auto& [side, s] :
         {std::pair{"front panel", states.user}, std::pair{"serial line", states.serial}})
        t += fmt::format("  {:<12} level {}, minimal {}, last command {}, valid for {}\n", side,
                         LevelText(s.levelActive), LevelText(s.levelMinimal), s.bTimeAtLastCommand,
                         s.bTimeOfValidity);
    ctx.Print(json, t);
}

} // namespace

// Registers commands only; nothing is read from a device until one of the callbacks runs.
// Callbacks that need their options capture the command as well, to look the values up after
// parsing.
void AddK12XCommands(CLI::App& app, Context& context) {
    auto& login = FeatureCommand(
        app, context, "login",
        "Log in at a level; the password is read from the terminal (no echo) or CTLR_PASSWORD");
    SharedOption(login, "LEVEL", "1..5 or staff, programs, technology, service, producer")->required();
    // The login sequence is shared between models; the template arguments supply this model's
    // password record, result record and driver class.
    OnFeature(login, context, k12X, [&context, &login] {
        NumberLogin<K::AccessLevelOne_Password, K::AccessLevel_LogResult, DeviceDriverK12X>(context, login,
                                                                                            k12X, "K12X");
    });
    OnFeature(FeatureCommand(app, context, "logout", "Log out (the device falls back to its minimal level)"),
              context, k12X, [&context] { Logout<DeviceDriverK12X>(context, k12X); });
    OnFeature(FeatureCommand(app, context, "settings",
                             "The device's settings (communication, producer and the model's own)"),
              context, k12X, [&context] { Settings(context); });
    OnFeature(FeatureCommand(app, context, "io", "Inputs and outputs with their settings and functions"),
              context, k12X, [&context] { Io(context); });
    auto& control = FeatureCommand(app, context, "control",
                                   "Control parameters, or with --watch the live control values");
    // The check makes CLI11 refuse values outside 0 to 86400 seconds, which is 24 hours: 86400 is
    // accepted, 86401 and -1 are not. Zero has to stay inside the range because it selects the
    // endless view.
    SharedOption(control, "--watch", "show the live values every second for this many seconds (0: until Ctrl-C); with --json one object "
                 "per line")
        ->check(CLI::Range(0.0, 86400.0));
    OnFeature(control, context, k12X, [&context, &control] { Control(context, control); });
    OnFeature(
        FeatureCommand(app, context, "diagnostics",
                       "Error states and what else the model reports of itself (K40: tracked values, power "
                       "monitoring, the running program)"),
        context, k12X, [&context] { Diagnostics(context); });
    // The program commands are added from here, so the model's addCommands hook has to call only
    // this function and the one for recordings.
    AddK12XProgramsCommands(app, context);
}

} // namespace ctlr
