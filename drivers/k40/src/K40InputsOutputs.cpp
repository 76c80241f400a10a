// The K40's inputs and outputs: channel settings, sensor tables, function
// lists, calibration points and the outputs' present states.
//
// Three ways of treating the index a reply echoes:
// - analog input and binary output settings: a different channel makes the
//   result index_out_of_range, and the reply is decoded all the same;
// - function list entries: a different entry makes the result
//   index_out_of_range, and nothing is decoded;
// - binary input settings, analog output settings and calibration points:
//   the echo is decoded as it comes, without a check.
// Sensor table entries are not compared either: the device marks an entry
// that does not exist with 0xFD in byte 1.

#include "K40Patterns.h"
#include "K40PatternsInputsOutputs.h"
#include "driverk40/DeviceDriverK40.h"
#include "wire/WireInputsOutputs.h"

namespace Corvane::Controlers {

namespace {
namespace W = K40::Wire;
using Base::KaErrors;
using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
using P = K40::K40Patterns;
using PIO = K40::K40PatternsInputsOutputs;

enum Command : std::uint8_t {
    cmdSensorParametersTable = 0x30,
    cmdInputsAnalog_ChannelSettings_Get = 0x32,
    cmdInputsAnalog_ChannelSettings_Set = 0x33,
    cmdInputsAnalog_ChannelCalibration_Get = 0x34,
    cmdInputsAnalog_ChannelCalibration_Set = 0x35,
    cmdInputsAnalog_ChannelFunction = 0x36,
    cmdInputsBinary_ChannelSettings_Get = 0x38,
    cmdInputsBinary_ChannelSettings_Set = 0x39,
    cmdInputsBinary_ChannelFunction = 0x3A,
    cmdOutputsBinary_ChannelSettings_Get = 0x40,
    cmdOutputsBinary_ChannelSettings_Set = 0x41,
    cmdOutputsBinary_ChannelFunction = 0x42,
    cmdOutputs_ActualStates_Get = 0x47,
    cmdOutputsAnalog_ChannelSettings_Get = 0x48,
    cmdOutputsAnalog_ChannelSettings_Set = 0x49,
    cmdOutputsAnalog_ChannelFunction = 0x4A,
};

// The channel number of a settings request: the argument's low byte.
void PutChannel(FieldCodec& c, std::int32_t iIndex) {
    c.put_u8(W::ChannelOffset, static_cast<std::uint8_t>(iIndex));
}
} // namespace

// ---- analog inputs ----

KaErrors DeviceDriverK40::InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount) {
    return P::Count<W::SInputsAnalog_SensorParametersTableWithIndex>(*this, cmdSensorParametersTable, iCount);
}

KaErrors
DeviceDriverK40::InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                                        K40::InputsAnalog_SensorParametersTable& lpsTable) {
    W::SInputsAnalog_SensorParametersTableWithIndex reply{};
    if (P::Exchange(*this, cmdSensorParametersTable, P::Indexed(iIndex), reply) != Base::no_errors)
        return Base::read_data_fail;
    const FieldCodec c = P::Reader(*this, reply);
    lpsTable.bIndex = c.get_u8(0);
    if (c.get_u8(1) == W::SInputsAnalog_SensorParametersTableWithIndex::InvalidIndex)
        return Base::index_out_of_range;
    W::SensorTableLayout(c, lpsTable);
    return Base::no_errors;
}

KaErrors DeviceDriverK40::InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                           K40::InputsAnalog_ChannelSettings& lpsSettings) {
    return PIO::ReadChannelChecked<W::SInputsAnalog_ChannelSettings>(
        *this, cmdInputsAnalog_ChannelSettings_Get, iIndex, [&](FieldCodec& c, KaErrors errors) {
            lpsSettings.errors = errors;
            lpsSettings.bChannelIndex = c.get_u8(W::ChannelOffset);
            W::ChannelSettingsLayout(c, lpsSettings);
        });
}

