#pragma once

// The P9 command table. Every command travels in a P9 frame; the reply
// carries the code plus one. Where a read has a matching write, the codes
// differ by 2.

#include <cstdint>

namespace Corvane::Controlers::P9 {

enum Command : std::uint8_t {
    cmdSerialNumber_Get = 0x06,
    cmdMeasuredValues_Get = 0x32,

    // equithermal regulation
    cmdEquitermData_Get = 0x70,
    cmdEquitermData_Set = 0x72,
    cmdEquitermTemp_Get = 0x74,
    cmdEquitermTemp_Set = 0x76,
    cmdEquitermOutsideTemp_Get = 0x78,

    cmdRegulationConstants_Get = 0x80,
    cmdRegulationConstants_Set = 0x82,
    cmdRegulationType_Get = 0x84,
    cmdRegulationType_Set = 0x86,
    cmdAllowedDeviation_Get = 0x88,
    cmdAllowedDeviation_Set = 0x8A,
    cmdMinMaxValues_Get = 0x90,
    cmdServiceSettings_Get = 0x94,
    cmdServiceSettings_Set = 0x96,
    cmdSignMeze_Get = 0x98,
    cmdSignMeze_Set = 0x9A,
    cmdLimits_Get = 0x9C,
    cmdLimits_Set = 0x9E,
    cmdGoalValue_Get = 0xA0,
    cmdGoalValue_Set = 0xA2,

    // equithermal regulation
    cmdEquitermDay_Get = 0xA4,
    cmdEquitermDay_Set = 0xA6,
    cmdEquitermRecord_Get = 0xA8,
    cmdEquitermRecord_Set = 0xAA,
    cmdEquitermDateTime_Get = 0xB0,
    cmdEquitermDateTime_Set = 0xB2,
};

} // namespace Corvane::Controlers::P9
