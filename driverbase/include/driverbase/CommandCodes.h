#pragma once

// The command codes every controller understands, named after the base's
// operations. Identification_Version_Get is also asked in the P9 frame.

#include <cstdint>

namespace Corvane::Controlers::Base::Command {

inline constexpr std::uint8_t Identification_Version_Get = 0x00;
inline constexpr std::uint8_t Identification_DeviceConfiguration_Get = 0x02;
inline constexpr std::uint8_t Identification_SerialNumber_Get = 0x04;
inline constexpr std::uint8_t Identification_Address_Get = 0x06;
inline constexpr std::uint8_t Identification_Address_Set = 0x07;
inline constexpr std::uint8_t Interoperability_ProcessState_Get = 0x10;
inline constexpr std::uint8_t Interoperability_ProcessState_Set = 0x11;
inline constexpr std::uint8_t Interoperability_ProcesValues_Get = 0x12;
inline constexpr std::uint8_t Info_DateTime_Get = 0x60;
inline constexpr std::uint8_t Info_DateTime_Set = 0x61;

} // namespace Corvane::Controlers::Base::Command
