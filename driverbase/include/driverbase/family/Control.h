#pragma once

// The control-parameter group of a controller of the K12X kind, written once
// over each model's records. The models part at bytes 12 to 15:
//   Traits::ControlErrorDelayOnWire  true: 12 value delay, rising (i16),
//                                    14 error delay, 15 not used (the falling
//                                    delay is the host's own);
//                                    false: 12 value delay, falling (i16),
//                                    14 value delay, rising (i16).

#include <cstddef>
#include <cstdint>

#include "driverbase/DriverKit.h"
#include "driverbase/KaErrors.h"
#include "driverbase/family/CommandCodes.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::Family {

namespace Wire {

// Reply of 0x26 (request: the group as SSerial_GetIndexed) and request of 0x27.
//   0  status; in the request the low byte of the record's errors
//   1  group   2  time constant   3  proportional   4  derivative   5  integration
//   6  control type   7  not used
//   8  allowed deviation (i16)   10  its hysteresis (i16)   12..15  as the model has them
struct SControlParam_Group_Settings : Telvik::IO::CommunicationInterfaces::WireRecord<16> {
    static constexpr std::size_t Status = 0, Group = 1, TimeConstant = 2, Proportional = 3, Derivate = 4,
                                 Integration = 5, ControlType = 6, AllowedDeviation = 8, Hysteresis = 10;
    static constexpr std::size_t ValueDelayFall = 12, ValueDelayRise = 14;  // without the error delay
    static constexpr std::size_t ValueDelayRiseFirst = 12, ErrorDelay = 14; // with it
};
static_assert(sizeof(SControlParam_Group_Settings) == 16);

} // namespace Wire

template <class Traits> struct Control {
    using KaErrors = Base::KaErrors;
    using FieldCodec = DriverKit::FieldCodec;

    // Every field the command carries but the status byte.
    static constexpr auto Layout = [](FieldCodec& c, auto& s) {
        using W = Wire::SControlParam_Group_Settings;
        c.u8(W::Group, s.bGroupIndex);
        c.u8(W::TimeConstant, s.bTimeConstant);
        c.u8(W::Proportional, s.bProportionalConstant);
        c.u8(W::Derivate, s.bDerivateConstant);
        c.u8(W::Integration, s.bIntegrationConstant);
        c.enum8(W::ControlType, s.controlType);
        c.i16(W::AllowedDeviation, s.iAllowedDeviation);
        c.i16(W::Hysteresis, s.iAllowedDeviationHysteresis);
        if constexpr (Traits::ControlErrorDelayOnWire) {
            c.i16(W::ValueDelayRiseFirst, s.iAllowedValueDelay_Rise);
            c.u8(W::ErrorDelay, s.bAllowedErrorDelay);
        } else {
            c.i16(W::ValueDelayFall, s.iAllowedValueDelay_Fall);
            c.i16(W::ValueDelayRise, s.iAllowedValueDelay_Rise);
        }
    };

    // Only the groups below groupsMax exist: another returns
    // index_out_of_range without an exchange. The group echoed at byte 1:
    // another gives index_out_of_range in errors (decoded all the same).
    template <class Group>
    static KaErrors GroupGet(DriverKit kit, std::uint8_t bGroupIndex, std::int32_t groupsMax, Group& g) {
        if (bGroupIndex >= groupsMax) return Base::index_out_of_range;
        return kit.ReadChecked<Wire::SControlParam_Group_Settings>(Command::ControlParam_Group_Settings_Get,
                                                                   bGroupIndex, g, Layout,
                                                                   Wire::SControlParam_Group_Settings::Group);
    }
    template <class Group> static KaErrors GroupSet(DriverKit kit, Group& g) {
        return kit.Write<Wire::SControlParam_Group_Settings>(
            Command::ControlParam_Group_Settings_Set, [&](FieldCodec& c) {
                // The one write whose byte 0 is not 0: the device takes the record's
                // status back (0xFC after a read that decoded to incorrect_operation).
                c.put_u8(Wire::SControlParam_Group_Settings::Status, static_cast<std::uint8_t>(g.errors));
                Layout(c, g);
            });
    }
};

} // namespace Corvane::Controlers::Family
