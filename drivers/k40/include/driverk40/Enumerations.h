#pragma once

#include <cstdint>

// The K40 enumerations that more than one area uses: the program kinds (device
// settings), the step phases (control variables, program-wide settings) and the
// relay functions (binary outputs). Each travels as one byte; a byte that is
// not a member stays representable.
namespace Corvane::Controlers::K40 {

enum EProgramValidity : std::int32_t {
    programValid = 0xAE,
    programCorrupted = 0x33,
    programFree = 0x3D,
};

enum EProgramTypes : std::int32_t {
    withTime = 0,
    withSlope = 1,
    maxIndex = 2,
};

enum EProgramStepEtap : std::int32_t {
    etap_fallUncontroled = 0,
    etap_fallControled = 1,
    etap_holdNeverEndings = 2,
    etap_holdControled = 3,
    etap_riseUncontroled = 4,
    etap_riseControled = 5,
    etap_MaxIndex = 6,
    etap_prgExitMaxIndex = 3, // number of phases allowed as a program's exit phase
};

// A bit set: 3 = print and record.
enum EProgramStepFlags : std::int32_t {
    flag_none = 0,
    flag_print = 1,
    flag_record = 2,
};

enum ERelayProgramFunctions : std::int32_t {
    none = 0,
    segments = 1,
    bands = 2,
    servo = 3,
    watching = 4,
    cooler = 5,
    programStop = 6,
};

} // namespace Corvane::Controlers::K40
