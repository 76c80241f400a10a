#pragma once

// The K12X's command codes, in numeric order. The common commands (0x00 to
// 0x12, 0x60, 0x61) belong to the base driver, those of the kind to
// driverbase/family/CommandCodes.h.

#include <cstdint>

#include "driverbase/family/CommandCodes.h"

namespace Corvane::Controlers::K12X::Command {

// The codes every model of the kind shares.
using namespace Family::Command;

inline constexpr std::uint8_t Test_ErrorStates_Get = 0x50;
inline constexpr std::uint8_t Test_ExecuteTest = 0x51;
inline constexpr std::uint8_t ProgramsGlobal_Settings_Get = 0x70;
inline constexpr std::uint8_t ProgramsGlobal_Settings_Set = 0x71;
inline constexpr std::uint8_t ProgramOne_Header_Get = 0x80;
inline constexpr std::uint8_t ProgramOne_Header_Set = 0x81;
inline constexpr std::uint8_t ProgramOne_Step_Get = 0x84;
inline constexpr std::uint8_t ProgramOne_Step_Set = 0x85;
inline constexpr std::uint8_t ProgramOne_Relay_Get = 0x86;
inline constexpr std::uint8_t ProgramOne_Relay_Set = 0x87;
inline constexpr std::uint8_t ProgramRecord_Directory_Header_Get = 0x90;
inline constexpr std::uint8_t ProgramRecord_DataBlock_Get = 0x92;
inline constexpr std::uint8_t ProgramRecord_Directory_Delete = 0x94;

} // namespace Corvane::Controlers::K12X::Command
