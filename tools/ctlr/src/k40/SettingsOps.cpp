// The K40's device settings in the tool: their operations for `ctlr call`,
// and `ctlr settings`, which shows the device, printer, communication and
// producer settings.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "../Context.h"
#include "../Dates.h"
#include "../Features.h"
#include "../ModelTools.h"
#include "../Json.h"
#include "K40Hooks.h"
#include "K40Show.h"
#include "driverk40/K40Catalog.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace {

using Corvane::Controlers::DeviceDriverK40;
using Corvane::Controlers::k40;
using Telvik::Clock::ClockConvertors;
namespace B = Corvane::Controlers::Base;
namespace K = Corvane::Controlers::K40;

std::string YesNo(bool b) {
    return b ? "yes" : "no";
}
std::string Changed(std::uint32_t t) {
    return K40TimeText(t);
}

// The index comes from the device and the list may be shorter or empty, so it is tested before
// use. Index 3 with the text "9600" gives "9600 baud (entry 3)"; without a text it gives "entry
// 3".
std::string RateText(const std::vector<K::SerialCommunication_BaudRate>& rates, std::uint8_t index) {
    if (index < rates.size() && !rates[index].szText.empty())
        return fmt::format("{} baud (entry {})", rates[index].szText, index);
    return fmt::format("entry {}", index);
}

// Takes masks of different lengths, hence the auto parameter. Positions are counted from 1: a mask
// fitted at indices 0 and 2 gives "1 3".
std::string Fitted(const auto& mask) {
    std::string t;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == K::device_maned) t += fmt::format("{}{}", t.empty() ? "" : " ", i + 1);
    return t.empty() ? "none" : t;
}

// A mode without a name here is shown as its number in brackets, so an unexpected value stays
// visible.
std::string ModeName(K::ECommunicationMode m) {
    switch (m) {
    case K::mode_none:
        return "none";
    case K::mode_rs232:
        return "RS-232";
    case K::mode_rs485:
        return "RS-485";
    default:
        return fmt::format("({})", static_cast<int>(m));
    }
}

// Gives the bare size as in the enumerator's name, without a unit; other values appear as a number
// in brackets.
std::string MemoryName(K::EEEPromTypes e) {
    switch (e) {
    case K::eeprom_none:
        return "none";
    case K::eeprom_size_128:
        return "128";
    case K::eeprom_size_256:
        return "256";
    case K::eeprom_size_512:
        return "512";
    default:
        return fmt::format("({})", static_cast<int>(e));
    }
}

} // namespace

// Zero gets no special treatment here, unlike in the program and recording lists, where it prints
// as a dash.
std::string K40TimeText(std::uint32_t seconds) { return DeviceTimeText(seconds); }

