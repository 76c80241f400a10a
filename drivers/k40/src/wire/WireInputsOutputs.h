#pragma once

// Wire records of the K40's inputs and outputs, with their layouts. Offsets
// are bytes from the start of the record; multi-byte fields travel in the
// channel's byte order. Where a record's read and write layouts agree, one
// function over a codec describes both.

#include <cstddef>
#include <cstdint>

#include "driverbase/DriverKit.h"
#include "driverk40/RecordsInputsOutputs.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x30.
//   0  entry index; for the request index 0xFF, the number of entries
//   1  0xFD when the requested index does not exist
//   2  name, 17 characters        19  conversion type
//  20  allowed minimum (i16)       22  allowed maximum (i16)
//  24  bType, bTableIndex, bUnipolar, bGain, bCalibrationIndex,
//      bResistanceMultiplicator, bConvertionIndex, bFlotingPoint (one byte each)
struct SInputsAnalog_SensorParametersTableWithIndex : WireRecord<32> {
    static constexpr std::size_t Index = 0, Validity = 1, Name = 2, NameWidth = 17, ConversionType = 19,
                                 AllowedMin = 20, AllowedMax = 22, Type = 24, TableIndex = 25, Unipolar = 26,
                                 Gain = 27, CalibrationIndex = 28, ResistanceMultiplicator = 29,
                                 ConvertionIndex = 30, FlotingPoint = 31;
    static constexpr std::uint8_t InvalidIndex = 0xFD; // at Validity: an entry that does not exist
};

// Reply of 0x32 and request of 0x33.
//   0  status (0 in a request)     1  channel number
//   2  bit 0 cold-junction correction, bit 1 broken-thermocouple test
//   3  function      4  function types      5  constant set
//   6  printable     7  recordable          8  start value (i16)
//  10  sensor        11 conversion type     12 value offset (i16)
//  14  resistance compensation (i16)
//  16  allowed min, 18 allowed max, 20 defined bounds min, 22 defined bounds max,
//  24  absolute min, 26 absolute max (i16 each)
//  28  time of change (u32)
struct SInputsAnalog_ChannelSettings : WireRecord<32> {
    static constexpr std::size_t Status = 0, Channel = 1, Flags = 2, Function = 3, FunctionTypes = 4,
                                 ConstantIndex = 5, PrintAble = 6, RecordAble = 7, StartValue = 8,
                                 Sensor = 10, ConversionType = 11, ValueOffset = 12, ResistanceCom = 14,
                                 AllowedMin = 16, AllowedMax = 18, DefBoundsMin = 20, DefBoundsMax = 22,
                                 AbsoluteMin = 24, AbsoluteMax = 26, TimeOfChange = 28;
    static constexpr std::uint8_t ColdJunction = 0x01, BrokenTermocouple = 0x02; // bits of Flags
};

// Request of 0x34.
//   0  channel number   1  calibration point
struct SInputsAnalog_ChannelCalibration_Get : WireRecord<2> {
    static constexpr std::size_t Channel = 0, CalibrationPoint = 1;
};

// Reply of 0x34 and request of 0x35.
//   0  status (0 in a request)   1  valid   2  channel   3  calibration point
//   4  offset (single float)     8  reference (single float)
//  12  time of change (u32)
struct SInputsAnalog_ChannelCalibration : WireRecord<16> {
    static constexpr std::size_t Status = 0, Valid = 1, Channel = 2, CalibrationPoint = 3, Offset = 4,
                                 Reference = 8, TimeOfChange = 12;
};

// Reply of 0x36.
//   0  entry index (for 0xFF the count)   1  status
//   2  name, 16 characters                18 reserved
//  19  function types
struct SInputsAnalog_ChannelFunction : WireRecord<20> {
    static constexpr std::size_t Index = 0, Status = 1, Name = 2, NameWidth = 16, FunctionTypes = 19;
};

// Reply of 0x38 and request of 0x39.
//   0  status (0 in a request)   1  channel number   2  function   3  logic
//   4..7 reserved
struct SInputsBinary_ChannelSettings : WireRecord<8> {
    static constexpr std::size_t Status = 0, Channel = 1, Function = 2, Logic = 3;
};

