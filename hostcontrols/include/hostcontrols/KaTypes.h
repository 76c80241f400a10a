/*
 * Defines three closed integer ranges, over unsigned 8-bit, signed 16-bit and unsigned 16-bit
 * values, each with a membership test that includes both ends. Nothing checks the order of the
 * bounds: a range with Min above Max is kept as given and contains no value. A default range is
 * 0..0, so it is not empty but contains exactly 0.
 */
#pragma once

#include <cstdint>

namespace Corvane::KaTypes {

// Editing ranges that records publish for the host. The drivers only build
// them; the host reads them back. Plain values, copied by assignment.

struct MinMaxBYTE {
    std::uint8_t Min = 0;
    std::uint8_t Max = 0;

    constexpr MinMaxBYTE() noexcept = default;
    constexpr MinMaxBYTE(std::uint8_t min, std::uint8_t max) noexcept : Min(min), Max(max) {}

    constexpr bool Contains(std::uint8_t value) const noexcept { return Min <= value && value <= Max; }
    friend constexpr bool operator==(const MinMaxBYTE&, const MinMaxBYTE&) noexcept = default;
};

struct MinMaxSHORT {
    std::int16_t Min = 0;
    std::int16_t Max = 0;

    constexpr MinMaxSHORT() noexcept = default;
    constexpr MinMaxSHORT(std::int16_t min, std::int16_t max) noexcept : Min(min), Max(max) {}

    // Neither setter looks at the other bound, so moving a range takes two steps and may pass
    // through an empty one: -5..5 on its way to 10..20 is 10..5 after set_Min.
    constexpr void set_Min(std::int16_t value) noexcept { Min = value; }
    constexpr void set_Max(std::int16_t value) noexcept { Max = value; }

    constexpr bool Contains(std::int16_t value) const noexcept { return Min <= value && value <= Max; }
    friend constexpr bool operator==(const MinMaxSHORT&, const MinMaxSHORT&) noexcept = default;
};

struct MinMaxWORD {
    std::uint16_t Min = 0;
    std::uint16_t Max = 0;

    constexpr MinMaxWORD() noexcept = default;
    constexpr MinMaxWORD(std::uint16_t min, std::uint16_t max) noexcept : Min(min), Max(max) {}

    constexpr bool Contains(std::uint16_t value) const noexcept { return Min <= value && value <= Max; }
    friend constexpr bool operator==(const MinMaxWORD&, const MinMaxWORD&) noexcept = default;
};

} // namespace Corvane::KaTypes
