/*
 * Names the one-byte codes that the driver's area sources hand to the exchange helpers, so that a
 * method and its code can be matched by name. Where an operation has both a _Get and a _Set code,
 * the write code is the read code plus one, as in 0x32 and 0x33. The values belong to the protocol
 * spoken with the device: changing one still compiles but sends another request. The compiler
 * accepts two constants with the same value as well, so a new code has to be compared with the
 * whole table by hand.
 */
#pragma once

// The K40's command table: every code the driver sends, named after the
// operation that sends it. A list read with its count shares one code (the
// count asks for the index 0xFF); login and logout share 0xF0.

#include <cstdint>

namespace Corvane::Controlers::K40::Command {

// Control parameters
inline constexpr std::uint8_t ControlParam_Settings_Get = 0x20;
inline constexpr std::uint8_t ControlParam_Settings_Set = 0x21;
inline constexpr std::uint8_t ControlParam_Variables_Get = 0x22;
// The group number goes along as an index; the read method turns down numbers past the last group
// before this code is sent.
inline constexpr std::uint8_t ControlParam_Group_Settings_Get = 0x26;
inline constexpr std::uint8_t ControlParam_Group_Settings_Set = 0x27;

// Inputs and outputs
inline constexpr std::uint8_t InputsAnalog_SensorParametersTable = 0x30;
inline constexpr std::uint8_t InputsAnalog_ChannelSettings_Get = 0x32;
inline constexpr std::uint8_t InputsAnalog_ChannelSettings_Set = 0x33;
// Takes two numbers in its request, channel and calibration point, where the channel settings read
// sends the channel alone.
inline constexpr std::uint8_t InputsAnalog_ChannelCalibration_Get = 0x34;
inline constexpr std::uint8_t InputsAnalog_ChannelCalibration_Set = 0x35;
// Count and entries travel under this one code, so an entry numbered 0xFF could not be told from
// the count request.
inline constexpr std::uint8_t InputsAnalog_ChannelFunction = 0x36;
inline constexpr std::uint8_t InputsBinary_ChannelSettings_Get = 0x38;
inline constexpr std::uint8_t InputsBinary_ChannelSettings_Set = 0x39;
inline constexpr std::uint8_t InputsBinary_ChannelFunction = 0x3A;
inline constexpr std::uint8_t OutputsBinary_ChannelSettings_Get = 0x40;
inline constexpr std::uint8_t OutputsBinary_ChannelSettings_Set = 0x41;
inline constexpr std::uint8_t OutputsBinary_ChannelFunction = 0x42;
inline constexpr std::uint8_t Outputs_ActualStates_Get = 0x47;
inline constexpr std::uint8_t OutputsAnalog_ChannelSettings_Get = 0x48;
inline constexpr std::uint8_t OutputsAnalog_ChannelSettings_Set = 0x49;
inline constexpr std::uint8_t OutputsAnalog_ChannelFunction = 0x4A;

// Device test
inline constexpr std::uint8_t Test_ErrorStates_Get = 0x50;
inline constexpr std::uint8_t Test_ExecuteTest = 0x51;

// Tracked values
inline constexpr std::uint8_t Info_TrackedValues_GlobalAll_Get = 0x62;
inline constexpr std::uint8_t Info_TrackedValues_Monitored_Get = 0x64;
// Sent with the record type as index and answered by a status byte, not by values.
inline constexpr std::uint8_t Info_TrackedValues_Clear = 0x65;

// Programs
inline constexpr std::uint8_t ProgramsGlobal_Settings_Get = 0x70;
inline constexpr std::uint8_t ProgramsGlobal_Settings_Set = 0x71;
inline constexpr std::uint8_t RunningProgram_StateValues_Get = 0x76;
inline constexpr std::uint8_t ProgramOne_Header_Get = 0x80;
inline constexpr std::uint8_t ProgramOne_Header_Set = 0x81;
inline constexpr std::uint8_t ProgramOne_Lock_Set = 0x83;
inline constexpr std::uint8_t ProgramOne_Step_Get = 0x84;
inline constexpr std::uint8_t ProgramOne_Step_Set = 0x85;
inline constexpr std::uint8_t ProgramOne_RelaysAll_Get = 0x86;
inline constexpr std::uint8_t ProgramOne_RelaysAll_Set = 0x87;

// Program recordings
inline constexpr std::uint8_t ProgramRecord_Directory_Header_Get = 0x90;
inline constexpr std::uint8_t ProgramRecord_Directory_Change = 0x91;
inline constexpr std::uint8_t ProgramRecord_DataBlock_Get = 0x92;

// Device settings
inline constexpr std::uint8_t DeviceGlobal_Settings_Get = 0xA0;
inline constexpr std::uint8_t DeviceGlobal_Settings_Set = 0xA1;
inline constexpr std::uint8_t DevicePrinter_Settings_Get = 0xA2;
inline constexpr std::uint8_t DevicePrinter_Settings_Set = 0xA3;
inline constexpr std::uint8_t DeviceCommunication_Settings_Get = 0xA4;
inline constexpr std::uint8_t DeviceCommunication_Settings_Set = 0xA5;
inline constexpr std::uint8_t SerialCommunication_BaudRate = 0xA6;

// Power-supply monitoring
inline constexpr std::uint8_t PowerMeasure_Settings_Get = 0xA8;
inline constexpr std::uint8_t PowerMeasure_Settings_Set = 0xA9;
inline constexpr std::uint8_t PowerMeasure_Runtime_Get = 0xAA;

// Producer settings
inline constexpr std::uint8_t ProducerSettings_Get = 0xE0;
inline constexpr std::uint8_t ProducerSettings_Set = 0xE1;

// Access levels
inline constexpr std::uint8_t AccessLevel_Login = 0xF0; // and AccessLevel_Logout
// Level and password travel together in this request, so it is sent under a trace secret, as the
// login is.
inline constexpr std::uint8_t AccessLevelOne_Password_Set = 0xF1;
// Also sent from the driver's constructor, so that the active level can be known before any login.
inline constexpr std::uint8_t AccessLevel_LogsStates_Get = 0xF2;
inline constexpr std::uint8_t AccessLevelOne_Settings_Get = 0xF4;
inline constexpr std::uint8_t AccessLevelOne_Settings_Set = 0xF5;

} // namespace Corvane::Controlers::K40::Command
