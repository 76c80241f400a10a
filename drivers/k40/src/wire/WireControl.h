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
struct SControlParam_Settings : WireRecord<16> {
    static constexpr std::size_t Status = 0, GroupsCount = 1, GroupActual = 2, ConstantDimension = 3,
                                 TimeOfChange = 12;
};

// One dimension inside SControlParam_Group_Settings (never sent alone).
//   0  time constant   1  proportional   2  derivative   3  integration
//   4  allowed delay on rise   5  control type
//   6  allowed deviation (i16)   8  its hysteresis (i16)
//  10  allowed delay on fall (i16)   12..27 reserved
struct SControlParam_GroupOneDimension : WireRecord<28> {
    static constexpr std::size_t TimeConstant = 0, ProportionalConstant = 1, DerivateConstant = 2,
                                 IntegrationConstant = 3, AllowedValueDelay_Rise = 4, ControlType = 5,
                                 AllowedDeviation = 6, AllowedDeviationHysteresis = 8,
                                 AllowedValueDelay_Fall = 10;
};

// Reply of 0x26 and request of 0x27.
//   0  status (0 in a request)   1  main time constant   2  dimensions in use
//   3  group number (sent; not read back)   4..11 reserved
//  12  time of change (u32)
//  16 + 28 i  dimension i, i = 0..3
struct SControlParam_Group_Settings : WireRecord<128> {
    static constexpr std::size_t Status = 0, MainTimeConstant = 1, ConstantDimension = 2, GroupNumber = 3,
                                 TimeOfChange = 12;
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
struct SControlParam_Variables : WireRecord<127> {
    static constexpr std::size_t CountOfPass = 0, KtyRawValue = 1, KtyValue = 3, FirstValueCalculated = 7,
                                 FirstValueMeasuredRaw = 15, FirstValueMeasured = 23, FirstProportional = 39,
                                 FirstDerivation = 55, FirstIntegration = 71, FirstValuePrevious = 87,
                                 FirstEtap = 103, FirstAction = 107, ActionSize = 5, ActionTime = 0,
                                 ActionRemainTime = 2, ActionControlDeviation = 4;
};

static_assert(sizeof(SControlParam_Settings) == 16);
static_assert(sizeof(SControlParam_GroupOneDimension) == 28);
static_assert(sizeof(SControlParam_Group_Settings) == 128);
static_assert(SControlParam_Group_Settings::FirstDimension +
                  SControlParam_Group_Settings::Dimensions * SControlParam_Group_Settings::DimensionSize ==
              SControlParam_Group_Settings::Size);
static_assert(sizeof(SControlParam_Variables) == 127);
static_assert(SControlParam_Variables::FirstAction + SControlParam_Variables::ActionSize * 4 ==
              SControlParam_Variables::Size);

// ---- layouts ----

// SControlParam_Settings, bytes 1..15.
inline void ControlSettingsLayout(FieldCodec& c, ControlParam_Settings& r) {
    using W = SControlParam_Settings;
    c.u8(W::GroupsCount, r.bGroupsCount);
    c.u8(W::GroupActual, r.bGroupActual);
    c.u8(W::ConstantDimension, r.bConstantDimension);
    c.u32(W::TimeOfChange, r.dwTimeOfChange);
}

// The group-wide values of SControlParam_Group_Settings (bytes 1, 2, 12..15).
inline void GroupSettingsLayout(FieldCodec& c, ControlParam_Group_Settings::SSettings& r) {
    using W = SControlParam_Group_Settings;
    c.u8(W::MainTimeConstant, r.bMainTimeConstant);
    c.u8(W::ConstantDimension, r.bConstantDimension);
    c.u32(W::TimeOfChange, r.dwTimeOfChange);
}

// One dimension, at its place in SControlParam_Group_Settings.
inline void GroupDimensionLayout(FieldCodec& c, std::size_t i, ControlParam_GroupOneDimension& r) {
    using D = SControlParam_GroupOneDimension;
    const std::size_t at =
        SControlParam_Group_Settings::FirstDimension + i * SControlParam_Group_Settings::DimensionSize;
    c.u8(at + D::TimeConstant, r.bTimeConstant);
    c.u8(at + D::ProportionalConstant, r.bProportionalConstant);
    c.u8(at + D::DerivateConstant, r.bDerivateConstant);
    c.u8(at + D::IntegrationConstant, r.bIntegrationConstant);
    c.u8(at + D::AllowedValueDelay_Rise, r.bAllowedValueDelay_Rise);
    c.enum8(at + D::ControlType, r.controlType);
    c.i16(at + D::AllowedDeviation, r.iAllowedDeviation);
    c.i16(at + D::AllowedDeviationHysteresis, r.iAllowedDeviationHysteresis);
    c.i16(at + D::AllowedValueDelay_Fall, r.iAllowedValueDelay_Fall);
}

// The dimensions that travel: those below the count in use, at most four.
inline std::size_t DimensionsInUse(std::uint8_t bConstantDimension) noexcept {
    return std::min<std::size_t>(bConstantDimension, SControlParam_Group_Settings::Dimensions);
}

// A whole group: the group-wide values and the dimensions in use. On a read
// the other dimensions keep what the host holds; on a write they travel as
// zeros. The group number is sent (a read does not take it back).
inline void GroupLayout(FieldCodec& c, ControlParam_Group_Settings& g) {
    if (c.writing())
        c.put_u8(SControlParam_Group_Settings::GroupNumber, static_cast<std::uint8_t>(g.Index()));
    GroupSettingsLayout(c, g.settings);
    for (std::size_t i = 0; i < DimensionsInUse(g.settings.bConstantDimension); ++i)
        GroupDimensionLayout(c, i, g.dimension[i]);
}

// SControlParam_Variables, all of it (read only).
inline void VariablesLayout(const FieldCodec& c, ControlParam_Variables& r) {
    using W = SControlParam_Variables;
    r.bCountOfPass = c.get_u8(W::CountOfPass);
    r.kty_sValue = c.get_i16(W::KtyRawValue);
    r.kty_rValue = c.get_f32(W::KtyValue);
    for (std::size_t i = 0; i < ControlParam_Variables::Dimensions; ++i) {
        r.asValueCalculated[i] = c.get_i16(W::FirstValueCalculated + 2 * i);
        r.asValueMeasured[i] = c.get_i16(W::FirstValueMeasuredRaw + 2 * i);
        r.arValueMeasured[i] = c.get_f32(W::FirstValueMeasured + 4 * i);
        r.arProportional[i] = c.get_f32(W::FirstProportional + 4 * i);
        r.arDerivation[i] = c.get_f32(W::FirstDerivation + 4 * i);
        r.arIntegration[i] = c.get_f32(W::FirstIntegration + 4 * i);
        r.arValuePrevious[i] = c.get_f32(W::FirstValuePrevious + 4 * i);
        r.aEtap[i] = static_cast<EProgramStepEtap>(c.get_u8(W::FirstEtap + i));
        const std::size_t action = W::FirstAction + W::ActionSize * i;
        r.actions[i].iTime = c.get_i16(action + W::ActionTime);
        r.actions[i].iRemainTime = c.get_i16(action + W::ActionRemainTime);
        r.actions[i].isControlDev = c.get_i8(action + W::ActionControlDeviation);
    }
}

} // namespace Corvane::Controlers::K40::Wire