KaErrors DeviceDriverK40::InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                           K40::InputsAnalog_ChannelSettings& lpsSettings) {
    const KaErrors result = P::Write<W::SInputsAnalog_ChannelSettings>(
        *this, cmdInputsAnalog_ChannelSettings_Set, [&](FieldCodec& c) {
            PutChannel(c, iIndex);
            W::ChannelSettingsLayout(c, lpsSettings);
        });
    if (result == Base::write_data_fail) return result;
    // The channel is read back once; neither that reply nor its outcome counts.
    W::SInputsAnalog_ChannelSettings readBack{};
    (void)P::Exchange(*this, cmdInputsAnalog_ChannelSettings_Get, P::Indexed(iIndex), readBack);
    return result;
}

KaErrors
DeviceDriverK40::InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex,
                                                     std::uint8_t bCalibrationIndex,
                                                     K40::InputsAnalog_ChannelCalibration& lpsCalibration) {
    W::SInputsAnalog_ChannelCalibration_Get request{};
    request.bytes[0] = bChannelIndex;
    request.bytes[1] = bCalibrationIndex;
    // The reply names channel and point again; they are taken as they come.
    return P::ReadStatus<W::SInputsAnalog_ChannelCalibration>(*this, cmdInputsAnalog_ChannelCalibration_Get,
                                                              request, [&](FieldCodec& c, KaErrors errors) {
                                                                  lpsCalibration.errors = errors;
                                                                  W::CalibrationLayout(c, lpsCalibration);
                                                              });
}

KaErrors
DeviceDriverK40::InputsAnalog_ChannelCalibration_Set(K40::InputsAnalog_ChannelCalibration& lpsCalibration) {
    return P::Write<W::SInputsAnalog_ChannelCalibration>(
        *this, cmdInputsAnalog_ChannelCalibration_Set,
        [&](FieldCodec& c) { W::CalibrationLayout(c, lpsCalibration); });
}

KaErrors DeviceDriverK40::InputsAnalog_ChannelFunction_Count(std::int32_t& iCount) {
    return P::Count<W::SInputsAnalog_ChannelFunction>(*this, cmdInputsAnalog_ChannelFunction, iCount,
                                                      P::CountKind::Strict);
}

KaErrors DeviceDriverK40::InputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                           K40::InputsAnalog_ChannelFunction& lpsFunction) {
    return P::ReadEntry<W::SInputsAnalog_ChannelFunction>(*this, cmdInputsAnalog_ChannelFunction, iIndex,
                                                          [&](FieldCodec& c) {
                                                              W::AnalogInputFunctionLayout(c, lpsFunction);
                                                              return P::Result(c.get_u8(1));
                                                          });
}

// ---- binary inputs ----

KaErrors DeviceDriverK40::InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                           K40::InputsBinary_ChannelSettings& lpsSettings) {
    return P::Write<W::SInputsBinary_ChannelSettings>(*this, cmdInputsBinary_ChannelSettings_Set,
                                                      [&](FieldCodec& c) {
                                                          PutChannel(c, iIndex);
                                                          W::BinaryInputLayout(c, lpsSettings);
                                                      });
}

KaErrors DeviceDriverK40::InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                           K40::InputsBinary_ChannelSettings& lpsSettings) {
    // The status is returned only: the record's errors field is left alone.
    return P::ReadStatus<W::SInputsBinary_ChannelSettings>(
        *this, cmdInputsBinary_ChannelSettings_Get, P::Indexed(iIndex), [&](FieldCodec& c, KaErrors) {
            lpsSettings.bChannelIndex = c.get_u8(W::ChannelOffset);
            W::BinaryInputLayout(c, lpsSettings);
        });
}

KaErrors DeviceDriverK40::InputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return P::Count<W::SInputsBinary_ChannelFunction>(*this, cmdInputsBinary_ChannelFunction, iCount,
                                                      P::CountKind::Strict);
}

KaErrors DeviceDriverK40::InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                           K40::InputsBinary_ChannelFunction& lpsFunction) {
    return P::ReadEntry<W::SInputsBinary_ChannelFunction>(*this, cmdInputsBinary_ChannelFunction, iIndex,
                                                          [&](FieldCodec& c) {
                                                              W::BinaryInputFunctionLayout(c, lpsFunction);
                                                              return P::Result(c.get_u8(1));
                                                          });
}

