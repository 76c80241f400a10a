#pragma once

// Inputs and outputs of a controller of the K12X kind, written once over each
// model's records. Wire records of the inputs and outputs, with their layouts. Offsets
// are bytes from the start of the record; multi-byte fields travel in the
// channel's byte order, floats as their 32-bit patterns. Byte 0 of a settings
// reply is the status and 0 in the request; byte 1 of a channel's settings is
// the channel (echoed in a reply, the index argument in a request).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "driverbase/DriverKit.h"
#include "driverbase/KaErrors.h"
#include "driverbase/family/CommandCodes.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::Family {

namespace Wire {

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
template <class Table> void SensorTableLayout(FieldCodec& c, Table& s) {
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
// A model whose record has no conversionType leaves byte 3 as 0.
inline constexpr auto AnalogInputLayout = [](FieldCodec& c, auto& s) {
    using W = SInputsAnalog_ChannelSettings;
    c.u8(ChannelOffset, s.bChannelIndex);
    c.u8(W::Sensor, s.bSensor);
    if constexpr (requires { s.conversionType; }) c.enum8(W::ConversionType, s.conversionType);
    c.i16(W::ValueOffset, s.iValueOffset);
    c.i16(W::ResistanceCom, s.iResistanceCom);
    c.i16(W::AllowedMin, s.iValueAllowed_Min);
    c.i16(W::AllowedMax, s.iValueAllowed_Max);
    c.i16(W::DefBoundsMin, s.iValueDefBounds_Min);
    c.i16(W::DefBoundsMax, s.iValueDefBounds_Max);
};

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

inline constexpr auto AnalogInputCalibrationLayout = [](FieldCodec& c, auto& s) {
    using W = SInputsAnalog_ChannelCalibration;
    c.u8(W::Valid, s.bValid);
    c.u8(W::Channel, s.bChannelIndex);
    c.u8(W::Calibration, s.bCalibrationIndex);
    c.f32(W::Offset, s.rOffset);
    c.f32(W::Reference, s.rReference);
};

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
inline constexpr auto FunctionLogicLayout = [](FieldCodec& c, auto& s) {
    c.u8(ChannelOffset, s.bChannelIndex);
    // The function byte untranslated, whether the model's record keeps it
    // as a number or as its enumeration.
    if constexpr (std::is_enum_v<decltype(s.bFunction)>)
        c.enum8(SChannelFunctionLogic::Function, s.bFunction);
    else
        c.u8(SChannelFunctionLogic::Function, s.bFunction);
    c.u8(SChannelFunctionLogic::Logic, s.bLogic);
};

// Reply of 0x4C (request: the channel as SSerial_GetIndexed) and request of 0x4D.
//   0  status   1  channel   2, 3  not used   4  reference (f32)   8  offset (i16)
//  10..15  not used
struct SOutputsAnalog_ChannelCalibration : WireRecord<16> {
    static constexpr std::size_t Reference = 4, Offset = 8;
};

// A write puts the index argument in the channel's place.
inline constexpr auto AnalogOutputCalibrationLayout = [](FieldCodec& c, auto& s) {
    c.u8(ChannelOffset, s.bChannelIndex);
    c.f32(SOutputsAnalog_ChannelCalibration::Reference, s.rReference);
    c.i16(SOutputsAnalog_ChannelCalibration::Offset, s.iOffset);
};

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

inline constexpr auto RelayFunctionLayout = [](const FieldCodec& c, auto& f) {
    f.programFunction =
        static_cast<decltype(f.programFunction)>(c.get_u8(SOutputsBinary_ChannelFunction::ProgramFunction));
    f.szName = DriverKit::TextToEnd(c, SOutputsBinary_ChannelFunction::Name);
};

// Reply of 0x4A.
//   0  index   1..6  name, zero-terminated or filling the record
struct SOutputsAnalog_ChannelFunction : WireRecord<7> {
    static constexpr std::size_t Index = 0, Name = 1;
};

inline constexpr auto AnalogOutputFunctionLayout = [](const FieldCodec& c, auto& f) {
    f.szName = DriverKit::TextToEnd(c, SOutputsAnalog_ChannelFunction::Name);
};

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

} // namespace Wire

// The operations. Three ways of treating the index a reply echoes, each
// compared with the index byte sent:
// - channel settings and the analog output's calibration: a different
//   channel makes the result index_out_of_range, and the reply is decoded
//   all the same;
// - function list entries: a different entry makes the result
//   index_out_of_range, and nothing is decoded;
// - the analog input's calibration (channel and point) and the sensor table:
//   a different echo makes the result index_out_of_range, and nothing is
//   decoded (the device marks a sensor it does not have with 0xFD in byte 1).
// Settings writes send the index argument as the channel, not the record's;
// the analog input's calibration write sends the record's channel and point.
struct InputsOutputs {
    using KaErrors = Base::KaErrors;
    using FieldCodec = DriverKit::FieldCodec;

