#pragma once

// Wire records of the P9GK's inputs and outputs, with their layouts. Offsets
// are bytes from the start of the record; multi-byte fields travel in the
// channel's byte order, floats as their 32-bit patterns. Byte 0 of a settings
// reply is the status and 0 in the request; byte 1 of a channel's settings is
// the channel (echoed in a reply, the index argument in a request).

#include <cstddef>
#include <cstdint>

#include "driverbase/DriverKit.h"
#include "driverp9gk/RecordsInputsOutputs.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::P9GK::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

inline constexpr std::size_t ChannelOffset = 1;

// Reply of 0x30 (request: the entry as SSerial_GetIndexed, 0xFF for the
// count); no status byte.
//   0  entry index; for the count request, the number of entries
//   1  0xFD when the device has no such entry
//   2  name, fixed text of 6     8  conversion type
//   9  allowed minimum (i16)     11  allowed maximum (i16), both unaligned
//  13  bType  14 bTableIndex  15 bUnipolar  16 bGain  17 bCalibrationIndex
//  18  bResistanceMultiplicator  19 bConvertionIndex  20 bFlotingPoint
struct SInputsAnalog_SensorParametersTableWithIndex : WireRecord<21> {
    static constexpr std::size_t Index = 0, Missing = 1, Name = 2, NameWidth = 6, ConversionType = 8,
                                 AllowedMin = 9, AllowedMax = 11, Type = 13, TableIndex = 14, Unipolar = 15,
                                 Gain = 16, CalibrationIndex = 17, ResistanceMultiplicator = 18,
                                 ConvertionIndex = 19, FlotingPoint = 20;
    static constexpr std::uint8_t NoSuchEntry = 0xFD;
};

// Read only; the index and the marker are the operation's.
inline void SensorTableLayout(FieldCodec& c, InputsAnalog_SensorParametersTable& s) {
    using W = SInputsAnalog_SensorParametersTableWithIndex;
    c.text(W::Name, W::NameWidth, s.szName);
    c.enum8(W::ConversionType, s.conversionType);
    s.allowed.set_Min(c.get_i16(W::AllowedMin));
    s.allowed.set_Max(c.get_i16(W::AllowedMax));
    auto& t = s.table;
    c.u8(W::Type, t.bType);
    c.u8(W::TableIndex, t.bTableIndex);
    c.u8(W::Unipolar, t.bUnipolar);
    c.u8(W::Gain, t.bGain);
    c.u8(W::CalibrationIndex, t.bCalibrationIndex);
    c.u8(W::ResistanceMultiplicator, t.bResistanceMultiplicator);
    c.u8(W::ConvertionIndex, t.bConvertionIndex);
    c.u8(W::FlotingPoint, t.bFlotingPoint);
}

// Reply of 0x32 (request: the channel as SSerial_GetIndexed) and request of 0x33.
//   0  status   1  channel   2  sensor   3  conversion type
//   4  value offset   6  resistance compensation   8  allowed min   10  allowed max
//  12  defined bounds min   14  defined bounds max (i16 each)
struct SInputsAnalog_ChannelSettings : WireRecord<16> {
    static constexpr std::size_t Sensor = 2, ConversionType = 3, ValueOffset = 4, ResistanceCom = 6,
                                 AllowedMin = 8, AllowedMax = 10, DefBoundsMin = 12, DefBoundsMax = 14;
};

