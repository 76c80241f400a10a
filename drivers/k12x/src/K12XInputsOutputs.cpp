// Inputs and outputs: the sensor table, the settings and calibrations of the
// analog input, the binary input, the relays and the analog output, and the
// function lists.
//
// Three ways of treating the index a reply echoes:
// - channel settings and the analog output's calibration: a different
//   channel makes the result index_out_of_range, and the reply is decoded
//   all the same;
// - function list entries: a different entry makes the result
//   index_out_of_range, and nothing is decoded;
// - the analog input's calibration and the sensor table: not compared (the
//   device marks a sensor that does not exist with 0xFD in byte 1).

#include "K12XCommands.h"
#include "K12XPatterns.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "wire/WireInputsOutputs.h"

namespace Corvane::Controlers {

using namespace K12X;
using P = K12XPatterns;
using FieldCodec = P::FieldCodec;
using Base::KaErrors;

// ---- the analog input ----

KaErrors DeviceDriverK12X::InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount) {
    // Uses the default kind of count; only the binary input's function list asks for the strict
    // one.
    return P::Count<Wire::SInputsAnalog_SensorParametersTableWithIndex>(
        *this, Command::InputsAnalog_SensorParametersTable, iCount);
}

// Reads one sensor's entry. There are three outcomes: a failed exchange changes nothing in
// lpsTable, a missing sensor changes bIndex alone, and a found one fills the table. Since the
// echoed index is not compared with iIndex, a caller who needs that check can compare bIndex.
KaErrors DeviceDriverK12X::InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                                                 InputsAnalog_SensorParametersTable& lpsTable) {
    using W = Wire::SInputsAnalog_SensorParametersTableWithIndex;
    W reply{};
    // Whatever the exchange reports, the caller sees read_data_fail, so the original error code is
    // not available further up.
    if (P::Exchange(*this, Command::InputsAnalog_SensorParametersTable, P::Indexed(iIndex), reply) !=
        Base::no_errors)
        return Base::read_data_fail;
    FieldCodec c = P::Reader(*this, reply);
    lpsTable.bIndex = c.get_u8(W::Index);
    // Has to come before the layout: the reply for a missing sensor carries this mark in place of
    // an entry, and decoding it would overwrite the caller's table.
    if (c.get_u8(W::Missing) == W::InvalidIndex) return Base::index_out_of_range;
    // No status is read from this reply, so passing the mark above is what counts as success.
    Wire::SensorTableLayout(c, lpsTable);
    return Base::no_errors;
}

// ReadChannel does the exchange and the index check, then hands the reply to the lambda. As a
// reply for another channel is still decoded, lpsSettings may hold that channel's values when
// index_out_of_range comes back; callers must look at the result before using them.
KaErrors DeviceDriverK12X::InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                           InputsAnalog_ChannelSettings& lpsSettings) {
    return P::ReadChannel<Wire::SInputsAnalog_ChannelSettings>(
        *this, Command::InputsAnalog_ChannelSettings_Get, iIndex, [&](FieldCodec& c, KaErrors errors) {
            lpsSettings.errors = errors;
            // Stores the channel the device named, not the one asked for. If channel 0 was
            // requested and the reply names 1, this field is 1.
            lpsSettings.bChannelIndex = c.get_u8(Wire::ChannelOffset);
            Wire::AnalogInputLayout(c, lpsSettings);
        });
}

// The target channel is given by iIndex, which goes to WriteChannel separately from the record;
// lpsSettings.bChannelIndex is not consulted here. The lambda adds the settings with the layout
// the getter uses, so both directions stay in step.
KaErrors DeviceDriverK12X::InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                           InputsAnalog_ChannelSettings& lpsSettings) {
    return P::WriteChannel<Wire::SInputsAnalog_ChannelSettings>(
        *this, Command::InputsAnalog_ChannelSettings_Set, iIndex,
        [&](FieldCodec& c) { Wire::AnalogInputLayout(c, lpsSettings); });
}