    // A channel's settings written with the index argument in the channel's place.
    template <class Q, class S, class Layout>
    static KaErrors WriteChannel(DriverKit kit, std::uint8_t command, std::int32_t iIndex, S& settings,
                                 Layout layout) {
        return kit.Write<Q>(command, [&](FieldCodec& c) {
            layout(c, settings);
            c.put_u8(Wire::ChannelOffset, static_cast<std::uint8_t>(iIndex));
        });
    }

    // ---- the analog input ----

    static KaErrors InputsAnalog_SensorParametersTable_Count(DriverKit kit, std::int32_t& iCount) {
        return kit.Count<Wire::SInputsAnalog_SensorParametersTableWithIndex>(
            Command::InputsAnalog_SensorParametersTable, iCount);
    }

    static KaErrors InputsAnalog_SensorParametersTable_Get(DriverKit kit, std::int32_t iIndex,
                                                           auto& lpsTable) {
        using W = Wire::SInputsAnalog_SensorParametersTableWithIndex;
        W reply{};
        if (kit.Exchange(Command::InputsAnalog_SensorParametersTable, DriverKit::Indexed(iIndex), reply) !=
            Base::no_errors)
            return Base::read_data_fail;
        FieldCodec c = kit.Reader(reply);
        // Another entry's answer: nothing of it is taken.
        if (c.get_u8(W::Index) != static_cast<std::uint8_t>(iIndex)) return Base::index_out_of_range;
        lpsTable.bIndex = c.get_u8(W::Index);
        if (c.get_u8(W::Missing) == W::NoSuchEntry) return Base::index_out_of_range;
        Wire::SensorTableLayout(c, lpsTable);
        return Base::no_errors;
    }

    static KaErrors InputsAnalog_ChannelSettings_Get(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return kit.ReadChecked<Wire::SInputsAnalog_ChannelSettings>(
            Command::InputsAnalog_ChannelSettings_Get, iIndex, lpsParam, Wire::AnalogInputLayout);
    }

    static KaErrors InputsAnalog_ChannelSettings_Set(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return WriteChannel<Wire::SInputsAnalog_ChannelSettings>(
            kit, Command::InputsAnalog_ChannelSettings_Set, iIndex, lpsParam, Wire::AnalogInputLayout);
    }

    static KaErrors InputsAnalog_ChannelCalibration_Get(DriverKit kit, std::uint8_t bChannelIndex,
                                                        std::uint8_t bCalibrationIndex,
                                                        auto& lpsCalibration) {
        using Q = Wire::SInputsAnalog_ChannelCalibration_Get;
        Q request{};
        {
            FieldCodec c = kit.Writer(request);
            c.put_u8(Q::Channel, bChannelIndex);
            c.put_u8(Q::Calibration, bCalibrationIndex);
        }
        // The point is any the caller asks for. A reply that echoes another
        // channel or point is another point's: index_out_of_range, and
        // nothing of it is taken.
        using R = Wire::SInputsAnalog_ChannelCalibration;
        return kit.ReadEchoed<R>(Command::InputsAnalog_ChannelCalibration_Get, request,
                                 {{R::Channel, bChannelIndex}, {R::Calibration, bCalibrationIndex}},
                                 lpsCalibration, Wire::AnalogInputCalibrationLayout);
    }

    static KaErrors InputsAnalog_ChannelCalibration_Set(DriverKit kit, auto& lpsCalibration) {
        return kit.Write<Wire::SInputsAnalog_ChannelCalibration>(
            Command::InputsAnalog_ChannelCalibration_Set, lpsCalibration, Wire::AnalogInputCalibrationLayout);
    }

    // ---- the binary input ----

    static KaErrors InputsBinary_ChannelSettings_Set(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return WriteChannel<Wire::SInputsBinary_ChannelSettings>(
            kit, Command::InputsBinary_ChannelSettings_Set, iIndex, lpsParam, Wire::FunctionLogicLayout);
    }

