/*
 * Builds byte sequences field by field for use as scripted requests and replies. Appending methods
 * return the builder, so calls chain; u16 and u32 pass through u8, and f32 through u32, which
 * leaves the choice of byte order to the two integer methods. Hex turns finished bytes into text
 * for messages.
 */
#include "testsupport/Bytes.h"

#include <bit>
#include <cstdio>

namespace TestSupport {

Bytes& Bytes::u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
}

// 0x0102 becomes 02 01 in little order and 01 02 otherwise.
Bytes& Bytes::u16(std::uint16_t v) {
    const auto lo = static_cast<std::uint8_t>(v & 0xFF);
    const auto hi = static_cast<std::uint8_t>(v >> 8);
    if (order_ == Order::Little) return u8(lo).u8(hi);
    return u8(hi).u8(lo);
}

Bytes& Bytes::u32(std::uint32_t v) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<std::uint8_t>(v >> (8 * i)); // least significant first
    if (order_ == Order::Little) return u8(b[0]).u8(b[1]).u8(b[2]).u8(b[3]);
    return u8(b[3]).u8(b[2]).u8(b[1]).u8(b[0]);
}

Bytes& Bytes::f32(float v) {
    return u32(std::bit_cast<std::uint32_t>(v));
}

// Appends exactly width bytes: longer text is cut, shorter text is filled with zeros.
Bytes& Bytes::text(std::string_view bytes, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        u8(i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : std::uint8_t{0});
    return *this;
}

Bytes& Bytes::zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, std::uint8_t{0});
    return *this;
}

Bytes& Bytes::raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes& Bytes::raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Two digits and the terminating zero fit.
    char two[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        if (i != 0) out += ' ';
        out += two;
    }
    return out;
}

} // namespace TestSupport
