// The K40's inputs and outputs: channel settings, sensor tables, function
// lists, calibration points and the outputs' present states.
//
// Three ways of treating the index a reply echoes:
// - channel settings: a different channel makes the result
//   index_out_of_range, and the reply is decoded all the same;
// - function list entries, sensor table entries and calibration points: a
//   different entry makes the result index_out_of_range, and nothing is
//   decoded (the device marks a sensor that does not exist with 0xFD in
//   byte 1).

#include "K40Commands.h"
#include "driverk40/DeviceDriverK40.h"
#include "wire/WireInputsOutputs.h"

namespace Corvane::Controlers {

namespace W = K40::Wire;
namespace Command = K40::Command;
using Base::KaErrors;
using FieldCodec = DriverKit::FieldCodec;
using Count = DriverKit::CountKind;

// ---- analog inputs ----

KaErrors DeviceDriverK40::InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount) {
    // A plain count: reply byte 0 is taken as it comes, with no test of the byte after it.
    return Kit().Count<W::SInputsAnalog_SensorParametersTableWithIndex>(
        Command::InputsAnalog_SensorParametersTable, iCount);
}

KaErrors
DeviceDriverK40::InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                                        K40::InputsAnalog_SensorParametersTable& lpsTable) {
    using R = W::SInputsAnalog_SensorParametersTableWithIndex;
    R reply{};
    if (Kit().Exchange(Command::InputsAnalog_SensorParametersTable, DriverKit::Indexed(iIndex), reply) !=
        Base::no_errors)
        return Base::read_data_fail;
    const FieldCodec c = Kit().Reader(reply);
    // Another entry's answer: nothing of it is taken.
    if (c.get_u8(R::Index) != static_cast<std::uint8_t>(iIndex)) return Base::index_out_of_range;
    lpsTable.bIndex = c.get_u8(R::Index);
    if (c.get_u8(R::Validity) == R::InvalidIndex) return Base::index_out_of_range;
    W::SensorTableLayout(c, lpsTable);
    return Base::no_errors;
}

KaErrors DeviceDriverK40::InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                           K40::InputsAnalog_ChannelSettings& lpsSettings) {
    // The channel number is used twice: as the index in the request and, through OnChannel, in
    // decoding the reply. Both have to be the same iIndex.
    return Kit().ReadChecked<W::SInputsAnalog_ChannelSettings>(
        Command::InputsAnalog_ChannelSettings_Get, iIndex, lpsSettings,
        W::OnChannel(iIndex, W::ChannelSettingsLayout));
}

// Writes the channel and then asks for it once more. The caller's record is not refreshed from
// that second exchange, so it keeps the values that were sent.
KaErrors DeviceDriverK40::InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                           K40::InputsAnalog_ChannelSettings& lpsSettings) {
    const KaErrors result =
        Kit().Write<W::SInputsAnalog_ChannelSettings>(Command::InputsAnalog_ChannelSettings_Set, lpsSettings,
                                                      W::OnChannel(iIndex, W::ChannelSettingsLayout));
    // Only a failed write skips the read-back. If the device answered with some other error
    // status, the channel is still asked for, and that status is returned afterwards.
    if (result == Base::write_data_fail) return result;
    // The channel is read back once; neither that reply nor its outcome counts.
    W::SInputsAnalog_ChannelSettings readBack{};
    (void)Kit().Exchange(Command::InputsAnalog_ChannelSettings_Get, DriverKit::Indexed(iIndex), readBack);
    // The outcome of the write, even if the exchange after it failed.
    return result;
}

KaErrors
DeviceDriverK40::InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex,
                                                     std::uint8_t bCalibrationIndex,
                                                     K40::InputsAnalog_ChannelCalibration& lpsCalibration) {
    // The reply names channel and point again: another pair is another
    // point's answer (index_out_of_range, nothing taken).
    using R = W::SInputsAnalog_ChannelCalibration;
    return Kit().ReadEchoed<R>(Command::InputsAnalog_ChannelCalibration_Get,
                               W::CalibrationRequest(bChannelIndex, bCalibrationIndex),
                               {{R::Channel, bChannelIndex}, {R::CalibrationPoint, bCalibrationIndex}},
                               lpsCalibration, W::CalibrationLayout);
}

KaErrors
DeviceDriverK40::InputsAnalog_ChannelCalibration_Set(K40::InputsAnalog_ChannelCalibration& lpsCalibration) {
    // Channel and point are not arguments here; they can come only from the record, so it must
    // name both before the call.
    return Kit().Write<W::SInputsAnalog_ChannelCalibration>(Command::InputsAnalog_ChannelCalibration_Set,
                                                            lpsCalibration, W::CalibrationLayout);
}

KaErrors DeviceDriverK40::InputsAnalog_ChannelFunction_Count(std::int32_t& iCount) {
    // A strict count expects the device to refuse index 0xFF in byte 1 while giving the count in
    // byte 0. With 6 in byte 0 and a byte 1 that decodes to index_out_of_range, iCount becomes 6;
    // with any other byte 1 it becomes 0 and the result is operation_fail.
    return Kit().Count<W::SInputsAnalog_ChannelFunction>(Command::InputsAnalog_ChannelFunction, iCount,
                                                         Count::Strict);
}

KaErrors DeviceDriverK40::InputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                           K40::InputsAnalog_ChannelFunction& lpsFunction) {
    // The echo guards against taking one entry for another: if entry 3 is asked for and the reply
    // names entry 4, the result is index_out_of_range and lpsFunction gets nothing from it.
    return Kit().ReadEntry<W::SInputsAnalog_ChannelFunction>(Command::InputsAnalog_ChannelFunction, iIndex,
                                                             lpsFunction, W::AnalogInputFunctionLayout);
}