// Reply of 0x3A.
//   0  entry index (for 0xFF the count)   1  status
//   2  name, 16 characters                18 reserved
struct SInputsBinary_ChannelFunction : WireRecord<19> {
    static constexpr std::size_t Index = 0, Status = 1, Name = 2, NameWidth = 16;
};

// Reply of 0x40 and request of 0x41.
//   0  status (0 in a request)   1  channel number   2  control input
//   3  function   4  program function   5  logic   6  current check
//   7  servo logic   8  hysteresis (i16)   10..11 reserved
//  12  time of change (u32)
struct SOutputsBinary_ChannelSettings : WireRecord<16> {
    static constexpr std::size_t Status = 0, Channel = 1, ControlInput = 2, Function = 3, ProgramFunction = 4,
                                 Logic = 5, UseCurrentCheck = 6, ServoLogic = 7, Hysteresis = 8,
                                 TimeOfChange = 12;
};

// Reply of 0x42.
//   0  entry index (for 0xFF the count)   1  program function
//   2  name, zero-terminated, up to the end of the record
struct SOutputsBinary_ChannelFunction : WireRecord<19> {
    static constexpr std::size_t Index = 0, ProgramFunction = 1, Name = 2;
};

// Reply of 0x48 and request of 0x49.
//   0  status (0 in a request)   1  channel number   2  function   3  logic
//   4  control input   5..7 reserved
struct SOutputsAnalog_ChannelSettings : WireRecord<8> {
    static constexpr std::size_t Status = 0, Channel = 1, Function = 2, Logic = 3, ControlInput = 4;
};

// Reply of 0x4A.
//   0  entry index (for 0xFF the count)
//   1  name, zero-terminated, up to the end of the record
struct SOutputsAnalog_ChannelFunction : WireRecord<18> {
    static constexpr std::size_t Index = 0, Name = 1;
};

// Reply of 0x47.
//   0  status   1  relay states, bit i = relay i   2..5 analog output states 0..3
struct SOutputs_ActualStates : WireRecord<6> {
    static constexpr std::size_t Status = 0, Relays = 1, FirstAnalog = 2;
};

static_assert(sizeof(SInputsAnalog_SensorParametersTableWithIndex) == 32);
static_assert(sizeof(SInputsAnalog_ChannelSettings) == 32);
static_assert(sizeof(SInputsAnalog_ChannelCalibration_Get) == 2);
static_assert(sizeof(SInputsAnalog_ChannelCalibration) == 16);
static_assert(sizeof(SInputsAnalog_ChannelFunction) == 20);
static_assert(sizeof(SInputsBinary_ChannelSettings) == 8);
static_assert(sizeof(SInputsBinary_ChannelFunction) == 19);
static_assert(sizeof(SOutputsBinary_ChannelSettings) == 16);
static_assert(sizeof(SOutputsBinary_ChannelFunction) == 19);
static_assert(sizeof(SOutputsAnalog_ChannelSettings) == 8);
static_assert(sizeof(SOutputsAnalog_ChannelFunction) == 18);
static_assert(sizeof(SOutputs_ActualStates) == 6);

// Byte 0 of the settings records is the status, byte 1 the channel number.
inline constexpr std::size_t ChannelOffset = 1;
static_assert(SInputsAnalog_ChannelSettings::Channel == ChannelOffset &&
              SInputsBinary_ChannelSettings::Channel == ChannelOffset &&
              SOutputsBinary_ChannelSettings::Channel == ChannelOffset &&
              SOutputsAnalog_ChannelSettings::Channel == ChannelOffset);

// ---- layouts ----

// The channel number: the argument's low byte in a request, the reply's own
// byte in the record.
template <class Rec> void ChannelLayout(FieldCodec& c, std::int32_t iIndex, Rec& r) {
    if (c.reading())
        r.bChannelIndex = c.get_u8(ChannelOffset);
    else
        c.put_u8(ChannelOffset, static_cast<std::uint8_t>(iIndex));
}

