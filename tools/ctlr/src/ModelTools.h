#pragma once

// Tool code models of one shape share: the K12X and the P9GK their
// `settings`, `io` and `control`, the K12 and the K40 a sensor's conversion
// in words. Their records live in separate namespaces but have the same
// fields, so each piece is a template over the driver, whose operations name
// the model's records; the words that differ stay with each model.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "Context.h"
#include "Json.h"
#include "driverbase/KaErrors.h"

namespace ctlr {

// A sensor's conversion in words, as every model shows it.
inline std::string SensorConversionName(Corvane::Controlers::Base::ESensorConvertionTypes c) {
    namespace B = Corvane::Controlers::Base;
    switch (c) {
    case B::convertion_none:
        return "none";
    case B::convertion_linear:
        return "linear";
    case B::convertion_quadratic:
        return "quadratic";
    case B::convertion_sqrt:
        return "sqrt";
    case B::convertion_byTable:
        return "by table";
    }
    return fmt::format("({})", static_cast<int>(c));
}

namespace detail {
// The record an operation `KaErrors Get(Record&)` or `KaErrors Get(std::int32_t, Record&)` fills.
template <class F> struct FilledBy;
template <class D, class R, class Record> struct FilledBy<R (D::*)(Record&)> { using type = Record; };
template <class D, class R, class Index, class Record> struct FilledBy<R (D::*)(Index, Record&)> {
    using type = Record;
};
} // namespace detail
template <auto Get> using FilledBy = typename detail::FilledBy<decltype(Get)>::type;

// A serial line mode in words; `Mode` is the model's ECommunicationMode.
template <class Mode> std::string ModeName(Mode m) {
    switch (m) {
    case Mode::mode_none:
        return "none";
    case Mode::mode_rs232:
        return "RS-232";
    case Mode::mode_rs485:
        return "RS-485";
    case Mode::mode_max_index:
        break;
    }
    return fmt::format("({})", static_cast<int>(m));
}

// What `ctlr settings` reads first on these models: the producer and the
// communication settings, and the baud-rate list with the one in use marked.
template <class D> struct LineSettings {
    FilledBy<&D::ProducerSettings_Get> producer;
    FilledBy<&D::DeviceCommunication_Settings_Get> communication;
    Json rates = Json::array();
    std::string rateText; // "9600, 19200 *, ..."

    // Puts the three under their record names.
    void AddTo(Json& json) const {
        json["ProducerSettings"] = ToJson(producer);
        json["DeviceCommunication_Settings"] = ToJson(communication);
        json["SerialCommunication_BaudRate"] = rates;
    }
};

template <class D> LineSettings<D> ReadLineSettings(Context& ctx, D& d) {
    LineSettings<D> s;
    ctx.Check("settings: producer", d.ProducerSettings_Get(s.producer));
    ctx.Check("settings: communication", d.DeviceCommunication_Settings_Get(s.communication));
    std::int32_t rates = 0;
    ctx.Check("settings: baud rates", d.SerialCommunication_BaudRate_Count(rates));
    for (std::int32_t i = 0; i < rates; ++i) {
        FilledBy<&D::SerialCommunication_BaudRate_Get> rate;
        ctx.Check(fmt::format("settings: baud rate {}", i), d.SerialCommunication_BaudRate_Get(i, rate));
        s.rates.push_back(ToJson(rate));
        s.rateText += fmt::format("{}{}{}", i == 0 ? "" : ", ", rate.szText,
                                  i == s.communication.bBaudRateIndex ? " *" : "");
    }
    return s;
}

// The producer settings' channel counts, as `ctlr settings` shows them.
template <class Producer> std::string ChannelCountsText(const Producer& producer) {
    std::string t = fmt::format("  analog inputs         {}\n", producer.InputsAnalog_Count());
    t += fmt::format("  binary inputs         {}\n", producer.InputsBinary_Count());
    t += fmt::format("  relays                {}\n", producer.OutputsBinary_Count());
    t += fmt::format("  analog outputs        {}\n", producer.OutputsAnalog_Count());
    return t;
}

// The communication settings, as `ctlr settings` shows them last.
template <class D> std::string CommunicationText(const LineSettings<D>& s) {
    std::string t = "Communication\n";
    t += fmt::format("  address               {}\n", s.communication.bAddress);
    t += fmt::format("  baud rate             index {} of {}\n", s.communication.bBaudRateIndex, s.rateText);
    return t;
}

// The name at `index` of a list read into JSON, or "?" past its end.
inline std::string NameAt(const Json& list, std::size_t index) {
    return index < list.size() ? list[index]["szName"].get<std::string>() : "?";
}

// A whole device list into JSON: the count (`countWhat` names it in a
// message), then each entry (`entryWhat` and its index).
template <class D, class Entry>
Json ReadJsonList(Context& ctx, D& d, Corvane::Controlers::Base::KaErrors (D::*count)(std::int32_t&),
                  Corvane::Controlers::Base::KaErrors (D::*get)(std::int32_t, Entry&),
                  const std::string& countWhat, const std::string& entryWhat) {
    std::int32_t n = 0;
    ctx.Check(countWhat, (d.*count)(n));
    Json list = Json::array();
    for (std::int32_t i = 0; i < n; ++i) {
        Entry e;
        ctx.Check(fmt::format("{} {}", entryWhat, i), (d.*get)(i, e));
        list.push_back(ToJson(e));
    }
    return list;
}

// The binary inputs of `ctlr io`: their function list (read when the unit
// has binary inputs; `functionsWhat` names its count in a message), then each
// input fitted with the name of its function.
template <class D, class Producer>
void ShowBinaryInputs(Context& ctx, D& d, const Producer& producer, const std::string& functionsWhat,
                      Json& json, std::string& t) {
    Json functions = Json::array(), inputs = Json::array();
    if (producer.InputsBinary_Count() > 0)
        functions =
            ReadJsonList(ctx, d, &D::InputsBinary_ChannelFunction_Count, &D::InputsBinary_ChannelFunction_Get,
                         functionsWhat, "io: binary input function");
    for (std::int32_t i = 0; i < producer.InputsBinary_Count(); ++i) {
        FilledBy<&D::InputsBinary_ChannelSettings_Get> s;
        ctx.Check(fmt::format("io: binary input {}", i), d.InputsBinary_ChannelSettings_Get(i, s));
        inputs.push_back(ToJson(s));
        t += fmt::format("Binary input {}: {} (function {}), logic {}\n", i + 1,
                         NameAt(functions, s.bFunction), s.bFunction, s.bLogic);
    }
    json["InputsBinary_ChannelFunction"] = functions;
    json["InputsBinary_ChannelSettings"] = inputs;
}

// The analog outputs of `ctlr io`: their function list (read when the unit
// has analog outputs; `functionsWhat` names its count in a message), then
// each output fitted with the name of its function and its calibration.
template <class D, class Producer>
void ShowAnalogOutputs(Context& ctx, D& d, const Producer& producer, const std::string& functionsWhat,
                       Json& json, std::string& t) {
    Json functions = Json::array(), outputs = Json::array(), calibrations = Json::array();
    if (producer.OutputsAnalog_Count() > 0)
        functions =
            ReadJsonList(ctx, d, &D::OutputsAnalog_ChannelFunction_Count,
                         &D::OutputsAnalog_ChannelFunction_Get, functionsWhat, "io: analog output function");
    for (std::int32_t i = 0; i < producer.OutputsAnalog_Count(); ++i) {
        FilledBy<&D::OutputsAnalog_ChannelSettings_Get> s;
        ctx.Check(fmt::format("io: analog output {}", i), d.OutputsAnalog_ChannelSettings_Get(i, s));
        outputs.push_back(ToJson(s));
        FilledBy<&D::OutputsAnalog_ChannelCalibration_Get> cal;
        ctx.Check(fmt::format("io: analog output {} calibration", i),
                  d.OutputsAnalog_ChannelCalibration_Get(i, cal));
        calibrations.push_back(ToJson(cal));
        t += fmt::format("Analog output {}: {} (function {}), logic {}, offset {}, reference {:g}\n", i + 1,
                         NameAt(functions, static_cast<std::size_t>(s.bFunction)),
                         static_cast<int>(s.bFunction), s.bLogic, cal.iOffset, cal.rReference);
    }
    json["OutputsAnalog_ChannelFunction"] = functions;
    json["OutputsAnalog_ChannelSettings"] = outputs;
    json["OutputsAnalog_ChannelCalibration"] = calibrations;
}

// `ctlr control`: control group 0 in the model's words (`typeName` for its
// control type, `limits` for the line on deviations and delays); with
// --watch the process values, measured and target of each active band, once
// a second.
template <class D, class TypeName, class Limits>
void ShowControl(Context& ctx, CLI::App& command, D& d, TypeName&& typeName, Limits&& limits) {
    namespace B = Corvane::Controlers::Base;
    const auto* watch = command.get_option("--watch");
    if (watch->count() == 0) {
        FilledBy<&D::ControlParam_Group_Settings_Get> g;
        ctx.Check("control: group 0", d.ControlParam_Group_Settings_Get(0, g));
        Json json;
        json["ControlParam_Group_Settings"] = ToJson(g);
        std::string t = fmt::format("Group {}: {} control\n", g.bGroupIndex, typeName(g.controlType));
        t += fmt::format("  time constant {}, P {}, D {}, I {}\n", g.bTimeConstant, g.bProportionalConstant,
                         g.bDerivateConstant, g.bIntegrationConstant);
        ctx.Print(json, t + limits(g));
        return;
    }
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

} // namespace ctlr