// ---- binary outputs ----

KaErrors DeviceDriverK40::OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                            K40::OutputsBinary_ChannelSettings& lpsSettings) {
    return PIO::ReadChannelChecked<W::SOutputsBinary_ChannelSettings>(
        *this, cmdOutputsBinary_ChannelSettings_Get, iIndex, [&](FieldCodec& c, KaErrors errors) {
            lpsSettings.errors = errors;
            lpsSettings.bChannelIndex = c.get_u8(W::ChannelOffset);
            W::BinaryOutputLayout(c, lpsSettings);
        });
}

KaErrors DeviceDriverK40::OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                            K40::OutputsBinary_ChannelSettings& lpsSettings) {
    return P::Write<W::SOutputsBinary_ChannelSettings>(*this, cmdOutputsBinary_ChannelSettings_Set,
                                                       [&](FieldCodec& c) {
                                                           PutChannel(c, iIndex);
                                                           W::BinaryOutputLayout(c, lpsSettings);
                                                       });
}

KaErrors DeviceDriverK40::OutputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return P::Count<W::SOutputsBinary_ChannelFunction>(*this, cmdOutputsBinary_ChannelFunction, iCount);
}

KaErrors DeviceDriverK40::OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                            K40::OutputsBinary_ChannelFunction& lpsFunction) {
    return P::ReadEntry<W::SOutputsBinary_ChannelFunction>(*this, cmdOutputsBinary_ChannelFunction, iIndex,
                                                           [&](FieldCodec& c) {
                                                               W::BinaryOutputFunctionLayout(c, lpsFunction);
                                                               return Base::no_errors; // no status byte
                                                           });
}

// ---- analog outputs ----

KaErrors DeviceDriverK40::OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                            K40::OutputsAnalog_ChannelSettings& lpsSettings) {
    return P::ReadStatus<W::SOutputsAnalog_ChannelSettings>(
        *this, cmdOutputsAnalog_ChannelSettings_Get, P::Indexed(iIndex), [&](FieldCodec& c, KaErrors errors) {
            lpsSettings.errors = errors;
            lpsSettings.bChannelIndex = c.get_u8(W::ChannelOffset);
            W::AnalogOutputLayout(c, lpsSettings);
        });
}

KaErrors DeviceDriverK40::OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                            K40::OutputsAnalog_ChannelSettings& lpsSettings) {
    return P::Write<W::SOutputsAnalog_ChannelSettings>(*this, cmdOutputsAnalog_ChannelSettings_Set,
                                                       [&](FieldCodec& c) {
                                                           PutChannel(c, iIndex);
                                                           W::AnalogOutputLayout(c, lpsSettings);
                                                       });
}

KaErrors DeviceDriverK40::OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount) {
    return P::Count<W::SOutputsAnalog_ChannelFunction>(*this, cmdOutputsAnalog_ChannelFunction, iCount);
}

KaErrors DeviceDriverK40::OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                            K40::OutputsAnalog_ChannelFunction& lpsFunction) {
    return P::ReadEntry<W::SOutputsAnalog_ChannelFunction>(*this, cmdOutputsAnalog_ChannelFunction, iIndex,
                                                           [&](FieldCodec& c) {
                                                               W::AnalogOutputFunctionLayout(c, lpsFunction);
                                                               return Base::no_errors; // no status byte
                                                           });
}

// ---- present states ----

KaErrors DeviceDriverK40::Outputs_ActualStates_Get(K40::Outputs_ActualStates& lpsStates) {
    // States that come with an error status are not taken.
    return P::ReadStatus<W::SOutputs_ActualStates>(*this, cmdOutputs_ActualStates_Get,
                                                   [&](FieldCodec& c, KaErrors errors) {
                                                       if (errors == Base::no_errors)
                                                           W::ActualStatesLayout(c, lpsStates);
                                                   });
}

} // namespace Corvane::Controlers