// A channel's settings layout with the channel number in front.
template <class Layout> auto OnChannel(std::int32_t iIndex, Layout layout) {
    return [iIndex, layout](FieldCodec& c, auto& r) {
        ChannelLayout(c, iIndex, r);
        layout(c, r);
    };
}

// SInputsAnalog_SensorParametersTableWithIndex, bytes 2..31 (read only).
inline void SensorTableLayout(const FieldCodec& c, InputsAnalog_SensorParametersTable& r) {
    using W = SInputsAnalog_SensorParametersTableWithIndex;
    r.szName = c.get_text(W::Name, W::NameWidth);
    r.conversionType = static_cast<Base::ESensorConvertionTypes>(c.get_u8(W::ConversionType));
    r.allowed.set_Min(c.get_i16(W::AllowedMin));
    r.allowed.set_Max(c.get_i16(W::AllowedMax));
    r.table.bType = c.get_u8(W::Type);
    r.table.bTableIndex = c.get_u8(W::TableIndex);
    r.table.bUnipolar = c.get_u8(W::Unipolar);
    r.table.bGain = c.get_u8(W::Gain);
    r.table.bCalibrationIndex = c.get_u8(W::CalibrationIndex);
    r.table.bResistanceMultiplicator = c.get_u8(W::ResistanceMultiplicator);
    r.table.bConvertionIndex = c.get_u8(W::ConvertionIndex);
    r.table.bFlotingPoint = c.get_u8(W::FlotingPoint);
}

// SInputsAnalog_ChannelSettings, bytes 2..31.
inline void ChannelSettingsLayout(FieldCodec& c, InputsAnalog_ChannelSettings& r) {
    using W = SInputsAnalog_ChannelSettings;
    if (c.reading()) {
        const std::uint8_t flags = c.get_u8(W::Flags);
        r.bfUseColdJunctionCorrection = (flags & W::ColdJunction) != 0;
        r.bfUseBrokenTermocoupleTest = (flags & W::BrokenTermocouple) != 0;
    } else {
        c.put_u8(W::Flags,
                 static_cast<std::uint8_t>((r.bfUseColdJunctionCorrection ? W::ColdJunction : 0) |
                                           (r.bfUseBrokenTermocoupleTest ? W::BrokenTermocouple : 0)));
    }
    c.enum8(W::Function, r.function);
    c.enum8(W::FunctionTypes, r.functionTypes);
    c.u8(W::ConstantIndex, r.bConstantIndex);
    c.boolean(W::PrintAble, r.bfPrintAble);
    c.boolean(W::RecordAble, r.bfRecordAble);
    c.i16(W::StartValue, r.iStartValue);
    c.u8(W::Sensor, r.bSensor);
    c.enum8(W::ConversionType, r.conversionType);
    c.i16(W::ValueOffset, r.iValueOffset);
    c.i16(W::ResistanceCom, r.iResistanceCom);
    c.i16(W::AllowedMin, r.iValueAllowed_Min);
    c.i16(W::AllowedMax, r.iValueAllowed_Max);
    c.i16(W::DefBoundsMin, r.iValueDefBounds_Min);
    c.i16(W::DefBoundsMax, r.iValueDefBounds_Max);
    c.i16(W::AbsoluteMin, r.iValueAbsolute_Min);
    c.i16(W::AbsoluteMax, r.iValueAbsolute_Max);
    c.u32(W::TimeOfChange, r.dwTimeOfChange);
}

// The calibration request: channel and point.
inline SInputsAnalog_ChannelCalibration_Get CalibrationRequest(std::uint8_t bChannelIndex,
                                                               std::uint8_t bCalibrationIndex) noexcept {
    SInputsAnalog_ChannelCalibration_Get request{};
    request.bytes[SInputsAnalog_ChannelCalibration_Get::Channel] = bChannelIndex;
    request.bytes[SInputsAnalog_ChannelCalibration_Get::CalibrationPoint] = bCalibrationIndex;
    return request;
}

