#pragma once

#include <cstdint>

// The P9GK enumerations that more than one area uses. Each travels as one
// byte; a byte that is not a member stays representable.
namespace Corvane::Controlers::P9GK {

// The control kind of a P9GK, the low three bits of its family derivation.
// 5 to 7 are not named and pass through as they come.
enum EFamilyDerivationsControl : std::int32_t {
    dfd_none = 0,
    dfd_one_value = 1,
    dfd_program = 2,
    dfd_calendar = 3,
    dfd_equiterm = 4,
};

// The serial line the device is fitted with.
enum ECommunicationMode : std::int32_t {
    mode_none = 0,
    mode_rs232 = 1,
    mode_rs485 = 2,
    mode_max_index = 3,
};

// The P9GK numbers no program relay functions.
enum ERelayProgramFunctions : std::int32_t {
    none = 0,
};

// Where the P9GK parts from the other models of its kind, for the records
// and the feature code they share (driverbase/family/).
struct Traits {
    // The analog input's highest calibration point (inclusive).
    static constexpr std::uint8_t CalibrationIndex_Max = 2;
    // The type of a relay's and the analog output's function byte.
    using ChannelFunction = std::uint8_t;
    // Whether the control group carries the error delay (at 14, the rising
    // value delay at 12) in the place of the falling value delay.
    static constexpr bool ControlErrorDelayOnWire = false;
    // Whether the level settings carry the two validity times.
    static constexpr bool LevelValidityOnWire = true;
};

} // namespace Corvane::Controlers::P9GK
