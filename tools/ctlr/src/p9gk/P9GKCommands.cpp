// The P9GK's answers to the feature commands: `ctlr login LEVEL` (the
// password, a number, from the terminal without echo or from CTLR_PASSWORD,
// never from the command line), `logout`, `settings` (what the family
// derivation says the unit is, producer and communication settings with the
// baud-rate list, the settings of each access level) and `control` (the
// control group; with --watch the process values).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "../Context.h"
#include "../Features.h"
#include "../NumberLogin.h"
#include "../Platform.h"
#include "P9GKHooks.h"
#include "P9GKJson.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "portlink/Trace.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverP9GK;
using Corvane::Controlers::p9gk;
namespace B = Corvane::Controlers::Base;
namespace P = Corvane::Controlers::P9GK;

DeviceDriverP9GK& Driver(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverP9GK>(p9gk, operation);
}

void Login(Context& ctx, CLI::App& command) {
    const int level = ParseLevel(command.get_option("LEVEL")->as<std::string>());
    auto& d = Driver(ctx, "login");
    const SecretHeld undumpable; // a password is in memory
    P::AccessLevelOne_Password password{static_cast<B::EAccessLevels>(level),
                                        ReadNumberPassword(ctx, level, "P9GK")};
    P::AccessLevel_LogResult result;
    const auto r = d.AccessLevel_Login(password, result);
    password.password = 0;
    if (r == B::access_login_incorect_password)
        ctx.Fail("login",
                 fmt::format("the device refused the password (access_login_incorect_password); level now {}",
                             LevelText(result.level)),
                 ExitStatus::refused);
    if (r == B::access_login_time_out)
        ctx.Fail("login",
                 "the device refuses logins for a while after wrong passwords (access_login_time_out)",
                 ExitStatus::refused);
    ctx.Check("login", r);
    Json j = ResultJson(r);
    j["lpsLogResult"] = ToJson(result);
    ctx.Print(j, "logged in at level " + LevelText(result.level) + "\n");
}

void Logout(Context& ctx) {
    auto& d = Driver(ctx, "logout");
    const auto r = d.AccessLevel_Logout();
    ctx.Check("logout", r);
    Json j = ResultJson(r);
    j["level"] = static_cast<int>(d.LevelActive());
    ctx.Print(j, "logged out, level " + LevelText(d.LevelActive()) + "\n");
}

std::string ControlKindName(P::EFamilyDerivationsControl c) {
    switch (c) {
    case P::dfd_none:
        return "none";
    case P::dfd_one_value:
        return "one value";
    case P::dfd_program:
        return "program";
    case P::dfd_calendar:
        return "calendar";
    case P::dfd_equiterm:
        return "equithermal";
    }
    return fmt::format("({})", static_cast<int>(c));
}

std::string ModeName(P::ECommunicationMode m) {
    switch (m) {
    case P::mode_none:
        return "none";
    case P::mode_rs232:
        return "RS-232";
    case P::mode_rs485:
        return "RS-485";
    case P::mode_max_index:
        break;
    }
    return fmt::format("({})", static_cast<int>(m));
}

const char* YesNo(bool b) {
    return b ? "yes" : "no";
}

void Settings(Context& ctx) {
    auto& d = Driver(ctx, "settings");
    const P::FamilyDerivations variant = d.FamilyDerivation();
    P::ProducerSettings producer;
    ctx.Check("settings: producer", d.ProducerSettings_Get(producer));
    P::DeviceCommunication_Settings communication;
    ctx.Check("settings: communication", d.DeviceCommunication_Settings_Get(communication));
    std::int32_t rates = 0;
    ctx.Check("settings: baud rates", d.SerialCommunication_BaudRate_Count(rates));
    Json rateList = Json::array();
    std::string rateText;
    for (std::int32_t i = 0; i < rates; ++i) {
        P::SerialCommunication_BaudRate rate;
        ctx.Check(fmt::format("settings: baud rate {}", i), d.SerialCommunication_BaudRate_Get(i, rate));
        rateList.push_back(ToJson(rate));
        rateText += fmt::format("{}{}{}", i == 0 ? "" : ", ", rate.szText,
                                i == communication.bBaudRateIndex ? " *" : "");
    }
    Json levels = Json::array();
    std::string levelText;
    for (int level = 1; level < 6; ++level) {
        P::AccessLevelOne_Settings s;
        ctx.Check(fmt::format("settings: access level {}", level),
                  d.AccessLevelOne_Settings_Get(static_cast<B::EAccessLevels>(level), s));
        levels.push_back(ToJson(s));
        levelText += fmt::format("  {:<16}  password at the panel {:<3} (valid {} min), on the line {:<3} "
                                 "(valid {} min)\n",
                                 LevelText(level), YesNo(s.user_bfUsePassword), s.user_bTimeOfValidity,
                                 YesNo(s.serial_bfUsePassword), s.serial_bTimeOfValidity);
    }

    Json json;
    json["FamilyDerivations"] = ToJson(variant);
    json["ProducerSettings"] = ToJson(producer);
    json["DeviceCommunication_Settings"] = ToJson(communication);
    json["SerialCommunication_BaudRate"] = rateList;
    json["AccessLevelOne_Settings"] = levels;
    std::string t = fmt::format("Variant (family derivation 0x{:02X})\n", variant.bFamilyDerivation);
    t += fmt::format("  control               {}\n", ControlKindName(variant.ControlType()));
    t += fmt::format("  measured records      {}\n", YesNo(variant.CanAcquire()));
    t += fmt::format("  relay times           {}\n", YesNo(variant.CanRecordRelayTimes()));
    t += fmt::format("  process state         {}\n", YesNo(variant.CanRecordProcessState()));
    t += "Producer settings\n";
    t += fmt::format("  analog inputs         {}\n", producer.InputsAnalog_Count());
    t += fmt::format("  binary inputs         {}\n", producer.InputsBinary_Count());
    t += fmt::format("  relays                {}\n", producer.OutputsBinary_Count());
    t += fmt::format("  analog outputs        {}\n", producer.OutputsAnalog_Count());
    t += fmt::format("  serial line           {}\n", ModeName(producer.conectionType));
    t += fmt::format("  EEPROM                {} bytes\n", producer.dwSizeOfEEPROM);
    t += "Communication\n";
    t += fmt::format("  address               {}\n", communication.bAddress);
    t += fmt::format("  baud rate             index {} of {}\n", communication.bBaudRateIndex, rateText);
    t += "Access levels\n" + levelText;
    ctx.Print(json, t);
}