    static KaErrors InputsBinary_ChannelSettings_Get(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return kit.ReadChecked<Wire::SInputsBinary_ChannelSettings>(
            Command::InputsBinary_ChannelSettings_Get, iIndex, lpsParam, Wire::FunctionLogicLayout);
    }

    static KaErrors InputsBinary_ChannelFunction_Count(DriverKit kit, std::int32_t& iCount) {
        // The device answers the count request with 0xFD in its result byte;
        // anything else is no count.
        return kit.Count<Wire::SInputsBinary_ChannelFunction>(Command::InputsBinary_ChannelFunction, iCount,
                                                              DriverKit::CountKind::Strict,
                                                              Wire::SInputsBinary_ChannelFunction::Result);
    }

    static KaErrors InputsBinary_ChannelFunction_Get(DriverKit kit, std::int32_t iIndex, auto& lpsFunction) {
        using W = Wire::SInputsBinary_ChannelFunction;
        // An entry with a result byte of its own: that is the result.
        return kit.ReadEntry<W>(Command::InputsBinary_ChannelFunction, iIndex, [&](FieldCodec& c) {
            lpsFunction.szName = c.get_text(W::Name, W::NameWidth);
            return DriverKit::Result(c.get_u8(W::Result));
        });
    }

    // ---- the relays ----

    static KaErrors OutputsBinary_ChannelSettings_Get(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return kit.ReadChecked<Wire::SOutputsBinary_ChannelSettings>(
            Command::OutputsBinary_ChannelSettings_Get, iIndex, lpsParam, Wire::FunctionLogicLayout);
    }

    static KaErrors OutputsBinary_ChannelSettings_Set(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return WriteChannel<Wire::SOutputsBinary_ChannelSettings>(
            kit, Command::OutputsBinary_ChannelSettings_Set, iIndex, lpsParam, Wire::FunctionLogicLayout);
    }

    static KaErrors OutputsBinary_ChannelFunction_Count(DriverKit kit, std::int32_t& iCount) {
        return kit.Count<Wire::SOutputsBinary_ChannelFunction>(Command::OutputsBinary_ChannelFunction,
                                                               iCount);
    }

    static KaErrors OutputsBinary_ChannelFunction_Get(DriverKit kit, std::int32_t iIndex,
                                                      auto& lpsFunctions) {
        return kit.ReadEntry<Wire::SOutputsBinary_ChannelFunction>(
            Command::OutputsBinary_ChannelFunction, iIndex, lpsFunctions, Wire::RelayFunctionLayout);
    }

    // ---- the analog output ----

    static KaErrors OutputsAnalog_ChannelSettings_Get(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return kit.ReadChecked<Wire::SOutputsAnalog_ChannelSettings>(
            Command::OutputsAnalog_ChannelSettings_Get, iIndex, lpsParam, Wire::FunctionLogicLayout);
    }

    static KaErrors OutputsAnalog_ChannelSettings_Set(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return WriteChannel<Wire::SOutputsAnalog_ChannelSettings>(
            kit, Command::OutputsAnalog_ChannelSettings_Set, iIndex, lpsParam, Wire::FunctionLogicLayout);
    }

    static KaErrors OutputsAnalog_ChannelCalibration_Get(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return kit.ReadChecked<Wire::SOutputsAnalog_ChannelCalibration>(
            Command::OutputsAnalog_ChannelCalibration_Get, iIndex, lpsParam,
            Wire::AnalogOutputCalibrationLayout);
    }

    static KaErrors OutputsAnalog_ChannelCalibration_Set(DriverKit kit, std::int32_t iIndex, auto& lpsParam) {
        return WriteChannel<Wire::SOutputsAnalog_ChannelCalibration>(
            kit, Command::OutputsAnalog_ChannelCalibration_Set, iIndex, lpsParam,
            Wire::AnalogOutputCalibrationLayout);
    }

    static KaErrors OutputsAnalog_ChannelFunction_Count(DriverKit kit, std::int32_t& iCount) {
        return kit.Count<Wire::SOutputsAnalog_ChannelFunction>(Command::OutputsAnalog_ChannelFunction,
                                                               iCount);
    }

    static KaErrors OutputsAnalog_ChannelFunction_Get(DriverKit kit, std::int32_t iIndex,
                                                      auto& lpsFunctions) {
        return kit.ReadEntry<Wire::SOutputsAnalog_ChannelFunction>(
            Command::OutputsAnalog_ChannelFunction, iIndex, lpsFunctions, Wire::AnalogOutputFunctionLayout);
    }
};

} // namespace Corvane::Controlers::Family
