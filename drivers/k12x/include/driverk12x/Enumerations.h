#pragma once

#include <cstdint>

// The K12X enumerations that more than one area uses. Each travels as one
// byte; a byte that is not a member stays representable.
namespace Corvane::Controlers::K12X {

// What a relay does while a program runs. The outputs' settings and function
// lists carry the device's byte as it comes; the program relays translate it
// (only none, segments, bands, watching, servo and cooler have a device code).
enum ERelayProgramFunctions : std::int32_t {
    none = 0,
    Rplus0 = 1,
    Rplus1 = 2,
    Rminus0 = 3,
    Rminus1 = 4,
    protect = 5,
    programStop = 6,
    segments = 7,
    bands = 8,
    servo = 9,
    watching = 10,
    cooler = 11,
};

// Where the K12X parts from the other models of its kind, for the records
// and the feature code they share (driverbase/family/).
struct Traits {
    // The analog input's highest calibration point (inclusive).
    static constexpr std::uint8_t CalibrationIndex_Max = 8;
    // The type of a relay's and the analog output's function byte.
    using ChannelFunction = ERelayProgramFunctions;
    // Whether the control group carries the error delay (at 14, the rising
    // value delay at 12) in the place of the falling value delay.
    static constexpr bool ControlErrorDelayOnWire = true;
    // Whether the level settings carry the two validity times.
    static constexpr bool LevelValidityOnWire = false;
};

} // namespace Corvane::Controlers::K12X
