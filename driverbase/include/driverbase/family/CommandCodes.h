#pragma once

// The command codes that every controller of the K12X kind numbers alike,
// in numeric order. A model's own table takes them in with a using-directive
// and adds the commands only it has.

#include <cstdint>

namespace Corvane::Controlers::Family::Command {

inline constexpr std::uint8_t ControlParam_Group_Settings_Get = 0x26;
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
inline constexpr std::uint8_t DeviceCommunication_Settings_Get = 0xA4;
inline constexpr std::uint8_t DeviceCommunication_Settings_Set = 0xA5;
inline constexpr std::uint8_t SerialCommunication_BaudRate = 0xA6; // count and entries
inline constexpr std::uint8_t Acquire_Settings_Get = 0xB0;
inline constexpr std::uint8_t Acquire_Settings_Set = 0xB1;
inline constexpr std::uint8_t Acquire_Settings_Unit = 0xB2; // count and entries
inline constexpr std::uint8_t Acquire_MeasuredRecord_Get = 0xB4;
inline constexpr std::uint8_t Acquire_MeasuredRecord_Clear = 0xB5;
inline constexpr std::uint8_t Acquire_MeasuredRecordIndexes_Get = 0xB6;
inline constexpr std::uint8_t ProducerSettings_Get = 0xE0;
inline constexpr std::uint8_t ProducerSettings_Set = 0xE1;
inline constexpr std::uint8_t AccessLevel_Login = 0xF0; // logout too
inline constexpr std::uint8_t AccessLevelOne_Password_Set = 0xF1;
inline constexpr std::uint8_t AccessLevel_LogsStates_Get = 0xF2;
inline constexpr std::uint8_t AccessLevelOne_Settings_Get = 0xF4;
inline constexpr std::uint8_t AccessLevelOne_Settings_Set = 0xF5;

} // namespace Corvane::Controlers::Family::Command
