// Inputs and outputs: the sensor table, the settings and calibrations of the
// analog input, the binary input, the relays and the analog output, and the
// function lists.
//
// Three ways of treating the index a reply echoes, each compared with the
// index byte sent:
// - channel settings and the analog output's calibration: a different
//   channel makes the result index_out_of_range, and the reply is decoded
//   all the same;
// - function list entries: a different entry makes the result
//   index_out_of_range, and nothing is decoded;
// - the analog input's calibration and the sensor table: not compared (the
//   device marks a sensor it does not have with 0xFD in byte 1).
// Settings writes send the index argument as the channel, not the record's;
// the analog input's calibration write sends the record's channel and point.

#include "P9GKCommands.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "wire/WireInputsOutputs.h"

namespace Corvane::Controlers {

using namespace P9GK;
using FieldCodec = DriverKit::FieldCodec;
using Base::KaErrors;

namespace {
// A channel's settings written with the index argument in the channel's place.
template <class Q, class S, class Layout>
KaErrors WriteChannel(DriverKit kit, std::uint8_t command, std::int32_t iIndex, S& settings, Layout layout) {
    return kit.Write<Q>(command, [&](FieldCodec& c) {
        layout(c, settings);
        c.put_u8(Wire::ChannelOffset, static_cast<std::uint8_t>(iIndex));
    });
}
} // namespace

// ---- the analog input ----

KaErrors DeviceDriverP9GK::InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount) {
    return Kit().Count<Wire::SInputsAnalog_SensorParametersTableWithIndex>(
        Command::InputsAnalog_SensorParametersTable, iCount);
}

KaErrors
DeviceDriverP9GK::InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                                         InputsAnalog_SensorParametersTable& lpsTable) {
    using W = Wire::SInputsAnalog_SensorParametersTableWithIndex;
    W reply{};
    if (Kit().Exchange(Command::InputsAnalog_SensorParametersTable, DriverKit::Indexed(iIndex), reply) !=
        Base::no_errors)
        return Base::read_data_fail;
    FieldCodec c = Kit().Reader(reply);
    lpsTable.bIndex = c.get_u8(W::Index);
    if (c.get_u8(W::Missing) == W::NoSuchEntry) return Base::index_out_of_range;
    Wire::SensorTableLayout(c, lpsTable);
    return Base::no_errors;
}

KaErrors DeviceDriverP9GK::InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                            InputsAnalog_ChannelSettings& lpsParam) {
    return Kit().ReadChecked<Wire::SInputsAnalog_ChannelSettings>(Command::InputsAnalog_ChannelSettings_Get,
                                                                  iIndex, lpsParam, Wire::AnalogInputLayout);
}

KaErrors DeviceDriverP9GK::InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                            InputsAnalog_ChannelSettings& lpsParam) {
    return WriteChannel<Wire::SInputsAnalog_ChannelSettings>(Kit(), Command::InputsAnalog_ChannelSettings_Set,
                                                             iIndex, lpsParam, Wire::AnalogInputLayout);
}

KaErrors
DeviceDriverP9GK::InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex,
                                                      std::uint8_t bCalibrationIndex,
                                                      InputsAnalog_ChannelCalibration& lpsCalibration) {
    using Q = Wire::SInputsAnalog_ChannelCalibration_Get;
    Q request{};
    {
        FieldCodec c = Kit().Writer(request);
        c.put_u8(Q::Channel, bChannelIndex);
        c.put_u8(Q::Calibration, bCalibrationIndex);
    }
    // The point is any the caller asks for, and the reply's indexes are taken as they come.
    return Kit().Read<Wire::SInputsAnalog_ChannelCalibration>(Command::InputsAnalog_ChannelCalibration_Get,
                                                              request, lpsCalibration,
                                                              Wire::AnalogInputCalibrationLayout);
}

KaErrors
DeviceDriverP9GK::InputsAnalog_ChannelCalibration_Set(InputsAnalog_ChannelCalibration& lpsCalibration) {
    return Kit().Write<Wire::SInputsAnalog_ChannelCalibration>(
        Command::InputsAnalog_ChannelCalibration_Set, lpsCalibration, Wire::AnalogInputCalibrationLayout);
}

// ---- the binary input ----

KaErrors DeviceDriverP9GK::InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                            InputsBinary_ChannelSettings& lpsParam) {
    return WriteChannel<Wire::SInputsBinary_ChannelSettings>(
        Kit(), Command::InputsBinary_ChannelSettings_Set, iIndex, lpsParam,
        Wire::FunctionLogicLayout<InputsBinary_ChannelSettings>);
}

