/*
 * Converts numbers between the host's byte order and a chosen one. EndianTarget remembers an order
 * and passes it with each value to CurrentEndian, which returns the value unchanged for order 0
 * and reverses its bytes for any other. Reversing twice restores the value, so the same call
 * serves both reading and writing.
 */
#include "portlink/Endian.h"

#include <bit>
#include <limits>

namespace Telvik::Convertions::Endians {

// Order 0 means "leave as it is", which yields least significant byte first only on a host that
// stores numbers that way.
static_assert(std::endian::native == std::endian::little, "the host order is least significant byte first");
static_assert(std::numeric_limits<float>::is_iec559);

namespace {
// The shifts work on a promoted int, so the cast must drop the bits above 16: 0x1234 gives 0x12 |
// 0x123400 = 0x123412, cut to 0x3412.
constexpr std::uint16_t swap16(std::uint16_t v) noexcept { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
constexpr std::uint32_t swap32(std::uint32_t v) noexcept {
    // Each mask isolates one byte before it moves: 0x11223344 becomes 0x44332211.
    return ((v & 0x000000FFu) << 24) | ((v & 0x0000FF00u) << 8) | ((v & 0x00FF0000u) >> 8) | ((v & 0xFF000000u) >> 24);
}
} // namespace

EndianTypes CurrentEndian::get() noexcept { return activeEndian; }

// A single byte has no order; the overload lets callers treat bytes like the wider types.
std::uint8_t CurrentEndian::ChangeEndian(std::uint8_t value) noexcept { return value; }
std::int8_t CurrentEndian::ChangeEndian(std::int8_t value) noexcept { return value; }
std::uint16_t CurrentEndian::ChangeEndian(std::uint16_t value) noexcept { return swap16(value); }
std::int16_t CurrentEndian::ChangeEndian(std::int16_t value) noexcept {
    // Swapped as unsigned, because a right shift of a negative value would bring in copies of the
    // sign bit. For example, -2 is 0xFFFE, which becomes 0xFEFF, or -257.
    return std::bit_cast<std::int16_t>(swap16(std::bit_cast<std::uint16_t>(value)));
}
std::uint32_t CurrentEndian::ChangeEndian(std::uint32_t value) noexcept { return swap32(value); }
std::int32_t CurrentEndian::ChangeEndian(std::int32_t value) noexcept {
    return std::bit_cast<std::int32_t>(swap32(std::bit_cast<std::uint32_t>(value)));
}
// A swapped float is a bit pattern to store, not a number to calculate with: 1.0f, 0x3F800000,
// becomes 0x0000803F.
float CurrentEndian::ChangeEndian(float value) noexcept {
    return std::bit_cast<float>(swap32(std::bit_cast<std::uint32_t>(value)));
}

// Generates the overloads that take an order, one for each type listed below. A type added here
// also needs its plain ChangeEndian overload, or the inner call would not resolve as intended.
#define PORTLINK_TARGETED(T)                                                                                   \
    T CurrentEndian::ChangeEndian(T value, EndianTypes target) noexcept {                                      \
        return target == 0 ? value : ChangeEndian(value);                                                      \
    }
PORTLINK_TARGETED(std::uint8_t)
PORTLINK_TARGETED(std::int8_t)
PORTLINK_TARGETED(std::uint16_t)
PORTLINK_TARGETED(std::int16_t)
PORTLINK_TARGETED(std::uint32_t)
PORTLINK_TARGETED(std::int32_t)
PORTLINK_TARGETED(float)
#undef PORTLINK_TARGETED

EndianTarget::EndianTarget(EndianTypes order) noexcept : order_(order) {}
// Only the lowest bit counts, so 2 is stored as 0 and 3 as 1. The EndianTypes overload stores its
// argument unmasked.
EndianTarget::EndianTarget(std::int32_t order) noexcept : order_(static_cast<EndianTypes>(order & 1)) {}
EndianTypes EndianTarget::get() const noexcept { return order_; }
void EndianTarget::set(EndianTypes order) noexcept { order_ = order; }
void EndianTarget::set(std::int32_t order) noexcept { order_ = static_cast<EndianTypes>(order & 1); }

std::uint8_t EndianTarget::ChangeEndian(std::uint8_t v) const noexcept { return CurrentEndian::ChangeEndian(v, order_); }
std::int8_t EndianTarget::ChangeEndian(std::int8_t v) const noexcept { return CurrentEndian::ChangeEndian(v, order_); }
std::uint16_t EndianTarget::ChangeEndian(std::uint16_t v) const noexcept { return CurrentEndian::ChangeEndian(v, order_); }
std::int16_t EndianTarget::ChangeEndian(std::int16_t v) const noexcept { return CurrentEndian::ChangeEndian(v, order_); }
std::uint32_t EndianTarget::ChangeEndian(std::uint32_t v) const noexcept { return CurrentEndian::ChangeEndian(v, order_); }
std::int32_t EndianTarget::ChangeEndian(std::int32_t v) const noexcept { return CurrentEndian::ChangeEndian(v, order_); }
float EndianTarget::ChangeEndian(float v) const noexcept { return CurrentEndian::ChangeEndian(v, order_); }

} // namespace Telvik::Convertions::Endians
