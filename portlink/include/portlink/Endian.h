#pragma once

#include <cstdint>

#include "portlink/Export.h"

namespace Telvik::Convertions::Endians {

enum EndianTypes : std::int32_t { Little = 0, Big = 1 };

// Conversions between the host's order (least significant byte first) and a
// target order. A conversion is its own inverse. Floats are reversed as 32-bit
// integers, never held reversed in a floating-point register.
class PORTLINK_API CurrentEndian {
public:
    static constexpr EndianTypes activeEndian = Little;
    static EndianTypes get() noexcept;

    static std::uint8_t ChangeEndian(std::uint8_t value) noexcept;
    static std::int8_t ChangeEndian(std::int8_t value) noexcept;
    static std::uint16_t ChangeEndian(std::uint16_t value) noexcept;
    static std::int16_t ChangeEndian(std::int16_t value) noexcept;
    static std::uint32_t ChangeEndian(std::uint32_t value) noexcept;
    static std::int32_t ChangeEndian(std::int32_t value) noexcept;
    static float ChangeEndian(float value) noexcept;

    static std::uint8_t ChangeEndian(std::uint8_t value, EndianTypes target) noexcept;
    static std::int8_t ChangeEndian(std::int8_t value, EndianTypes target) noexcept;
    static std::uint16_t ChangeEndian(std::uint16_t value, EndianTypes target) noexcept;
    static std::int16_t ChangeEndian(std::int16_t value, EndianTypes target) noexcept;
    static std::uint32_t ChangeEndian(std::uint32_t value, EndianTypes target) noexcept;
    static std::int32_t ChangeEndian(std::int32_t value, EndianTypes target) noexcept;
    static float ChangeEndian(float value, EndianTypes target) noexcept;
};

// A converter bound to one target order (held by each channel). Any non-zero
// stored order reverses bytes.
class PORTLINK_API EndianTarget {
public:
    EndianTarget() noexcept = default;
    explicit EndianTarget(EndianTypes order) noexcept;
    explicit EndianTarget(std::int32_t order) noexcept; // keeps the lowest bit

    EndianTypes get() const noexcept;
    void set(EndianTypes order) noexcept;
    void set(std::int32_t order) noexcept; // keeps the lowest bit

    std::uint8_t ChangeEndian(std::uint8_t value) const noexcept;
    std::int8_t ChangeEndian(std::int8_t value) const noexcept;
    std::uint16_t ChangeEndian(std::uint16_t value) const noexcept;
    std::int16_t ChangeEndian(std::int16_t value) const noexcept;
    std::uint32_t ChangeEndian(std::uint32_t value) const noexcept;
    std::int32_t ChangeEndian(std::int32_t value) const noexcept;
    float ChangeEndian(float value) const noexcept;

private:
    EndianTypes order_ = Little;
};

} // namespace Telvik::Convertions::Endians