// The channel is the reply's echo; a write puts the index argument there.
inline void AnalogInputLayout(FieldCodec& c, InputsAnalog_ChannelSettings& s) {
    using W = SInputsAnalog_ChannelSettings;
    c.u8(ChannelOffset, s.bChannelIndex);
    c.u8(W::Sensor, s.bSensor);
    c.enum8(W::ConversionType, s.conversionType);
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

// Reply of 0x34 and request of 0x35 (the write sends the record's own
// channel and point, and its valid flag).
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

// Replies of 0x38, 0x40 and 0x48 (request: the channel as SSerial_GetIndexed)
// and requests of 0x39, 0x41 and 0x49: the same four bytes each.
//   0  status   1  channel   2  function   3  logic
struct SChannelFunctionLogic : WireRecord<4> {
    static constexpr std::size_t Function = 2, Logic = 3;
};
struct SInputsBinary_ChannelSettings : SChannelFunctionLogic {};
struct SOutputsBinary_ChannelSettings : SChannelFunctionLogic {};
struct SOutputsAnalog_ChannelSettings : SChannelFunctionLogic {};

// Channel, function and logic of the binary input, a relay or the analog
// output; a write puts the index argument in the channel's place.
template <class S> void FunctionLogicLayout(FieldCodec& c, S& s) {
    c.u8(ChannelOffset, s.bChannelIndex);
    c.u8(SChannelFunctionLogic::Function, s.bFunction);
    c.u8(SChannelFunctionLogic::Logic, s.bLogic);
}

// Reply of 0x4C (request: the channel as SSerial_GetIndexed) and request of 0x4D.
//   0  status   1  channel   2, 3  not used   4  reference (f32)   8  offset (i16)
//  10..15  not used
struct SOutputsAnalog_ChannelCalibration : WireRecord<16> {
    static constexpr std::size_t Reference = 4, Offset = 8;
};

// A write puts the index argument in the channel's place.
inline void AnalogOutputCalibrationLayout(FieldCodec& c, OutputsAnalog_ChannelCalibration& s) {
    c.u8(ChannelOffset, s.bChannelIndex);
    c.f32(SOutputsAnalog_ChannelCalibration::Reference, s.rReference);
    c.i16(SOutputsAnalog_ChannelCalibration::Offset, s.iOffset);
}

// Function lists; byte 0 is the entry's echoed index, or the number of
// entries in the reply to the count request.

// Reply of 0x3A.
//   0  index   1  result byte (0xFD answers the count)   2  name, fixed text of 5   7  not used
struct SInputsBinary_ChannelFunction : WireRecord<8> {
    static constexpr std::size_t Index = 0, Result = 1, Name = 2, NameWidth = 5;
};

// Reply of 0x42.
//   0  index   1  program function   2..7  name, zero-terminated or filling the record
struct SOutputsBinary_ChannelFunction : WireRecord<8> {
    static constexpr std::size_t Index = 0, ProgramFunction = 1, Name = 2;
};

inline void RelayFunctionLayout(const FieldCodec& c, OutputsBinary_ChannelFunction& f) {
    f.programFunction =
        static_cast<ERelayProgramFunctions>(c.get_u8(SOutputsBinary_ChannelFunction::ProgramFunction));
    f.szName = DriverKit::TextToEnd(c, SOutputsBinary_ChannelFunction::Name);
}

// Reply of 0x4A.
//   0  index   1..6  name, zero-terminated or filling the record
struct SOutputsAnalog_ChannelFunction : WireRecord<7> {
    static constexpr std::size_t Index = 0, Name = 1;
};

inline void AnalogOutputFunctionLayout(const FieldCodec& c, OutputsAnalog_ChannelFunction& f) {
    f.szName = DriverKit::TextToEnd(c, SOutputsAnalog_ChannelFunction::Name);
}

static_assert(sizeof(SInputsAnalog_SensorParametersTableWithIndex) == 21);
static_assert(SInputsAnalog_SensorParametersTableWithIndex::FlotingPoint + 1 ==
              SInputsAnalog_SensorParametersTableWithIndex::Size);
static_assert(sizeof(SInputsAnalog_ChannelSettings) == 16);
static_assert(sizeof(SInputsAnalog_ChannelCalibration_Get) == 2);
static_assert(sizeof(SInputsAnalog_ChannelCalibration) == 16);
static_assert(sizeof(SInputsBinary_ChannelSettings) == 4);
static_assert(sizeof(SOutputsBinary_ChannelSettings) == 4);
static_assert(sizeof(SOutputsAnalog_ChannelSettings) == 4);
static_assert(sizeof(SOutputsAnalog_ChannelCalibration) == 16);
static_assert(sizeof(SInputsBinary_ChannelFunction) == 8);
static_assert(sizeof(SOutputsBinary_ChannelFunction) == 8);
static_assert(sizeof(SOutputsAnalog_ChannelFunction) == 7);

} // namespace Corvane::Controlers::P9GK::Wire
