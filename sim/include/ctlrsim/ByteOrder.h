#pragma once

// Multi-byte fields as a simulated controller lays them out: in its own byte
// order, which its version reply announces in byte 0.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace ctlrsim {

enum class ByteOrder : std::int32_t {
    Little = 0, // least significant byte first (version byte 0 = 0)
    Big = 1,    // most significant byte first (version byte 0 = 1)
};

constexpr ByteOrder Other(ByteOrder order) noexcept {
    return order == ByteOrder::Little ? ByteOrder::Big : ByteOrder::Little;
}

// Builds a reply payload of a fixed size, all zero until filled.
class Writer {
public:
    Writer(std::size_t size, ByteOrder order) : bytes_(size, 0), order_(order) {}

    Writer& u8(std::size_t offset, std::uint8_t value);
    Writer& u16(std::size_t offset, std::uint16_t value);
    Writer& i16(std::size_t offset, std::int16_t value) { return u16(offset, static_cast<std::uint16_t>(value)); }
    Writer& u32(std::size_t offset, std::uint32_t value);
    // Fixed-width 8-bit text, zero padded, no terminator when it fills the field.
    Writer& text(std::size_t offset, std::size_t width, std::string_view value);
    Writer& bytes(std::size_t offset, std::span<const std::uint8_t> value);

    ByteOrder order() const noexcept { return order_; }
    std::size_t size() const noexcept { return bytes_.size(); }
    const std::vector<std::uint8_t>& view() const noexcept { return bytes_; }
    // The payload; the writer is empty afterwards.
    std::vector<std::uint8_t> take() noexcept { return std::move(bytes_); }

private:
    void need(std::size_t offset, std::size_t width) const;
    std::vector<std::uint8_t> bytes_;
    ByteOrder order_;
};

// Reads the fields of a request payload. Reading past the end raises
// std::out_of_range; handlers check the length first where a short request is
// to be answered rather than ignored.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, ByteOrder order) noexcept : bytes_(bytes), order_(order) {}

    std::uint8_t u8(std::size_t offset) const;
    std::uint8_t operator[](std::size_t offset) const { return u8(offset); }
    std::uint16_t u16(std::size_t offset) const;
    std::int16_t i16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
    std::uint32_t u32(std::size_t offset) const;

    std::size_t size() const noexcept { return bytes_.size(); }
    ByteOrder order() const noexcept { return order_; }
    Reader in(ByteOrder order) const noexcept { return Reader(bytes_, order); }

private:
    void need(std::size_t offset, std::size_t width) const;
    std::span<const std::uint8_t> bytes_;
    ByteOrder order_;
};

} // namespace ctlrsim
