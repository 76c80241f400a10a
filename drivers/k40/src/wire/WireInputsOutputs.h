#pragma once

// Wire records of the K40's inputs and outputs, with their layouts. Offsets
// are bytes from the start of the record; multi-byte fields travel in the
// channel's byte order. Where a record's read and write layouts agree, one
// function over a codec describes both.

#include <cstddef>
#include <cstdint>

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
    static constexpr std::uint8_t InvalidIndex = 0xFD; // byte 1 of an entry that does not exist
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
struct SInputsAnalog_ChannelSettings : WireRecord<32> {};

// Request of 0x34.
//   0  channel number   1  calibration point
struct SInputsAnalog_ChannelCalibration_Get : WireRecord<2> {};

// Reply of 0x34 and request of 0x35.
//   0  status (0 in a request)   1  valid   2  channel   3  calibration point
//   4  offset (single float)     8  reference (single float)
//  12  time of change (u32)
struct SInputsAnalog_ChannelCalibration : WireRecord<16> {};

// Reply of 0x36.
//   0  entry index (for 0xFF the count)   1  status
//   2  name, 16 characters                18 reserved
//  19  function types
struct SInputsAnalog_ChannelFunction : WireRecord<20> {};

// Reply of 0x38 and request of 0x39.
//   0  status (0 in a request)   1  channel number   2  function   3  logic
//   4..7 reserved
struct SInputsBinary_ChannelSettings : WireRecord<8> {};

// Reply of 0x3A.
//   0  entry index (for 0xFF the count)   1  status
//   2  name, 16 characters                18 reserved
struct SInputsBinary_ChannelFunction : WireRecord<19> {};

// Reply of 0x40 and request of 0x41.
//   0  status (0 in a request)   1  channel number   2  control input
//   3  function   4  program function   5  logic   6  current check
//   7  servo logic   8  hysteresis (i16)   10..11 reserved
//  12  time of change (u32)
struct SOutputsBinary_ChannelSettings : WireRecord<16> {};

// Reply of 0x42.
//   0  entry index (for 0xFF the count)   1  program function
//   2  name, zero-terminated, up to the end of the record
struct SOutputsBinary_ChannelFunction : WireRecord<19> {};

// Reply of 0x48 and request of 0x49.
//   0  status (0 in a request)   1  channel number   2  function   3  logic
//   4  control input   5..7 reserved
struct SOutputsAnalog_ChannelSettings : WireRecord<8> {};

// Reply of 0x4A.
//   0  entry index (for 0xFF the count)
//   1  name, zero-terminated, up to the end of the record
struct SOutputsAnalog_ChannelFunction : WireRecord<18> {};

// Reply of 0x47.
//   0  status   1  relay states, bit i = relay i   2..5 analog output states 0..3
struct SOutputs_ActualStates : WireRecord<6> {};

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

// Byte 0 of the settings records is the status, byte 1 the channel number;
// the layouts below describe what follows.
inline constexpr std::size_t ChannelOffset = 1;

// ---- layouts ----

// SInputsAnalog_SensorParametersTableWithIndex, bytes 2..31 (read only).
inline void SensorTableLayout(const FieldCodec& c, InputsAnalog_SensorParametersTable& r) {
    r.szName = c.get_text(2, 17);
    r.conversionType = static_cast<Base::ESensorConvertionTypes>(c.get_u8(19));
    r.allowed.set_Min(c.get_i16(20));
    r.allowed.set_Max(c.get_i16(22));
    r.table.bType = c.get_u8(24);
    r.table.bTableIndex = c.get_u8(25);
    r.table.bUnipolar = c.get_u8(26);
    r.table.bGain = c.get_u8(27);
    r.table.bCalibrationIndex = c.get_u8(28);
    r.table.bResistanceMultiplicator = c.get_u8(29);
    r.table.bConvertionIndex = c.get_u8(30);
    r.table.bFlotingPoint = c.get_u8(31);
}

