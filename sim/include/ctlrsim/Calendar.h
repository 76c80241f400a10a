#pragma once

// The controllers' calendar: time values are 32-bit seconds since
// 2000-01-01 00:00:00 local time, and every year divisible by 4 is a leap year.

#include <cstdint>
#include <optional>

namespace ctlrsim {

struct DeviceDate {
    std::uint8_t second = 0;
    std::uint8_t minute = 0;
    std::uint8_t hour = 0;
    std::uint8_t day = 1;
    std::uint8_t month = 1;
    std::uint16_t year = 2000;
};

// Seconds of a date, or nothing when a field is out of range or the value does
// not fit in 32 bits.
std::optional<std::uint32_t> DeviceSeconds(const DeviceDate& date) noexcept;
DeviceDate DeviceDateOf(std::uint32_t seconds) noexcept;
// The host's local time now as a device time value (0 before 2000).
std::uint32_t DeviceSecondsNow() noexcept;

} // namespace ctlrsim
