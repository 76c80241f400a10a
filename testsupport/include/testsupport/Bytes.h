#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

enum class Order { Little, Big };

// For test frameworks that print parameters (GoogleTest finds it by lookup).
inline void PrintTo(Order order, std::ostream* os) {
    *os << (order == Order::Little ? "least significant byte first" : "most significant byte first");
}

// Builds a payload field by field, as a device would put it on the line. It
// deliberately shares no code with the drivers' records, so that a layout
// mistake in a driver is not mirrored here.
//
//   Bytes(Order::Big).u8(1).u16(0x0102).u32(7).text("K40", 8).zeros(7)
class Bytes {
public:
    explicit Bytes(Order order = Order::Little) : order_(order) {}

    Bytes& order(Order order) {
        order_ = order;
        return *this;
    }
    Bytes& u8(std::uint8_t v);
    Bytes& i8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
    Bytes& u16(std::uint16_t v);
    Bytes& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Bytes& u32(std::uint32_t v);
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& f32(float v);
    // The string's bytes as they stand (one byte per device character),
    // truncated or zero-padded to width.
    Bytes& text(std::string_view bytes, std::size_t width);
    Bytes& zeros(std::size_t n);
    Bytes& raw(std::initializer_list<std::uint8_t> bytes);
    Bytes& raw(std::span<const std::uint8_t> bytes);

    std::size_t size() const noexcept { return bytes_.size(); }
    const std::vector<std::uint8_t>& vec() const noexcept { return bytes_; }
    operator std::vector<std::uint8_t>() const { return bytes_; }

private:
    Order order_;
    std::vector<std::uint8_t> bytes_;
};

// "05 80 FF"
std::string Hex(std::span<const std::uint8_t> bytes);

} // namespace TestSupport
