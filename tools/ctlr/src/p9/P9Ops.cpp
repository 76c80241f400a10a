// The P9's operations for `ctlr call`, and its answers to the common
// commands `process values` and `clock` (the equithermal variant has a
// clock of its own; the plain P9 has none).

#include <fmt/format.h>

#include <optional>
#include <string>

#include "../Context.h"
#include "../Json.h"
#include "P9Hooks.h"
#include "P9Text.h"
#include "driverp9/DeviceDriverP9.h"
#include "portlink/Clock.h"

namespace ctlr {

namespace {
using Corvane::Controlers::DeviceDriverP9;
namespace P = Corvane::Controlers::P9;
namespace E = Corvane::Controlers::P9::equiterm;
} // namespace


void P9ProcessValues(Context& ctx, Json& json, std::string& text) {
    auto& d = ctx.DriverAs<DeviceDriverP9>(Corvane::Controlers::p9, "process values");
    P::Interoperability_ProcesValues_P9 v;
    ctx.Check("process values", d.Interoperability_ProcesValues_Get(v));
    json = ToJson(v);
    // The one loop also as the other models list theirs.
    json["bands"] = Json::array({json["band"]});
    text = fmt::format("measured {}  target {}", P9Number(v.band.rValueMeasured, d.IsEquiterm() ? 1 : 2),
                       P9Number(v.band.rValueTarget, d.IsEquiterm() ? 1 : 2));
    if (d.IsEquiterm())
        text += fmt::format("  {} (time {})", v.header.bProcessState != 0 ? "heating" : "not heating",
                            v.header.dwSecTime);
    text += "\n";
}

namespace {
// Both clock hooks get their driver here, so a plain P9 is turned away before a clock operation is
// tried.
DeviceDriverP9& EquithermalClock(Context& ctx, const std::string& operation) {
    auto& d = ctx.DriverAs<DeviceDriverP9>(Corvane::Controlers::p9, operation);
    if (!d.IsEquiterm()) ctx.Fail(operation, "this P9 has no clock (only the equithermal variant keeps one)");
    return d;
}
} // namespace

// The text may be raw hexadecimal bytes instead of a date, when P9ClockText finds a byte that is
// no packed decimal.
void P9ClockGet(Context& ctx, Json& json, std::string& text) {
    auto& d = EquithermalClock(ctx, "clock get");
    E::Equiterm_DateTime t;
    ctx.Check("clock get", d.Equiterm_DateTime_Get(t));
    json = ToJson(t);
    text = P9ClockText(t) + "\n";
}

void P9ClockSet(Context& ctx, const Telvik::Clock::Info_DateTime& time, Json& json, std::string& text) {
    auto& d = EquithermalClock(ctx, "clock set");
    // The conversion gives nothing when the year does not fit the device's two digits. Reading *t
    // below relies on ctx.Fail not returning.
    const auto t = P9ClockOf(time);
    if (!t) ctx.Fail("clock set", "the device's clock holds only the years 2000 to 2099");
    // The one record goes to the device, the JSON and the text, so the answer shows the converted
    // bytes, including the weekday worked out from the date.
    E::Equiterm_DateTime sent = *t;
    ctx.Check("clock set", d.Equiterm_DateTime_Set(sent));
    json = ToJson(sent);
    text = "clock set to " + P9ClockText(sent) + "\n";
}

} // namespace ctlr
