/*
 * Gives each request to the device its one-byte code. The driver's methods pass a code to the
 * exchange helpers together with a request record or an index, and the wire layouts then describe
 * the bytes. Where a setting has a getter and a setter, the getter has the even code and the
 * setter the next one, as in 0x26 and 0x27. A code marked for count and entries serves two
 * methods, and the index in the request tells them apart. The constants are inline, so several
 * source files can include them without duplicate definitions.
 */
#pragma once

// The K12X's command codes, in numeric order. The common commands (0x00 to
// 0x12, 0x60, 0x61) belong to the base driver.

#include <cstdint>

namespace Corvane::Controlers::K12X::Command {

inline constexpr std::uint8_t ControlParam_Group_Settings_Get = 0x26;
// This write carries the record's status in byte 0, where the other writes have 0.
inline constexpr std::uint8_t ControlParam_Group_Settings_Set = 0x27;
inline constexpr std::uint8_t InputsAnalog_SensorParametersTable = 0x30; // count and entries
inline constexpr std::uint8_t InputsAnalog_ChannelSettings_Get = 0x32;
inline constexpr std::uint8_t InputsAnalog_ChannelSettings_Set = 0x33;
inline constexpr std::uint8_t InputsAnalog_ChannelCalibration_Get = 0x34;
inline constexpr std::uint8_t InputsAnalog_ChannelCalibration_Set = 0x35;
inline constexpr std::uint8_t InputsBinary_ChannelSettings_Get = 0x38;
inline constexpr std::uint8_t InputsBinary_ChannelSettings_Set = 0x39;
inline constexpr std::uint8_t InputsBinary_ChannelFunction = 0x3A; // count and entries
inline constexpr std::uint8_t OutputsBinary_ChannelSettings_Get = 0x40;
inline constexpr std::uint8_t OutputsBinary_ChannelSettings_Set = 0x41;
inline constexpr std::uint8_t OutputsBinary_ChannelFunction = 0x42; // count and entries
inline constexpr std::uint8_t OutputsAnalog_ChannelSettings_Get = 0x48;
inline constexpr std::uint8_t OutputsAnalog_ChannelSettings_Set = 0x49;
inline constexpr std::uint8_t OutputsAnalog_ChannelFunction = 0x4A; // count and entries
inline constexpr std::uint8_t OutputsAnalog_ChannelCalibration_Get = 0x4C;
inline constexpr std::uint8_t OutputsAnalog_ChannelCalibration_Set = 0x4D;
inline constexpr std::uint8_t Test_ErrorStates_Get = 0x50;
// Sent as a bare action, with no index and no record.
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
// Fetches 16 values at a time. A recording whose header says 100 values takes 7 blocks, which hold
// 112.
inline constexpr std::uint8_t ProgramRecord_DataBlock_Get = 0x92;
inline constexpr std::uint8_t ProgramRecord_Directory_Delete = 0x94;
inline constexpr std::uint8_t DeviceCommunication_Settings_Get = 0xA4;
inline constexpr std::uint8_t DeviceCommunication_Settings_Set = 0xA5;
inline constexpr std::uint8_t SerialCommunication_BaudRate = 0xA6; // count and entries
inline constexpr std::uint8_t Acquire_Settings_Get = 0xB0;
inline constexpr std::uint8_t Acquire_Settings_Set = 0xB1;
// For the count request the device's regular answer has the status index_out_of_range.
inline constexpr std::uint8_t Acquire_Settings_Unit = 0xB2; // count and entries
inline constexpr std::uint8_t Acquire_MeasuredRecord_Get = 0xB4;
inline constexpr std::uint8_t Acquire_MeasuredRecord_Clear = 0xB5;
inline constexpr std::uint8_t Acquire_MeasuredRecordIndexes_Get = 0xB6;
inline constexpr std::uint8_t ProducerSettings_Get = 0xE0;
inline constexpr std::uint8_t ProducerSettings_Set = 0xE1;
// A logout is this code with level 0 and password 0.
inline constexpr std::uint8_t AccessLevel_Login = 0xF0; // logout too
inline constexpr std::uint8_t AccessLevelOne_Password_Set = 0xF1;
// Also sent while the driver is being constructed, to learn the active level.
inline constexpr std::uint8_t AccessLevel_LogsStates_Get = 0xF2;
inline constexpr std::uint8_t AccessLevelOne_Settings_Get = 0xF4;
inline constexpr std::uint8_t AccessLevelOne_Settings_Set = 0xF5;

} // namespace Corvane::Controlers::K12X::Command