KaErrors DeviceDriverP9GK::InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                            InputsBinary_ChannelSettings& lpsParam) {
    return Kit().ReadChecked<Wire::SInputsBinary_ChannelSettings>(
        Command::InputsBinary_ChannelSettings_Get, iIndex, lpsParam,
        Wire::FunctionLogicLayout<InputsBinary_ChannelSettings>);
}

KaErrors DeviceDriverP9GK::InputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    // The device answers the count request with 0xFD in its result byte;
    // anything else is no count.
    return Kit().Count<Wire::SInputsBinary_ChannelFunction>(Command::InputsBinary_ChannelFunction, iCount,
                                                            DriverKit::CountKind::Strict,
                                                            Wire::SInputsBinary_ChannelFunction::Result);
}

KaErrors DeviceDriverP9GK::InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                            InputsBinary_ChannelFunction& lpsFunction) {
    using W = Wire::SInputsBinary_ChannelFunction;
    // An entry with a result byte of its own: that is the result.
    return Kit().ReadEntry<W>(Command::InputsBinary_ChannelFunction, iIndex, [&](FieldCodec& c) {
        lpsFunction.szName = c.get_text(W::Name, W::NameWidth);
        return DriverKit::Result(c.get_u8(W::Result));
    });
}

// ---- the relays ----

KaErrors DeviceDriverP9GK::OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                             OutputsBinary_ChannelSettings& lpsParam) {
    return Kit().ReadChecked<Wire::SOutputsBinary_ChannelSettings>(
        Command::OutputsBinary_ChannelSettings_Get, iIndex, lpsParam,
        Wire::FunctionLogicLayout<OutputsBinary_ChannelSettings>);
}

KaErrors DeviceDriverP9GK::OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                             OutputsBinary_ChannelSettings& lpsParam) {
    return WriteChannel<Wire::SOutputsBinary_ChannelSettings>(
        Kit(), Command::OutputsBinary_ChannelSettings_Set, iIndex, lpsParam,
        Wire::FunctionLogicLayout<OutputsBinary_ChannelSettings>);
}

KaErrors DeviceDriverP9GK::OutputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return Kit().Count<Wire::SOutputsBinary_ChannelFunction>(Command::OutputsBinary_ChannelFunction, iCount);
}

KaErrors DeviceDriverP9GK::OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                             OutputsBinary_ChannelFunction& lpsFunctions) {
    return Kit().ReadEntry<Wire::SOutputsBinary_ChannelFunction>(
        Command::OutputsBinary_ChannelFunction, iIndex, lpsFunctions, Wire::RelayFunctionLayout);
}

// ---- the analog output ----

KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                             OutputsAnalog_ChannelSettings& lpsParam) {
    return Kit().ReadChecked<Wire::SOutputsAnalog_ChannelSettings>(
        Command::OutputsAnalog_ChannelSettings_Get, iIndex, lpsParam,
        Wire::FunctionLogicLayout<OutputsAnalog_ChannelSettings>);
}

KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                             OutputsAnalog_ChannelSettings& lpsParam) {
    return WriteChannel<Wire::SOutputsAnalog_ChannelSettings>(
        Kit(), Command::OutputsAnalog_ChannelSettings_Set, iIndex, lpsParam,
        Wire::FunctionLogicLayout<OutputsAnalog_ChannelSettings>);
}

KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelCalibration_Get(std::int32_t iIndex,
                                                                OutputsAnalog_ChannelCalibration& lpsParam) {
    return Kit().ReadChecked<Wire::SOutputsAnalog_ChannelCalibration>(
        Command::OutputsAnalog_ChannelCalibration_Get, iIndex, lpsParam, Wire::AnalogOutputCalibrationLayout);
}

KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelCalibration_Set(std::int32_t iIndex,
                                                                OutputsAnalog_ChannelCalibration& lpsParam) {
    return WriteChannel<Wire::SOutputsAnalog_ChannelCalibration>(
        Kit(), Command::OutputsAnalog_ChannelCalibration_Set, iIndex, lpsParam,
        Wire::AnalogOutputCalibrationLayout);
}

KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount) {
    return Kit().Count<Wire::SOutputsAnalog_ChannelFunction>(Command::OutputsAnalog_ChannelFunction, iCount);
}

KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                             OutputsAnalog_ChannelFunction& lpsFunctions) {
    return Kit().ReadEntry<Wire::SOutputsAnalog_ChannelFunction>(
        Command::OutputsAnalog_ChannelFunction, iIndex, lpsFunctions, Wire::AnalogOutputFunctionLayout);
}

} // namespace Corvane::Controlers