// SInputsAnalog_ChannelSettings, bytes 2..31.
inline void ChannelSettingsLayout(FieldCodec& c, InputsAnalog_ChannelSettings& r) {
    constexpr std::uint8_t ColdJunction = 0x01, BrokenTermocouple = 0x02;
    if (c.reading()) {
        const std::uint8_t flags = c.get_u8(2);
        r.bfUseColdJunctionCorrection = (flags & ColdJunction) != 0;
        r.bfUseBrokenTermocoupleTest = (flags & BrokenTermocouple) != 0;
    } else {
        c.put_u8(2, static_cast<std::uint8_t>((r.bfUseColdJunctionCorrection ? ColdJunction : 0) |
                                              (r.bfUseBrokenTermocoupleTest ? BrokenTermocouple : 0)));
    }
    c.enum8(3, r.function);
    c.enum8(4, r.functionTypes);
    c.u8(5, r.bConstantIndex);
    c.boolean(6, r.bfPrintAble);
    c.boolean(7, r.bfRecordAble);
    c.i16(8, r.iStartValue);
    c.u8(10, r.bSensor);
    c.enum8(11, r.conversionType);
    c.i16(12, r.iValueOffset);
    c.i16(14, r.iResistanceCom);
    c.i16(16, r.iValueAllowed_Min);
    c.i16(18, r.iValueAllowed_Max);
    c.i16(20, r.iValueDefBounds_Min);
    c.i16(22, r.iValueDefBounds_Max);
    c.i16(24, r.iValueAbsolute_Min);
    c.i16(26, r.iValueAbsolute_Max);
    c.u32(28, r.dwTimeOfChange);
}

// SInputsAnalog_ChannelCalibration, bytes 1..15.
inline void CalibrationLayout(FieldCodec& c, InputsAnalog_ChannelCalibration& r) {
    c.u8(1, r.bValid);
    c.u8(2, r.bChannelIndex);
    c.u8(3, r.bCalibrationIndex);
    c.f32(4, r.rOffset);
    c.f32(8, r.rReference);
    c.u32(12, r.dwTimeOfChange);
}

// SInputsBinary_ChannelSettings, bytes 2..3 (the time of change does not travel).
inline void BinaryInputLayout(FieldCodec& c, InputsBinary_ChannelSettings& r) {
    c.u8(2, r.bFunction);
    c.u8(3, r.bLogic);
}

// SOutputsBinary_ChannelSettings, bytes 2..15.
inline void BinaryOutputLayout(FieldCodec& c, OutputsBinary_ChannelSettings& r) {
    c.u8(2, r.bControlInput);
    c.u8(3, r.bFunction);
    c.enum8(4, r.programFunction);
    c.u8(5, r.bLogic);
    c.boolean(6, r.bfUseCurrentCheck);
    c.u8(7, r.bServoLogic);
    c.i16(8, r.iHysteresis);
    c.u32(12, r.dwTimeOfChange);
}

// SOutputsAnalog_ChannelSettings, bytes 2..4.
inline void AnalogOutputLayout(FieldCodec& c, OutputsAnalog_ChannelSettings& r) {
    c.u8(2, r.bFunction);
    c.u8(3, r.bLogic);
    c.u8(4, r.bControlInput);
}

// Entry bodies of the function lists (read only).
inline void AnalogInputFunctionLayout(const FieldCodec& c, InputsAnalog_ChannelFunction& r) {
    r.szName = c.get_text(2, 16);
    r.functionTypes = static_cast<EAnalogChannel_FunctionTypes>(c.get_u8(19));
}
inline void BinaryInputFunctionLayout(const FieldCodec& c, InputsBinary_ChannelFunction& r) {
    r.szName = c.get_text(2, 16);
}
inline void BinaryOutputFunctionLayout(const FieldCodec& c, OutputsBinary_ChannelFunction& r) {
    r.programFunction = static_cast<ERelayProgramFunctions>(c.get_u8(1));
    r.szName = c.get_text(2, c.size() - 2); // zero-terminated, bounded by the record
}
inline void AnalogOutputFunctionLayout(const FieldCodec& c, OutputsAnalog_ChannelFunction& r) {
    r.szName = c.get_text(1, c.size() - 1); // zero-terminated, bounded by the record
}

// SOutputs_ActualStates, bytes 1..5 (read only).
inline void ActualStatesLayout(const FieldCodec& c, Outputs_ActualStates& r) {
    const std::uint8_t relays = c.get_u8(1);
    for (std::size_t i = 0; i < r.afRelaysState.size(); ++i)
        r.afRelaysState[i] = ((relays >> i) & 1u) != 0;
    for (std::size_t i = 0; i < r.abAnalog_State.size(); ++i)
        r.abAnalog_State[i] = c.get_u8(2 + i);
}

} // namespace Corvane::Controlers::K40::Wire
