#pragma once

// Wire records of the K12X's inputs and outputs, with their layouts. Offsets
// are bytes from the start of the record; multi-byte fields travel in the
// channel's byte order. Byte 0 of a settings reply is the status and 0 in the
// request; byte 1 of a channel's settings is the channel (echoed in a reply,
// the index argument in a request).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "driverk12x/RecordsInputsOutputs.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12X::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

inline constexpr std::size_t StatusOffset = 0;
inline constexpr std::size_t ChannelOffset = 1;

// Reply of 0x30; no status byte.
//   0  entry index; for the request index 0xFF, the number of entries
//   1  0xFD when no sensor has this index
//   2  name, 6 characters         8  conversion type
//   9  allowed minimum (i16)      11 allowed maximum (i16), both unaligned
//  13  bType, bTableIndex, bUnipolar, bGain, bCalibrationIndex,
//      bResistanceMultiplicator, bConvertionIndex, bFlotingPoint (one byte each)
struct SInputsAnalog_SensorParametersTableWithIndex : WireRecord<21> {
    static constexpr std::size_t Index = 0, Missing = 1, Name = 2, NameWidth = 6, ConversionType = 8,
                                 AllowedMin = 9, AllowedMax = 11, Table = 13;
    static constexpr std::uint8_t InvalidIndex = 0xFD; // byte 1 of an entry that does not exist
};

inline void SensorTableLayout(FieldCodec& c, InputsAnalog_SensorParametersTable& s) {
    using W = SInputsAnalog_SensorParametersTableWithIndex;
    c.text(W::Name, W::NameWidth, s.szName);
    c.enum8(W::ConversionType, s.conversionType);
    c.i16(W::AllowedMin, s.allowed.Min);
    c.i16(W::AllowedMax, s.allowed.Max);
    auto& t = s.table;
    c.u8(W::Table + 0, t.bType);
    c.u8(W::Table + 1, t.bTableIndex);
    c.u8(W::Table + 2, t.bUnipolar);
    c.u8(W::Table + 3, t.bGain);
    c.u8(W::Table + 4, t.bCalibrationIndex);
    c.u8(W::Table + 5, t.bResistanceMultiplicator);
    c.u8(W::Table + 6, t.bConvertionIndex);
    c.u8(W::Table + 7, t.bFlotingPoint);
}

// Reply of 0x32 and request of 0x33.
//   0  status   1  channel   2  sensor   3  not used
//   4  value offset   6  resistance compensation   8  allowed min   10 allowed max
//  12  defined bounds min   14 defined bounds max (i16 each)
struct SInputsAnalog_ChannelSettings : WireRecord<16> {
    static constexpr std::size_t Sensor = 2, ValueOffset = 4, ResistanceCom = 6, AllowedMin = 8,
                                 AllowedMax = 10, DefBoundsMin = 12, DefBoundsMax = 14;
};

// A write puts the index argument in the channel's place.
inline void AnalogInputLayout(FieldCodec& c, InputsAnalog_ChannelSettings& s) {
    using W = SInputsAnalog_ChannelSettings;
    c.u8(ChannelOffset, s.bChannelIndex);
    c.u8(W::Sensor, s.bSensor);
    c.i16(W::ValueOffset, s.iValueOffset);
    c.i16(W::ResistanceCom, s.iResistanceCom);
    c.i16(W::AllowedMin, s.iValueAllowed_Min);
    c.i16(W::AllowedMax, s.iValueAllowed_Max);
    c.i16(W::DefBoundsMin, s.iValueDefBounds_Min);
    c.i16(W::DefBoundsMax, s.iValueDefBounds_Max);
}

// Request of 0x34.
//   0  channel   1  calibration point
struct SInputsAnalog_ChannelCalibration_Get : WireRecord<2> {
    static constexpr std::size_t Channel = 0, Calibration = 1;
};

// Reply of 0x34 and request of 0x35.
//   0  status   1  valid   2  channel   3  calibration point
//   4  offset (f32)   8  reference (f32)   12..15 not used
struct SInputsAnalog_ChannelCalibration : WireRecord<16> {
    static constexpr std::size_t Valid = 1, Channel = 2, Calibration = 3, Offset = 4, Reference = 8;
};