// SInputsAnalog_ChannelCalibration, bytes 1..15.
inline void CalibrationLayout(FieldCodec& c, InputsAnalog_ChannelCalibration& r) {
    using W = SInputsAnalog_ChannelCalibration;
    c.u8(W::Valid, r.bValid);
    c.u8(W::Channel, r.bChannelIndex);
    c.u8(W::CalibrationPoint, r.bCalibrationIndex);
    c.f32(W::Offset, r.rOffset);
    c.f32(W::Reference, r.rReference);
    c.u32(W::TimeOfChange, r.dwTimeOfChange);
}

// SInputsBinary_ChannelSettings, bytes 2..3 (the time of change does not travel).
inline void BinaryInputLayout(FieldCodec& c, InputsBinary_ChannelSettings& r) {
    using W = SInputsBinary_ChannelSettings;
    c.u8(W::Function, r.bFunction);
    c.u8(W::Logic, r.bLogic);
}

// SOutputsBinary_ChannelSettings, bytes 2..15.
inline void BinaryOutputLayout(FieldCodec& c, OutputsBinary_ChannelSettings& r) {
    using W = SOutputsBinary_ChannelSettings;
    c.u8(W::ControlInput, r.bControlInput);
    c.u8(W::Function, r.bFunction);
    c.enum8(W::ProgramFunction, r.programFunction);
    c.u8(W::Logic, r.bLogic);
    c.boolean(W::UseCurrentCheck, r.bfUseCurrentCheck);
    c.u8(W::ServoLogic, r.bServoLogic);
    c.i16(W::Hysteresis, r.iHysteresis);
    c.u32(W::TimeOfChange, r.dwTimeOfChange);
}

// SOutputsAnalog_ChannelSettings, bytes 2..4.
inline void AnalogOutputLayout(FieldCodec& c, OutputsAnalog_ChannelSettings& r) {
    using W = SOutputsAnalog_ChannelSettings;
    c.u8(W::Function, r.bFunction);
    c.u8(W::Logic, r.bLogic);
    c.u8(W::ControlInput, r.bControlInput);
}

// Entry bodies of the function lists (read only). The input function
// entries carry a status of their own, returned by their reads.
inline Base::KaErrors AnalogInputFunctionLayout(const FieldCodec& c, InputsAnalog_ChannelFunction& r) {
    using W = SInputsAnalog_ChannelFunction;
    r.szName = c.get_text(W::Name, W::NameWidth);
    r.functionTypes = static_cast<EAnalogChannel_FunctionTypes>(c.get_u8(W::FunctionTypes));
    return DriverKit::Result(c.get_u8(W::Status));
}
inline Base::KaErrors BinaryInputFunctionLayout(const FieldCodec& c, InputsBinary_ChannelFunction& r) {
    using W = SInputsBinary_ChannelFunction;
    r.szName = c.get_text(W::Name, W::NameWidth);
    return DriverKit::Result(c.get_u8(W::Status));
}
inline void BinaryOutputFunctionLayout(const FieldCodec& c, OutputsBinary_ChannelFunction& r) {
    using W = SOutputsBinary_ChannelFunction;
    r.programFunction = static_cast<ERelayProgramFunctions>(c.get_u8(W::ProgramFunction));
    r.szName = DriverKit::TextToEnd(c, W::Name);
}
inline void AnalogOutputFunctionLayout(const FieldCodec& c, OutputsAnalog_ChannelFunction& r) {
    r.szName = DriverKit::TextToEnd(c, SOutputsAnalog_ChannelFunction::Name);
}

// SOutputs_ActualStates, bytes 1..5 (read only).
inline void ActualStatesLayout(const FieldCodec& c, Outputs_ActualStates& r) {
    using W = SOutputs_ActualStates;
    const std::uint8_t relays = c.get_u8(W::Relays);
    for (std::size_t i = 0; i < r.afRelaysState.size(); ++i)
        r.afRelaysState[i] = ((relays >> i) & 1u) != 0;
    for (std::size_t i = 0; i < r.abAnalog_State.size(); ++i)
        r.abAnalog_State[i] = c.get_u8(W::FirstAnalog + i);
}

} // namespace Corvane::Controlers::K40::Wire
