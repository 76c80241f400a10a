#pragma once

// Wire records of the P9 commands, with their layouts. Offsets are bytes
// from the start of the record. "channel" fields go through the channel's
// byte order; "LE" fields travel least significant byte first whatever the
// channel says (a P9 channel stays least significant first, so the two only
// part when someone sets it otherwise).

#include <cstddef>
#include <cstdint>

#include "driverp9/Records.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::P9::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// The fixed order of the LE fields.
inline FieldCodec LE(const FieldCodec& c) {
    return c.WithOrder(Telvik::Convertions::Endians::EndianTarget(Telvik::Convertions::Endians::Little));
}

// Reply of 0x06.
//   0  serial number (u16, channel)   2  not used (2)
struct SSerialNumber : WireRecord<4> {
    static constexpr std::size_t Number = 0;
};

// Reply of 0x32 from every P9 but the equithermal one.
//   0  not used   1  measured value (i16, channel, hundredths)
//   3  goal value (i16, channel, hundredths)
struct SMeasuredAndGoalValue : WireRecord<5> {
    static constexpr std::size_t Measured = 1;
    static constexpr std::size_t Goal = 3;
    static constexpr std::uint8_t Decimals = 2;
};

// Reply of 0x80, request of 0x82.
//   0  time constant   1  proportional   2  derivative   3  integration
struct SRegulationConstants : WireRecord<4> {};

// Reply of 0x84, request of 0x86.
//   0  regulation type
struct SRegulationType : WireRecord<1> {};

// Reply of 0x88, request of 0x8A.
//   0  symmetric deviation   1  allowed deviation up (u16, LE)   3  down (u16, LE)
struct SAllowedDeviation : WireRecord<5> {};

// Reply of 0x94, request of 0x96.
//   0  reply: not used; request: always 1
//   1  reply: cell type (low nibble), input type (high nibble, unshifted);
//      request: the cell type as the caller holds it
//   2  control type   3  shift (i16, LE)
struct SServiceSettings_Values : WireRecord<5> {
    static constexpr std::uint8_t RequestMarker = 1;
};

// Reply of 0x98, request of 0x9A.
//   0  not used (0 in a request)   1  low limit (i16, channel)   3  high limit (i16, channel)
struct SSignMeze_Values : WireRecord<5> {};

// Reply of 0x9C, request of 0x9E.
//   0  high limit (i16, channel)   2  low limit (i16, channel)
struct SLimits : WireRecord<4> {};

// Reply of 0x90: the goal values the device accepts.
//   0  not used   1  lowest (u16, LE)   3  highest (u16, LE)   5  not used (2)
struct SMinMaxValues : WireRecord<7> {
    static constexpr std::size_t Lowest = 1;
    static constexpr std::size_t Highest = 3;
};

// Reply of 0xA0, request of 0xA2.
//   0  reply: not used; request: always 1   1  goal value (u16, channel)
struct SGoalValue : WireRecord<3> {
    static constexpr std::uint8_t RequestMarker = 1;
    static constexpr std::size_t Value = 1;
};

static_assert(sizeof(SSerialNumber) == 4);
static_assert(sizeof(SMeasuredAndGoalValue) == 5);
static_assert(sizeof(SRegulationConstants) == 4);
static_assert(sizeof(SRegulationType) == 1);
static_assert(sizeof(SAllowedDeviation) == 5);
static_assert(sizeof(SServiceSettings_Values) == 5);
static_assert(sizeof(SSignMeze_Values) == 5);
static_assert(sizeof(SLimits) == 4);
static_assert(sizeof(SMinMaxValues) == 7);
static_assert(sizeof(SGoalValue) == 3);

// ---- layouts: one per record, both directions where they agree ----

inline void RegulationConstantsLayout(FieldCodec& c, RegulationConstants& r) {
    c.u8(0, r.bTimeConst);
    c.u8(1, r.bPropConst);
    c.u8(2, r.bDerivConst);
    c.u8(3, r.bIntConst);
}

inline void RegulationTypeLayout(FieldCodec& c, RegulationConstants& r) {
    c.u8(0, r.bRegulationType);
}

inline void AllowedDeviationLayout(FieldCodec& c, RegulationConstants& r) {
    FieldCodec le = LE(c);
    c.u8(0, r.bSymetricDeviation);
    le.u16(1, r.wAllowedDeviationP);
    le.u16(3, r.wAllowedDeviationN);
}

// Byte 1 differs: read, it splits into cell and input type; written, it is
// the cell type alone, and byte 0 is the request marker.
inline void ServiceSettingsLayout(FieldCodec& c, ServiceSettings_Values& s) {
    FieldCodec le = LE(c);
    if (c.reading()) {
        const std::uint8_t service = c.get_u8(1);
        s.bCellType = static_cast<std::uint8_t>(service & 0x0F);
        s.bInputType = static_cast<std::uint8_t>(service & 0xF0);
    } else {
        c.put_u8(0, SServiceSettings_Values::RequestMarker);
        c.put_u8(1, s.bCellType);
    }
    c.u8(2, s.bControlType);
    le.i16(3, s.bShift);
}

inline void SignMezeLayout(FieldCodec& c, ServiceSettings_Values& s) {
    c.i16(1, s.wSignLowLimit);
    c.i16(3, s.wSignHighLimit);
}

inline void LimitsLayout(FieldCodec& c, ServiceSettings_Values& s) {
    c.i16(0, s.wHighLimit);
    c.i16(2, s.wLowLimit);
}

} // namespace Corvane::Controlers::P9::Wire