inline void AnalogInputCalibrationLayout(FieldCodec& c, InputsAnalog_ChannelCalibration& s) {
    using W = SInputsAnalog_ChannelCalibration;
    c.u8(W::Valid, s.bValid);
    c.u8(W::Channel, s.bChannelIndex);
    c.u8(W::Calibration, s.bCalibrationIndex);
    c.f32(W::Offset, s.rOffset);
    c.f32(W::Reference, s.rReference);
}

// Reply of 0x38 and request of 0x39; reply of 0x40 and request of 0x41;
// reply of 0x48 and request of 0x49 (the same four bytes each).
//   0  status   1  channel   2  function   3  logic
struct SInputsBinary_ChannelSettings : WireRecord<4> {
    static constexpr std::size_t Function = 2, Logic = 3;
};
struct SOutputsBinary_ChannelSettings : WireRecord<4> {
    static constexpr std::size_t Function = 2, Logic = 3;
};
struct SOutputsAnalog_ChannelSettings : WireRecord<4> {
    static constexpr std::size_t Function = 2, Logic = 3;
};

// Channel, function and logic of a binary input, a relay or the analog
// output; a write puts the index argument in the channel's place.
template <class S> void FunctionLogicLayout(FieldCodec& c, S& s) {
    static_assert(SInputsBinary_ChannelSettings::Function == SOutputsBinary_ChannelSettings::Function &&
                  SInputsBinary_ChannelSettings::Function == SOutputsAnalog_ChannelSettings::Function);
    c.u8(ChannelOffset, s.bChannelIndex);
    if constexpr (std::is_enum_v<decltype(s.bFunction)>)
        c.enum8(SInputsBinary_ChannelSettings::Function, s.bFunction);
    else
        c.u8(SInputsBinary_ChannelSettings::Function, s.bFunction);
    c.u8(SInputsBinary_ChannelSettings::Logic, s.bLogic);
}

// Reply of 0x3A.
//   0  echoed index (for 0xFF the number of functions)   1  result byte
//   2  name, 5 characters   7  not used
struct SInputsBinary_ChannelFunction : WireRecord<8> {
    static constexpr std::size_t Index = 0, Result = 1, Name = 2, NameWidth = 5;
};

// Reply of 0x42.
//   0  echoed index (for 0xFF the number of functions)   1  function code
//   2  name, zero-terminated within 6 characters
struct SOutputsBinary_ChannelFunction : WireRecord<8> {
    static constexpr std::size_t Index = 0, Function = 1, Name = 2, NameWidth = 6;
};

// Reply of 0x4A.
//   0  echoed index (for 0xFF the number of functions)
//   1  name, zero-terminated within 6 characters
struct SOutputsAnalog_ChannelFunction : WireRecord<7> {
    static constexpr std::size_t Index = 0, Name = 1, NameWidth = 6;
};

// Reply of 0x4C and request of 0x4D.
//   0  status   1  channel   2, 3 not used   4  reference (f32)   8  offset (i16)
//  10..15 not used
struct SOutputsAnalog_ChannelCalibration : WireRecord<16> {
    static constexpr std::size_t Reference = 4, Offset = 8;
};

// A write puts the index argument in the channel's place.
inline void AnalogOutputCalibrationLayout(FieldCodec& c, OutputsAnalog_ChannelCalibration& s) {
    c.u8(ChannelOffset, s.bChannelIndex);
    c.f32(SOutputsAnalog_ChannelCalibration::Reference, s.rReference);
    c.i16(SOutputsAnalog_ChannelCalibration::Offset, s.iOffset);
}

static_assert(sizeof(SInputsAnalog_SensorParametersTableWithIndex) == 21);
static_assert(sizeof(SInputsAnalog_ChannelSettings) == 16);
static_assert(sizeof(SInputsAnalog_ChannelCalibration_Get) == 2);
static_assert(sizeof(SInputsAnalog_ChannelCalibration) == 16);
static_assert(sizeof(SInputsBinary_ChannelSettings) == 4);
static_assert(sizeof(SInputsBinary_ChannelFunction) == 8);
static_assert(sizeof(SOutputsBinary_ChannelSettings) == 4);
static_assert(sizeof(SOutputsAnalog_ChannelSettings) == 4);
static_assert(sizeof(SOutputsBinary_ChannelFunction) == 8);
static_assert(sizeof(SOutputsAnalog_ChannelFunction) == 7);
static_assert(sizeof(SOutputsAnalog_ChannelCalibration) == 16);

} // namespace Corvane::Controlers::K12X::Wire
