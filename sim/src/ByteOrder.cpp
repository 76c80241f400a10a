/*
 * Writes and reads numbers, text and raw bytes at fixed offsets in a payload, in the byte order
 * given to the Writer or Reader. Each access first passes through need(), which throws
 * std::out_of_range before a byte is touched, so a failed write leaves the payload as it was.
 * Writer methods return the writer itself, so the fields of a reply can be chained.
 */
#include "ctlrsim/ByteOrder.h"

#include <algorithm>

namespace ctlrsim {

void Writer::need(std::size_t offset, std::size_t width) const {
    // Subtracting after the first test avoids offset + width, which could wrap. With 4 bytes,
    // offset 3 and width 2, 2 > 1 throws.
    if (offset > bytes_.size() || width > bytes_.size() - offset)
        throw std::out_of_range("reply field beyond the payload");
}

Writer& Writer::u8(std::size_t offset, std::uint8_t value) {
    need(offset, 1);
    bytes_[offset] = value;
    return *this;
}

Writer& Writer::u16(std::size_t offset, std::uint16_t value) {
    need(offset, 2);
    const auto lo = static_cast<std::uint8_t>(value & 0xFF);
    const auto hi = static_cast<std::uint8_t>(value >> 8);
    bytes_[offset] = order_ == ByteOrder::Little ? lo : hi;
    bytes_[offset + 1] = order_ == ByteOrder::Little ? hi : lo;
    return *this;
}

Writer& Writer::u32(std::size_t offset, std::uint32_t value) {
    need(offset, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto b = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
        // Byte i counts from the least significant: 0x11223344 is stored as 44 33 22 11 in little
        // order, else as 11 22 33 44.
        bytes_[order_ == ByteOrder::Little ? offset + i : offset + 3 - i] = b;
    }
    return *this;
}

Writer& Writer::text(std::size_t offset, std::size_t width, std::string_view value) {
    need(offset, width);
    // Clearing the field first pads short text with zeros; text that fills the width has no
    // terminator.
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), width, std::uint8_t{0});
    const std::size_t n = std::min(width, value.size());
    for (std::size_t i = 0; i < n; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(value[i]);
    return *this;
}

Writer& Writer::bytes(std::size_t offset, std::span<const std::uint8_t> value) {
    need(offset, value.size());
    std::copy(value.begin(), value.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
}

void Reader::need(std::size_t offset, std::size_t width) const {
    if (offset > bytes_.size() || width > bytes_.size() - offset)
        throw std::out_of_range("request field beyond the payload");
}

std::uint8_t Reader::u8(std::size_t offset) const {
    need(offset, 1);
    return bytes_[offset];
}

std::uint16_t Reader::u16(std::size_t offset) const {
    need(offset, 2);
    const std::uint16_t a = bytes_[offset];
    const std::uint16_t b = bytes_[offset + 1];
    return static_cast<std::uint16_t>(order_ == ByteOrder::Little ? (a | (b << 8)) : (b | (a << 8)));
}

std::uint32_t Reader::u32(std::size_t offset) const {
    need(offset, 4);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t b = bytes_[order_ == ByteOrder::Little ? offset + i : offset + 3 - i];
        v |= b << (8 * i);
    }
    return v;
}

} // namespace ctlrsim