// Reads everything first, then builds the JSON and the text from the same records, so the two
// outputs agree with each other.
std::string K40SettingsShow(Context& ctx, DeviceDriverK40& d, Json& json) {
    K::DeviceGlobal_Settings g;
    K::DevicePrinter_Settings p;
    K::DeviceCommunication_Settings c;
    K::ProducerSettings ps;
    // The four records are required and go through Check. The baud-rate count goes through
    // Optional, because the rates only serve to put names to indices.
    ctx.Check("settings: device", d.DeviceGlobal_Settings_Get(g));
    ctx.Check("settings: printer", d.DevicePrinter_Settings_Get(p));
    ctx.Check("settings: communication", d.DeviceCommunication_Settings_Get(c));
    ctx.Check("settings: producer", d.ProducerSettings_Get(ps));
    // Stays empty if the count is not available. The line speeds then show as bare entry numbers,
    // and the last line of the text reads "(none)".
    std::vector<K::SerialCommunication_BaudRate> rates;
    std::int32_t count = 0;
    if (ctx.Optional("settings: baud rate count", d.SerialCommunication_BaudRate_Count(count))) {
        // A negative count is raised to 0 before the cast, since as an unsigned size it would
        // become huge. The loop below does not run for it either.
        rates.resize(static_cast<std::size_t>(std::max<std::int32_t>(count, 0)));
        // Once the count is known, each entry is read through Check and no longer as optional. The
        // resize above has already made the slot that entry i is read into.
        for (std::int32_t i = 0; i < count; ++i)
            ctx.Check(fmt::format("settings: baud rate {}", i),
                      d.SerialCommunication_BaudRate_Get(i, rates[static_cast<std::size_t>(i)]));
    }

    json = Json::object();
    json["DeviceGlobal_Settings"] = ToJson(g);
    json["DevicePrinter_Settings"] = ToJson(p);
    json["DeviceCommunication_Settings"] = ToJson(c);
    json["ProducerSettings"] = ToJson(ps);
    json["baudRates"] = ToJson(rates);

    std::string t;
    t += "device\n";
    // A program type other than the two known ones prints as its number in brackets.
    t += fmt::format("  program type           {}\n",
                     g.programType == K::withTime    ? "with time"
                     : g.programType == K::withSlope ? "with slope"
                                                     : fmt::format("({})", static_cast<int>(g.programType)));
    t += fmt::format("  time unit              {}\n",
                     g.timeUnits == K::time_units_seconds ? "seconds" : "minutes");
    t += fmt::format("  wait for alarm         {}\n", g.bWaitForAlarm);
    t += fmt::format("  wait for power check   {}\n", g.bWaitingForPowerControl);
    t += fmt::format("  wait for relay on      {}\n", g.bWaitForRelaySwitchOn);
    t += fmt::format("  key repeat, key wait   {}, {}\n", g.keyboard_bTimeOfKeyPressRepeating,
                     g.keyboard_bWaitForKeyPress);
    t += fmt::format("  display lightness      {}\n", g.bDisplayLightness);
    t += fmt::format("  changed                {}\n", Changed(g.dwTimeOfChange));
    t += "printer\n";
    t += fmt::format("  line speed             {}\n", RateText(rates, p.bBaudRateIndex));
    t += fmt::format("  interval               {}\n", p.bInterval);
    t += fmt::format("  header, program body   {}, {}\n", YesNo(p.bfPrintHeader), YesNo(p.bfUseProgramBody));
    t += fmt::format("  order number           {} \"{}\"\n", YesNo(p.bfUseOrderNumber), p.szOrderNumber);
    t += fmt::format("  note lines, end lines  {}, {}\n", p.bNoteLines, p.bEndLinesCount);
    t += fmt::format("  changed                {}\n", Changed(p.dwTimeOfChange));
    t += "communication\n";
    t += fmt::format("  address                {}\n", c.bAddress);
    t += fmt::format("  line speed             {}\n", RateText(rates, c.bBaudRateIndex));
    t += fmt::format("  mode of control        {}\n", c.bModeOfControl);
    std::string devices;
    // Stops at the smaller of the array's size and the device's count, so a count beyond the array
    // cannot lead past its end. With a count of 2 and the addresses 5 and 9, the line reads "2 (5,
    // 9)".
    for (std::size_t i = 0; i < c.devices.size() && i < c.bConectedCount; ++i)
        devices += fmt::format("{}{}", devices.empty() ? "" : ", ", c.devices[i].bAddress);
    t += fmt::format("  connected devices      {}{}\n", c.bConectedCount,
                     devices.empty() ? "" : " (" + devices + ")");
    t += fmt::format("  changed                {}\n", Changed(c.dwTimeOfChange));
    t += "producer (fitted hardware)\n";
    std::string ranges;
    // Names at most four ranges, even if the count is higher; the line below still prints the
    // count itself.
    for (int i = 0; i < ps.InputsAnalog_Count() && i < 4; ++i)
        ranges += fmt::format("{}{}", ranges.empty() ? "" : ", ",
                              ps.inAnalog.aRange[static_cast<std::size_t>(i)] == K::type_current
                                  ? "current"
                                  : "voltage/resistance");
    t += fmt::format("  analog inputs          {}{}\n", ps.InputsAnalog_Count(),
                     ranges.empty() ? "" : " (" + ranges + ")");
    // The first number comes from the record's own count and the list from its mask; the "of 4"
    // and "of 8" in these lines are fixed text.
    t += fmt::format("  binary inputs          {} of 4: {}\n", ps.InputsBinary_Count(),
                     Fitted(ps.inBinaryMask));
    t += fmt::format("  relays                 {} of 8: {}\n", ps.OutputsBinary_Count(),
                     Fitted(ps.outBinaryMask));
    t += fmt::format("  analog outputs         {} of 4: {}\n", ps.OutputsAnalog_Count(),
                     Fitted(ps.outAnalogMask));
    t += fmt::format("  record memory          {}\n", MemoryName(ps.eeprom));
    t += fmt::format("  interface              {}\n", ModeName(ps.conectionType));
    // The printer port uses the same marker for fitted hardware as the masks above.
    t +=
        fmt::format("  printer port           {}\n", ps.printer == K::device_maned ? "fitted" : "not fitted");
    t += fmt::format("  changed                {}\n", Changed(ps.dwTimeOfChange));
    std::string list;
    for (const auto& r : rates)
        list += (list.empty() ? "" : ", ") + r.szText;
    t += fmt::format("baud rates               {}\n", list.empty() ? "(none)" : list);
    return t;
}


// The command has no options, so the callback holds only the context, by reference; the context
// must outlive the app's run.
void AddK40SettingsCommands(CLI::App& app, Context& context) {
    OnFeature(FeatureCommand(app, context, "settings",
                             "The device's settings (communication, producer and the "
                             "model's own)"),
              context, k40, [&context] {
                  auto& d = context.DriverAs<DeviceDriverK40>(k40, "settings");
                  Json json;
                  // Kept as a statement of its own because the call also fills json: inside the
                  // Print call, the order in which the two arguments are evaluated would not be
                  // fixed.
                  const std::string text = K40SettingsShow(context, d, json);
                  context.Print(json, text);
              });
}

} // namespace ctlr
