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

} // namespace Corvane::Controlers::K12X