std::string ControlTypeName(P::EControlTypes c) {
    switch (c) {
    case P::controlType_None:
        return "none";
    case P::controlType_State:
        return "on/off";
    case P::controlType_P:
        return "P";
    case P::controlType_PD:
        return "PD";
    case P::controlType_I:
        return "I";
    case P::controlType_PID:
        return "PID";
    case P::controlType_PI:
        return "PI";
    case P::controlType_MaxIndex:
        break;
    }
    return fmt::format("({})", static_cast<int>(c));
}

void Control(Context& ctx, CLI::App& command) {
    auto& d = Driver(ctx, "control");
    const auto* watch = command.get_option("--watch");
    if (watch->count() == 0) {
        P::ControlParam_Group_Settings g;
        ctx.Check("control: group 0", d.ControlParam_Group_Settings_Get(0, g));
        Json json;
        json["ControlParam_Group_Settings"] = ToJson(g);
        std::string t = fmt::format("Group {}: {} control\n", g.bGroupIndex, ControlTypeName(g.controlType));
        t += fmt::format("  time constant {}, P {}, D {}, I {}\n", g.bTimeConstant, g.bProportionalConstant,
                         g.bDerivateConstant, g.bIntegrationConstant);
        t += fmt::format("  allowed deviation {} (hysteresis {}); value delay falling {}, rising {}\n",
                         g.iAllowedDeviation, g.iAllowedDeviationHysteresis, g.iAllowedValueDelay_Fall,
                         g.iAllowedValueDelay_Rise);
        ctx.Print(json, t);
        return;
    }
    // The live values of the P9GK are its process values: measured and target.
    ctx.Watch(watch->as<double>(), [&ctx, &d] {
        B::Interoperability_ProcesValues v;
        ctx.Check("control: process values", d.Interoperability_ProcesValues_Get(v));
        std::string t =
            fmt::format("state {}, process {}:", v.header.bProcessState, v.header.bActiveProccess);
        if (v.bands)
            for (const auto& b : *v.bands)
                if (b.bfActive)
                    t += fmt::format("  measured {:g} target {:g}", b.rValueMeasured, b.rValueTarget);
        ctx.PrintLine(ToJson(v), t + "\n");
    });
}

} // namespace

void AddP9GKCommands(CLI::App& app, Context& context) {
    auto& login = FeatureCommand(
        app, context, "login",
        "Log in at a level; the password is read from the terminal (no echo) or CTLR_PASSWORD");
    SharedOption(login, "LEVEL", "1..5 or staff, programs, technology, service, producer")->required();
    OnFeature(login, context, p9gk, [&context, &login] { Login(context, login); });
    OnFeature(FeatureCommand(app, context, "logout", "Log out (the device falls back to its minimal level)"),
              context, p9gk, [&context] { Logout(context); });
    OnFeature(FeatureCommand(app, context, "settings",
                             "The device's settings (communication, producer and the model's own)"),
              context, p9gk, [&context] { Settings(context); });
    auto& control = FeatureCommand(app, context, "control",
                                   "Control parameters, or with --watch the live control values");
    SharedOption(control, "--watch", "show the live values every second for this many seconds (0: until Ctrl-C); with --json one object "
                 "per line")
        ->check(CLI::Range(0.0, 86400.0));
    OnFeature(control, context, p9gk, [&context, &control] { Control(context, control); });
    AddP9GKCalendarCommands(app, context);
    AddP9GKIoCommands(app, context);
}

} // namespace ctlr
