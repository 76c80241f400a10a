#pragma once

// The K12's command table beyond the common commands: every code the driver
// sends, named after the operation that sends it. The sensor table's count
// and entries share one code (the count asks for the index 0xFF).

#include <cstdint>

namespace Corvane::Controlers::K12::Command {

// Control
inline constexpr std::uint8_t ControlParam_Group_Settings_Get = 0x20;
inline constexpr std::uint8_t ControlParam_Group_Settings_Set = 0x21;
inline constexpr std::uint8_t ControlVariables_Get = 0x22;

// Inputs and outputs
inline constexpr std::uint8_t InputsAnalog_SensorParametersTable = 0x30;
inline constexpr std::uint8_t InputsAnalog_ChannelSettings_Get = 0x32;
inline constexpr std::uint8_t InputsAnalog_ChannelSettings_Set = 0x33;
inline constexpr std::uint8_t InputCalibration_Get = 0x34;
inline constexpr std::uint8_t OutputsBinary_ChannelSettings_Get = 0x40;
inline constexpr std::uint8_t OutputsBinary_ChannelSettings_Set = 0x41;

// Programs
inline constexpr std::uint8_t ProgramsGlobal_Settings_Get = 0x70;
inline constexpr std::uint8_t ProgramsGlobal_Settings_Set = 0x71;
inline constexpr std::uint8_t RunningProgram_StateValues_Get = 0x76;
inline constexpr std::uint8_t ProgramOne_Get = 0x88;
inline constexpr std::uint8_t ProgramOne_Set = 0x89;

} // namespace Corvane::Controlers::K12::Command
