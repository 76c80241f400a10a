#pragma once

// Wire records of the K40's control parameters, with their layouts. Offsets
// are bytes from the start of the record; multi-byte fields travel in the
// channel's byte order.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "driverk40/RecordsControl.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x20 and request of 0x21.
//   0  status (0 in a request)   1  groups in use   2  active group
//   3  dimensions per group      4..11 reserved     12 time of change (u32)
struct SControlParam_Settings : WireRecord<16> {};

// One dimension inside SControlParam_Group_Settings (never sent alone).
//   0  time constant   1  proportional   2  derivative   3  integration
//   4  allowed delay on rise   5  control type
//   6  allowed deviation (i16)   8  its hysteresis (i16)
//  10  allowed delay on fall (i16)   12..27 reserved
struct SControlParam_GroupOneDimension : WireRecord<28> {};

// Reply of 0x26 and request of 0x27.
//   0  status (0 in a request)   1  main time constant   2  dimensions in use
//   3  group number (sent; not read back)   4..11 reserved
//  12  time of change (u32)
//  16 + 28 i  dimension i, i = 0..3
struct SControlParam_Group_Settings : WireRecord<128> {
    static constexpr std::size_t FirstDimension = 16;
    static constexpr std::size_t DimensionSize = SControlParam_GroupOneDimension::Size;
    static constexpr std::size_t Dimensions = 4;
};

// Reply of 0x22; no status byte. Packed: most multi-byte fields sit at odd offsets.
//    0  count of passes          1  KTY raw value (i16)     3  KTY value (float)
//    7 + 2 i  calculated value i (i16)    15 + 2 i  measured value i (i16)
//   23 + 4 i  measured value i (float)    39 + 4 i  proportional part i (float)
//   55 + 4 i  derivative part i (float)   71 + 4 i  integration part i (float)
//   87 + 4 i  previous value i (float)   103 + i    phase of dimension i
//  107 + 5 i  action i: time (i16) at +0, remaining time (i16) at +2, control deviation (i8) at +4
struct SControlParam_Variables : WireRecord<127> {};

static_assert(sizeof(SControlParam_Settings) == 16);
static_assert(sizeof(SControlParam_GroupOneDimension) == 28);
static_assert(sizeof(SControlParam_Group_Settings) == 128);
static_assert(SControlParam_Group_Settings::FirstDimension +
                  SControlParam_Group_Settings::Dimensions * SControlParam_Group_Settings::DimensionSize ==
              SControlParam_Group_Settings::Size);
static_assert(sizeof(SControlParam_Variables) == 127);

// ---- layouts ----

// SControlParam_Settings, bytes 1..15.
inline void ControlSettingsLayout(FieldCodec& c, ControlParam_Settings& r) {
    c.u8(1, r.bGroupsCount);
    c.u8(2, r.bGroupActual);
    c.u8(3, r.bConstantDimension);
    c.u32(12, r.dwTimeOfChange);
}

// The group-wide values of SControlParam_Group_Settings (bytes 1, 2, 12..15).
inline void GroupSettingsLayout(FieldCodec& c, ControlParam_Group_Settings::SSettings& r) {
    c.u8(1, r.bMainTimeConstant);
    c.u8(2, r.bConstantDimension);
    c.u32(12, r.dwTimeOfChange);
}

// One dimension, at its place in SControlParam_Group_Settings.
inline void GroupDimensionLayout(FieldCodec& c, std::size_t i, ControlParam_GroupOneDimension& r) {
    const std::size_t at =
        SControlParam_Group_Settings::FirstDimension + i * SControlParam_Group_Settings::DimensionSize;
    c.u8(at + 0, r.bTimeConstant);
    c.u8(at + 1, r.bProportionalConstant);
    c.u8(at + 2, r.bDerivateConstant);
    c.u8(at + 3, r.bIntegrationConstant);
    c.u8(at + 4, r.bAllowedValueDelay_Rise);
    c.enum8(at + 5, r.controlType);
    c.i16(at + 6, r.iAllowedDeviation);
    c.i16(at + 8, r.iAllowedDeviationHysteresis);
    c.i16(at + 10, r.iAllowedValueDelay_Fall);
}

// The dimensions that travel: those below the count in use, at most four.
inline std::size_t DimensionsInUse(std::uint8_t bConstantDimension) noexcept {
    return std::min<std::size_t>(bConstantDimension, SControlParam_Group_Settings::Dimensions);
}

// SControlParam_Variables, all of it (read only).
inline void VariablesLayout(const FieldCodec& c, ControlParam_Variables& r) {
    r.bCountOfPass = c.get_u8(0);
    r.kty_sValue = c.get_i16(1);
    r.kty_rValue = c.get_f32(3);
    for (std::size_t i = 0; i < ControlParam_Variables::Dimensions; ++i) {
        r.asValueCalculated[i] = c.get_i16(7 + 2 * i);
        r.asValueMeasured[i] = c.get_i16(15 + 2 * i);
        r.arValueMeasured[i] = c.get_f32(23 + 4 * i);
        r.arProportional[i] = c.get_f32(39 + 4 * i);
        r.arDerivation[i] = c.get_f32(55 + 4 * i);
        r.arIntegration[i] = c.get_f32(71 + 4 * i);
        r.arValuePrevious[i] = c.get_f32(87 + 4 * i);
        r.aEtap[i] = static_cast<EProgramStepEtap>(c.get_u8(103 + i));
        r.actions[i].iTime = c.get_i16(107 + 5 * i);
        r.actions[i].iRemainTime = c.get_i16(107 + 5 * i + 2);
        r.actions[i].isControlDev = c.get_i8(107 + 5 * i + 4);
    }
}

} // namespace Corvane::Controlers::K40::Wire