// A calibration is addressed by two bytes, channel and calibration index, so the request is filled
// by hand instead of through Indexed. Neither byte is range-checked here.
KaErrors DeviceDriverK12X::InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex,
                                                              std::uint8_t bCalibrationIndex,
                                                              InputsAnalog_ChannelCalibration& lpsCalibration) {
    using Q = Wire::SInputsAnalog_ChannelCalibration_Get;
    Q request{};
    request.bytes[Q::Channel] = bChannelIndex;
    request.bytes[Q::Calibration] = bCalibrationIndex;
    return P::ReadStatus<Wire::SInputsAnalog_ChannelCalibration>(
        *this, Command::InputsAnalog_ChannelCalibration_Get, request, [&](FieldCodec& c, KaErrors status) {
            // The status is recorded and decoding goes on regardless of its value, so filled
            // fields do not by themselves mean a successful read.
            lpsCalibration.errors = status;
            Wire::AnalogInputCalibrationLayout(c, lpsCalibration);
        });
}

// With no index parameter, the record is the only source of what is sent: start from one that was
// read for the wanted channel and calibration, or fill in its identifying fields first.
KaErrors DeviceDriverK12X::InputsAnalog_ChannelCalibration_Set(InputsAnalog_ChannelCalibration& lpsCalibration) {
    return P::Write<Wire::SInputsAnalog_ChannelCalibration>(
        *this, Command::InputsAnalog_ChannelCalibration_Set,
        [&](FieldCodec& c) { Wire::AnalogInputCalibrationLayout(c, lpsCalibration); });
}

// ---- the binary input ----

KaErrors DeviceDriverK12X::InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                           InputsBinary_ChannelSettings& lpsSettings) {
    // FunctionLogicLayout serves the settings of the binary input, the relays and the analog
    // output, each for reading and writing. A change to it therefore reaches six methods in this
    // file.
    return P::WriteChannel<Wire::SInputsBinary_ChannelSettings>(
        *this, Command::InputsBinary_ChannelSettings_Set, iIndex,
        [&](FieldCodec& c) { Wire::FunctionLogicLayout(c, lpsSettings); });
}

// Follows the same order as the analog input's getter: status, echoed channel, then the layout,
// with a mismatched channel decoded as well.
KaErrors DeviceDriverK12X::InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                           InputsBinary_ChannelSettings& lpsSettings) {
    return P::ReadChannel<Wire::SInputsBinary_ChannelSettings>(
        *this, Command::InputsBinary_ChannelSettings_Get, iIndex, [&](FieldCodec& c, KaErrors errors) {
            lpsSettings.errors = errors;
            lpsSettings.bChannelIndex = c.get_u8(Wire::ChannelOffset);
            Wire::FunctionLogicLayout(c, lpsSettings);
        });
}

// The one function list here that is counted with CountKind::Strict; the relays and the analog
// output use the default.
KaErrors DeviceDriverK12X::InputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return P::Count<Wire::SInputsBinary_ChannelFunction>(*this, Command::InputsBinary_ChannelFunction, iCount,
                                                         P::CountKind::Strict);
}

// The lambda runs only for a reply that names the requested entry, so szName is unchanged on a
// mismatch. Its return value supplies the outcome of the decoding, and here that comes from a
// result byte in the entry, which the other two function lists do not read.
KaErrors DeviceDriverK12X::InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                           InputsBinary_ChannelFunction& lpsFunction) {
    using W = Wire::SInputsBinary_ChannelFunction;
    return P::ReadEntry<W>(*this, Command::InputsBinary_ChannelFunction, iIndex, [&](FieldCodec& c) {
        // The name is stored before the result byte is examined, so it may be replaced even when
        // an error is returned.
        lpsFunction.szName = c.get_text(W::Name, W::NameWidth);
        return P::Result(c.get_u8(W::Result));
    });
}

// ---- the relays ----

KaErrors DeviceDriverK12X::OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                            OutputsBinary_ChannelSettings& lpsSettings) {
    // Status and echoed channel are written to the record along with the settings, so it shows
    // afterwards which relay answered and how.
    return P::ReadChannel<Wire::SOutputsBinary_ChannelSettings>(
        *this, Command::OutputsBinary_ChannelSettings_Get, iIndex, [&](FieldCodec& c, KaErrors errors) {
            lpsSettings.errors = errors;
            lpsSettings.bChannelIndex = c.get_u8(Wire::ChannelOffset);
            Wire::FunctionLogicLayout(c, lpsSettings);
        });
}

// iIndex selects the relay. A record read from one relay can be written to another by passing a
// different iIndex, as the channel stored in the record is not consulted here.
KaErrors DeviceDriverK12X::OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                            OutputsBinary_ChannelSettings& lpsSettings) {
    return P::WriteChannel<Wire::SOutputsBinary_ChannelSettings>(
        *this, Command::OutputsBinary_ChannelSettings_Set, iIndex,
        [&](FieldCodec& c) { Wire::FunctionLogicLayout(c, lpsSettings); });
}

