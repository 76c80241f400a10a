#pragma once

// Wire record of the P9GK's control-parameter group, with its layout.

#include <cstddef>
#include <cstdint>

#include "driverp9gk/RecordsControl.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::P9GK::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x26 (request: the group as SSerial_GetIndexed) and request of 0x27.
//   0  status; in the request the low byte of the record's errors
//   1  group   2  time constant   3  proportional   4  derivative   5  integration
//   6  control type   7  not used
//   8  allowed deviation (i16)   10  its hysteresis (i16)
//  12  value delay, falling (i16)   14  value delay, rising (i16)
struct SControlParam_Group_Settings : WireRecord<16> {
    static constexpr std::size_t Status = 0, Group = 1, TimeConstant = 2, Proportional = 3, Derivate = 4,
                                 Integration = 5, ControlType = 6, AllowedDeviation = 8, Hysteresis = 10,
                                 ValueDelayFall = 12, ValueDelayRise = 14;
};

// Every field the command carries but the status byte.
inline void ControlGroupLayout(FieldCodec& c, ControlParam_Group_Settings& s) {
    using W = SControlParam_Group_Settings;
    c.u8(W::Group, s.bGroupIndex);
    c.u8(W::TimeConstant, s.bTimeConstant);
    c.u8(W::Proportional, s.bProportionalConstant);
    c.u8(W::Derivate, s.bDerivateConstant);
    c.u8(W::Integration, s.bIntegrationConstant);
    c.enum8(W::ControlType, s.controlType);
    c.i16(W::AllowedDeviation, s.iAllowedDeviation);
    c.i16(W::Hysteresis, s.iAllowedDeviationHysteresis);
    c.i16(W::ValueDelayFall, s.iAllowedValueDelay_Fall);
    c.i16(W::ValueDelayRise, s.iAllowedValueDelay_Rise);
}

static_assert(sizeof(SControlParam_Group_Settings) == 16);

} // namespace Corvane::Controlers::P9GK::Wire
