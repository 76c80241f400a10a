// The P9GK's answers to the feature commands: `ctlr login LEVEL` (the
// password, a number, from the terminal without echo or from CTLR_PASSWORD,
// never from the command line), `logout`, `settings` (what the family
// derivation says the unit is, producer and communication settings with the
// baud-rate list, the settings of each access level) and `control` (the
// control group; with --watch the process values).

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <string>

#include "../Context.h"
#include "../Features.h"
#include "../ModelTools.h"
#include "../NumberLogin.h"
#include "P9GKHooks.h"
#include "driverp9gk/P9GKCatalog.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverP9GK;
using Corvane::Controlers::p9gk;
namespace B = Corvane::Controlers::Base;
namespace P = Corvane::Controlers::P9GK;

// Fetches the driver as the P9GK's own type; operation is the name of the command that asks for
// it.
DeviceDriverP9GK& Driver(Context& ctx, const std::string& operation) {
    return ctx.DriverAs<DeviceDriverP9GK>(p9gk, operation);
}

// The switch has no default, so compilers that check enum switches can point out an enumerator
// left out here. A value without a case falls through to its number in brackets: 9, if it had
// none, would give "(9)".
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

const char* YesNo(bool b) {
    return b ? "yes" : "no";
}

// Reads everything first and composes the text afterwards. The access levels are read in the loop
// before the text begins, so their lines wait in levelText until their heading is added at the
// end.
void Settings(Context& ctx) {
    auto& d = Driver(ctx, "settings");
    const P::FamilyDerivations variant = d.FamilyDerivation();
    const auto line = ReadLineSettings(ctx, d);
    // A reference into line and not a copy, so line has to stay alive as long as producer is used.
    const auto& producer = line.producer;
    Json levels = Json::array();
    std::string levelText;
    // Levels run from 1 to 5, the same range the login command offers. The array starts at 0, so
    // level 1 lands in element 0 of the JSON list.
    for (int level = 1; level < 6; ++level) {
        P::AccessLevelOne_Settings s;
        ctx.Check(fmt::format("settings: access level {}", level),
                  d.AccessLevelOne_Settings_Get(static_cast<B::EAccessLevels>(level), s));
        levels.push_back(ToJson(s));
        // The widths keep the columns aligned: "no" is padded to the three characters of "yes",
        // and level names to 16. A longer name is not cut but pushes its line to the right.
        levelText += fmt::format("  {:<16}  password at the panel {:<3} (valid {} min), on the line {:<3} "
                                 "(valid {} min)\n",
                                 LevelText(level), YesNo(s.user_bfUsePassword), s.user_bTimeOfValidity,
                                 YesNo(s.serial_bfUsePassword), s.serial_bTimeOfValidity);
    }

    Json json;
    json["FamilyDerivations"] = ToJson(variant);
    line.AddTo(json);
    json["AccessLevelOne_Settings"] = levels;
    // Two hex digits with a leading zero, so a derivation of 10 shows as 0x0A.
    std::string t = fmt::format("Variant (family derivation 0x{:02X})\n", variant.bFamilyDerivation);
    t += fmt::format("  control               {}\n", ControlKindName(variant.ControlType()));
    t += fmt::format("  measured records      {}\n", YesNo(variant.CanAcquire()));
    t += fmt::format("  relay times           {}\n", YesNo(variant.CanRecordRelayTimes()));
    t += fmt::format("  process state         {}\n", YesNo(variant.CanRecordProcessState()));
    t += "Producer settings\n";
    t += ChannelCountsText(producer);
    t += fmt::format("  serial line           {}\n", ModeName(producer.conectionType));
    t += fmt::format("  EEPROM                {} bytes\n", producer.dwSizeOfEEPROM);
    t += CommunicationText(line);
    t += "Access levels\n" + levelText;
    ctx.Print(json, t);
}

// Handed to ShowControl as the function that names a control type; it handles values without a
// name as ControlKindName does.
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
    // The end marker of the enum, not a type of control: it is listed so that the switch covers
    // the enumerator, and it prints as a number like an unknown value.
    case P::controlType_MaxIndex:
        break;
    }
    return fmt::format("({})", static_cast<int>(c));
}

// The live values of the P9GK are its process values: measured and target.
void Control(Context& ctx, CLI::App& command) {
    // ShowControl does the work common to the models; the P9GK adds its type names and this
    // lambda, which returns one finished line, newline included, for the deviation and delay
    // fields of a group.
    ShowControl(ctx, command, Driver(ctx, "control"), ControlTypeName, [](const auto& g) {
        return fmt::format("  allowed deviation {} (hysteresis {}); value delay falling {}, rising {}\n",
                           g.iAllowedDeviation, g.iAllowedDeviationHysteresis, g.iAllowedValueDelay_Fall,
                           g.iAllowedValueDelay_Rise);
    });
}

} // namespace

// The one entry point the model registers. The calendar and io commands are therefore added from
// here as well, and a new group of commands needs its call here to appear in the tool.
void AddP9GKCommands(CLI::App& app, Context& context) {
    auto& login = FeatureCommand(
        app, context, "login",
        "Log in at a level; the password is read from the terminal (no echo) or CTLR_PASSWORD");
    SharedOption(login, "LEVEL", "1..5 or staff, programs, technology, service, producer")->required();
    // login is itself a reference, so the capture binds to the subcommand object and not to a
    // local of this function. The handler stays usable after the return, as long as that object
    // and context live.
    OnFeature(login, context, p9gk, [&context, &login] {
        NumberLogin<P::AccessLevelOne_Password, P::AccessLevel_LogResult, DeviceDriverP9GK>(context, login,
                                                                                            p9gk, "P9GK");
    });
    OnFeature(FeatureCommand(app, context, "logout", "Log out (the device falls back to its minimal level)"),
              context, p9gk, [&context] { Logout<DeviceDriverP9GK>(context, p9gk); });
    OnFeature(FeatureCommand(app, context, "settings",
                             "The device's settings (communication, producer and the model's own)"),
              context, p9gk, [&context] { Settings(context); });
    auto& control = FeatureCommand(app, context, "control",
                                   "Control parameters, or with --watch the live control values");
    // Zero is inside the permitted range because it stands for no time limit; the upper end, 86400
    // seconds, is one day (24 x 3600).
    SharedOption(control, "--watch", "show the live values every second for this many seconds (0: until Ctrl-C); with --json one object "
                 "per line")
        ->check(CLI::Range(0.0, 86400.0));
    OnFeature(control, context, p9gk, [&context, &control] { Control(context, control); });
    AddP9GKCalendarCommands(app, context);
    AddP9GKIoCommands(app, context);
}

} // namespace ctlr