// ---- binary inputs ----

KaErrors DeviceDriverK40::InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                           K40::InputsBinary_ChannelSettings& lpsSettings) {
    // One exchange only; the read-back that follows an analog input write is not done for binary
    // inputs.
    return Kit().Write<W::SInputsBinary_ChannelSettings>(
        Command::InputsBinary_ChannelSettings_Set, lpsSettings, W::OnChannel(iIndex, W::BinaryInputLayout));
}

KaErrors DeviceDriverK40::InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                           K40::InputsBinary_ChannelSettings& lpsSettings) {
    // The status is returned only: the record's errors field is left alone.
    // Another channel echoed gives index_out_of_range, decoded all the same.
    bool another = false;
    const KaErrors result = Kit().ReadStatus<W::SInputsBinary_ChannelSettings>(
        Command::InputsBinary_ChannelSettings_Get, DriverKit::Indexed(iIndex), [&](FieldCodec& c, KaErrors) {
            another = c.get_u8(DriverKit::ChannelEchoOffset) != static_cast<std::uint8_t>(iIndex);
            W::OnChannel(iIndex, W::BinaryInputLayout)(c, lpsSettings);
        });
    return result != Base::read_data_fail && another ? Base::index_out_of_range : result;
}

KaErrors DeviceDriverK40::InputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    // Strict like the analog input list, so iCount may be 0 because the answer was not the
    // expected one; the result tells this from an empty list.
    return Kit().Count<W::SInputsBinary_ChannelFunction>(Command::InputsBinary_ChannelFunction, iCount,
                                                         Count::Strict);
}

KaErrors DeviceDriverK40::InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                           K40::InputsBinary_ChannelFunction& lpsFunction) {
    return Kit().ReadEntry<W::SInputsBinary_ChannelFunction>(Command::InputsBinary_ChannelFunction, iIndex,
                                                             lpsFunction, W::BinaryInputFunctionLayout);
}

// ---- binary outputs ----

KaErrors DeviceDriverK40::OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                            K40::OutputsBinary_ChannelSettings& lpsSettings) {
    // ReadChecked decodes before the caller sees index_out_of_range, so after that result the
    // record holds another channel's settings.
    return Kit().ReadChecked<W::SOutputsBinary_ChannelSettings>(Command::OutputsBinary_ChannelSettings_Get,
                                                                iIndex, lpsSettings,
                                                                W::OnChannel(iIndex, W::BinaryOutputLayout));
}

KaErrors DeviceDriverK40::OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                            K40::OutputsBinary_ChannelSettings& lpsSettings) {
    // The channel is chosen by iIndex through OnChannel, as in the read.
    return Kit().Write<W::SOutputsBinary_ChannelSettings>(
        Command::OutputsBinary_ChannelSettings_Set, lpsSettings, W::OnChannel(iIndex, W::BinaryOutputLayout));
}

KaErrors DeviceDriverK40::OutputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    // Counted without Count::Strict, unlike the input function lists: a byte 0 of 0 gives a count
    // of 0 and no error.
    return Kit().Count<W::SOutputsBinary_ChannelFunction>(Command::OutputsBinary_ChannelFunction, iCount);
}

KaErrors DeviceDriverK40::OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                            K40::OutputsBinary_ChannelFunction& lpsFunction) {
    return Kit().ReadEntry<W::SOutputsBinary_ChannelFunction>(Command::OutputsBinary_ChannelFunction, iIndex,
                                                              lpsFunction, W::BinaryOutputFunctionLayout);
}

// ---- analog outputs ----

KaErrors DeviceDriverK40::OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                            K40::OutputsAnalog_ChannelSettings& lpsSettings) {
    return Kit().ReadChecked<W::SOutputsAnalog_ChannelSettings>(Command::OutputsAnalog_ChannelSettings_Get,
                                                                iIndex, lpsSettings,
                                                                W::OnChannel(iIndex, W::AnalogOutputLayout));
}

KaErrors DeviceDriverK40::OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                            K40::OutputsAnalog_ChannelSettings& lpsSettings) {
    return Kit().Write<W::SOutputsAnalog_ChannelSettings>(
        Command::OutputsAnalog_ChannelSettings_Set, lpsSettings, W::OnChannel(iIndex, W::AnalogOutputLayout));
}

KaErrors DeviceDriverK40::OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount) {
    // A plain count as for the binary outputs; both output lists differ in this from the input
    // lists.
    return Kit().Count<W::SOutputsAnalog_ChannelFunction>(Command::OutputsAnalog_ChannelFunction, iCount);
}

KaErrors DeviceDriverK40::OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                            K40::OutputsAnalog_ChannelFunction& lpsFunction) {
    // Entries are still checked against their echo, even though the count of this list is not.
    return Kit().ReadEntry<W::SOutputsAnalog_ChannelFunction>(Command::OutputsAnalog_ChannelFunction, iIndex,
                                                              lpsFunction, W::AnalogOutputFunctionLayout);
}

// ---- present states ----

KaErrors DeviceDriverK40::Outputs_ActualStates_Get(K40::Outputs_ActualStates& lpsStates) {
    // States that come with an error status are not taken.
    return Kit().ReadStatus<W::SOutputs_ActualStates>(Command::Outputs_ActualStates_Get,
                                                      [&](FieldCodec& c, KaErrors errors) {
                                                          // With an error status lpsStates keeps what it held
                                                          // before, and the status is returned without being
                                                          // stored. A caller that reuses one record must check
                                                          // the result, or it may take old states for present
                                                          // ones.
                                                          if (errors == Base::no_errors)
                                                              W::ActualStatesLayout(c, lpsStates);
                                                      });
}

} // namespace Corvane::Controlers
