#pragma once

// `ctlr acquire` for every model that keeps measured records: the
// acquisition settings, the device's unit table and every measured record
// the record indexes list, with the counts converted exactly into the
// selected unit. The models' records agree field by field (each model has
// its own types), so one report serves them all:
//
//   OnFeature(AcquireCommand(app, ctx), ctx, p9gk, [&ctx] {
//       ShowAcquisition<P9GK::Acquire_Settings, P9GK::Acquire_Settings_Unit,
//                       P9GK::Acquire_MeasuredRecordIndexes, P9GK::Acquire_MeasuredRecord>(ctx, driver);
//   });

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "Context.h"
#include "Features.h"
#include "Json.h"
#include "Recordings.h"
#include "driverbase/DecimalQuotient.h"

namespace ctlr {

inline CLI::App& AcquireCommand(CLI::App& app, Context& ctx) {
    return FeatureCommand(app, ctx, "acquire",
                          "Acquisition: settings, units and the measured records in the selected unit");
}

namespace acquisition {

// A count in the unit: "1.5", or "no value" for a unit without a factor.
inline std::string InUnit(const Corvane::Controlers::DecimalQuotient& q) {
    return q.HasValue() ? q.ToString(12) : "no value";
}
// The exact text in JSON, null without a value.
inline Json QuotientJson(const Corvane::Controlers::DecimalQuotient& q) {
    return q.HasValue() ? Json(q.ToString()) : Json(nullptr);
}

} // namespace acquisition

template <class Settings, class Unit, class Indexes, class Record, class Driver>
void ShowAcquisition(Context& ctx, Driver& d) {
    using acquisition::InUnit;
    using acquisition::QuotientJson;
    Settings settings;
    ctx.Check("acquire: settings", d.Acquire_Settings_Get(settings));
    std::int32_t count = 0;
    ctx.Check("acquire: units", d.Acquire_Settings_Unit_Count(count));
    Json units = Json::array();
    std::string unitText;
    Unit selected;
    for (std::int32_t i = 0; i < count; ++i) {
        Unit u;
        ctx.Check(fmt::format("acquire: unit {}", i), d.Acquire_Settings_Unit_Get(i, u));
        units.push_back(ToJson(u));
        if (i == settings.bUnits) selected = u;
        unitText += fmt::format("{}{}{}", i == 0 ? "" : ", ", u.szName, i == settings.bUnits ? " *" : "");
    }
    Indexes indexes;
    ctx.Check("acquire: record indexes", d.Acquire_MeasuredRecordIndexes_Get(indexes));

    Json records = Json::array(), converted = Json::array();
    std::string t = "Acquisition settings\n";
    t += fmt::format("  alarm bounds        {} .. {}\n", settings.sAlarmValueBound_Low,
                     settings.sAlarmValueBound_High);
    t += fmt::format("  signal              duration {}, quantity {}\n", settings.bSignalDurationTime,
                     settings.sSignalQuantity);
    t += fmt::format("  unit                {} of {}\n", settings.bUnits, unitText.empty() ? "-" : unitText);
    t += fmt::format("Measured records (time and quantity in {})\n",
                     selected.szName.empty() ? "the selected unit" : selected.szName);
    t += fmt::format("  {:>5}  {:<8}  {:<19}  {:>16}  {:>16}  {:>16}  {:>16}\n", "index", "record", "cleared",
                     "time in", "quantity in", "time out", "quantity out");
    for (std::size_t k = 0; k < indexes.Indexes.size(); ++k) {
        const std::int32_t index = indexes.Indexes[k];
        Record r;
        ctx.Check(fmt::format("acquire: measured record {}", index), d.Acquire_MeasuredRecord_Get(index, r));
        records.push_back(ToJson(r));
        const auto inTime = selected.TimeToUnits(r.inBounds.dwTime);
        const auto inQuantity = selected.QuantityToUnits(r.inBounds.qwQuantum);
        const auto outTime = selected.TimeToUnits(r.outOfBounds.dwTime);
        const auto outQuantity = selected.QuantityToUnits(r.outOfBounds.qwQuantum);
        Json c = Json::object();
        c["iIndex"] = index;
        c["inBounds"] = {{"time", QuotientJson(inTime)}, {"quantity", QuotientJson(inQuantity)}};
        c["outOfBounds"] = {{"time", QuotientJson(outTime)}, {"quantity", QuotientJson(outQuantity)}};
        converted.push_back(c);
        t += fmt::format("  {:>5}  {:<8}  {:<19}  {:>16}  {:>16}  {:>16}  {:>16}\n", index,
                         k == 0 ? "total" : fmt::format("watch {}", k), DeviceTimeText(r.dwClearDateTime),
                         InUnit(inTime), InUnit(inQuantity), InUnit(outTime), InUnit(outQuantity));
    }
    Json json;
    json["Acquire_Settings"] = ToJson(settings);
    json["Acquire_Settings_Unit"] = units;
    json["Acquire_MeasuredRecordIndexes"] = ToJson(indexes);
    json["Acquire_MeasuredRecord"] = records;
    json["in_units"] = converted;
    ctx.Print(json, t);
}

} // namespace ctlr