KaErrors DeviceDriverK12X::OutputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return P::Count<Wire::SOutputsBinary_ChannelFunction>(*this, Command::OutputsBinary_ChannelFunction, iCount);
}

// An entry pairs a function with its display name. The function comes from the reply and not from
// iIndex, so a position in the list must not be taken for a function value.
KaErrors DeviceDriverK12X::OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                            OutputsBinary_ChannelFunction& lpsFunction) {
    using W = Wire::SOutputsBinary_ChannelFunction;
    return P::ReadEntry<W>(*this, Command::OutputsBinary_ChannelFunction, iIndex, [&](FieldCodec& c) {
        c.enum8(W::Function, lpsFunction.programFunction);
        lpsFunction.szName = c.get_text(W::Name, W::NameWidth);
        // No result byte is read from this entry: once the echoed index matches, decoding counts
        // as successful.
        return Base::no_errors;
    });
}

// ---- the analog output ----

KaErrors DeviceDriverK12X::OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                            OutputsAnalog_ChannelSettings& lpsSettings) {
    // Errors reach the caller twice, in lpsSettings.errors and in the returned result; the result
    // is the one that reflects a mismatched channel.
    return P::ReadChannel<Wire::SOutputsAnalog_ChannelSettings>(
        *this, Command::OutputsAnalog_ChannelSettings_Get, iIndex, [&](FieldCodec& c, KaErrors errors) {
            lpsSettings.errors = errors;
            lpsSettings.bChannelIndex = c.get_u8(Wire::ChannelOffset);
            Wire::FunctionLogicLayout(c, lpsSettings);
        });
}

KaErrors DeviceDriverK12X::OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                            OutputsAnalog_ChannelSettings& lpsSettings) {
    return P::WriteChannel<Wire::SOutputsAnalog_ChannelSettings>(
        *this, Command::OutputsAnalog_ChannelSettings_Set, iIndex,
        [&](FieldCodec& c) { Wire::FunctionLogicLayout(c, lpsSettings); });
}

// Unlike the analog input's calibration, this one is addressed by channel alone and goes through
// ReadChannel, so the echoed channel is compared with iIndex. A mismatch still fills
// lpsCalibration.
KaErrors DeviceDriverK12X::OutputsAnalog_ChannelCalibration_Get(std::int32_t iIndex,
                                                               OutputsAnalog_ChannelCalibration& lpsCalibration) {
    return P::ReadChannel<Wire::SOutputsAnalog_ChannelCalibration>(
        *this, Command::OutputsAnalog_ChannelCalibration_Get, iIndex, [&](FieldCodec& c, KaErrors errors) {
            lpsCalibration.errors = errors;
            lpsCalibration.bChannelIndex = c.get_u8(Wire::ChannelOffset);
            Wire::AnalogOutputCalibrationLayout(c, lpsCalibration);
        });
}

// The channel comes from iIndex, whereas the analog input's calibration setter relies on the
// record alone.
KaErrors DeviceDriverK12X::OutputsAnalog_ChannelCalibration_Set(std::int32_t iIndex,
                                                               OutputsAnalog_ChannelCalibration& lpsCalibration) {
    return P::WriteChannel<Wire::SOutputsAnalog_ChannelCalibration>(
        *this, Command::OutputsAnalog_ChannelCalibration_Set, iIndex,
        [&](FieldCodec& c) { Wire::AnalogOutputCalibrationLayout(c, lpsCalibration); });
}

KaErrors DeviceDriverK12X::OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount) {
    return P::Count<Wire::SOutputsAnalog_ChannelFunction>(*this, Command::OutputsAnalog_ChannelFunction, iCount);
}

// Only a name is read here, so the caller has to remember iIndex to know which function it belongs
// to. On a mismatched entry szName keeps its old text.
KaErrors DeviceDriverK12X::OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                            OutputsAnalog_ChannelFunction& lpsFunction) {
    using W = Wire::SOutputsAnalog_ChannelFunction;
    return P::ReadEntry<W>(*this, Command::OutputsAnalog_ChannelFunction, iIndex, [&](FieldCodec& c) {
        lpsFunction.szName = c.get_text(W::Name, W::NameWidth);
        return Base::no_errors;
    });
}

} // namespace Corvane::Controlers
