#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "portlink/Endian.h"
#include "portlink/Export.h"

namespace Telvik::IO::CommunicationInterfaces {

// A wire record: exactly N bytes, all zero until filled. Every model's records
// derive from it, so sizeof(record) is the payload length on the wire.
template <std::size_t N> struct WireRecord {
    static constexpr std::size_t Size = N;
    std::array<std::uint8_t, N> bytes{};

    std::span<std::uint8_t, N> span() noexcept { return bytes; }
    std::span<const std::uint8_t, N> span() const noexcept { return bytes; }
};

// Reads and writes the fields of a wire record at their offsets, multi-byte
// fields in the given byte order. One codec runs in one direction: a layout
// written once as a function over a codec serves both decoding (Read) and
// encoding (Write) of the same record.
class PORTLINK_API FieldCodec {
public:
    enum class Direction { Read, Write };
    using Order = Telvik::Convertions::Endians::EndianTarget;

    FieldCodec(std::span<std::uint8_t> bytes, Order order, Direction direction) noexcept
        : bytes_(bytes), order_(order), direction_(direction) {}

    template <std::size_t N>
    static FieldCodec Reader(const WireRecord<N>& record, Order order) noexcept {
        // A reader never writes: the const_cast only lets one class serve both directions.
        auto& bytes = const_cast<std::array<std::uint8_t, N>&>(record.bytes);
        return FieldCodec(std::span<std::uint8_t>(bytes), order, Direction::Read);
    }
    template <std::size_t N> static FieldCodec Writer(WireRecord<N>& record, Order order) noexcept {
        return FieldCodec(std::span<std::uint8_t>(record.bytes), order, Direction::Write);
    }

    bool reading() const noexcept { return direction_ == Direction::Read; }
    bool writing() const noexcept { return direction_ == Direction::Write; }
    Order order() const noexcept { return order_; }
    std::size_t size() const noexcept { return bytes_.size(); }
    // The same bytes seen in another (fixed) byte order.
    FieldCodec WithOrder(Order order) const noexcept { return FieldCodec(bytes_, order, direction_); }

    // Typed get and put, in the codec's byte order.
    std::uint8_t get_u8(std::size_t offset) const;
    std::int8_t get_i8(std::size_t offset) const;
    std::uint16_t get_u16(std::size_t offset) const;
    std::int16_t get_i16(std::size_t offset) const;
    std::uint32_t get_u32(std::size_t offset) const;
    std::int32_t get_i32(std::size_t offset) const;
    float get_f32(std::size_t offset) const;
    void put_u8(std::size_t offset, std::uint8_t value);
    void put_i8(std::size_t offset, std::int8_t value);
    void put_u16(std::size_t offset, std::uint16_t value);
    void put_i16(std::size_t offset, std::int16_t value);
    void put_u32(std::size_t offset, std::uint32_t value);
    void put_i32(std::size_t offset, std::int32_t value);
    void put_f32(std::size_t offset, float value);

    // Fixed-width device text (8-bit characters, zero padded, no terminator when
    // full) and raw byte arrays. Host text is UTF-8.
    std::string get_text(std::size_t offset, std::size_t width) const;
    void put_text(std::size_t offset, std::size_t width, const std::string& text);
    void get_bytes(std::size_t offset, std::span<std::uint8_t> out) const;
    void put_bytes(std::size_t offset, std::span<const std::uint8_t> in);

    // Both directions: read the field into the value, or write the value.
    void u8(std::size_t offset, std::uint8_t& v) { reading() ? void(v = get_u8(offset)) : put_u8(offset, v); }
    void i8(std::size_t offset, std::int8_t& v) { reading() ? void(v = get_i8(offset)) : put_i8(offset, v); }
    void u16(std::size_t offset, std::uint16_t& v) { reading() ? void(v = get_u16(offset)) : put_u16(offset, v); }
    void i16(std::size_t offset, std::int16_t& v) { reading() ? void(v = get_i16(offset)) : put_i16(offset, v); }
    void u32(std::size_t offset, std::uint32_t& v) { reading() ? void(v = get_u32(offset)) : put_u32(offset, v); }
    void i32(std::size_t offset, std::int32_t& v) { reading() ? void(v = get_i32(offset)) : put_i32(offset, v); }
    void f32(std::size_t offset, float& v) { reading() ? void(v = get_f32(offset)) : put_f32(offset, v); }
    void boolean(std::size_t offset, bool& v) {
        reading() ? void(v = get_u8(offset) != 0) : put_u8(offset, v ? 1 : 0);
    }
    void text(std::size_t offset, std::size_t width, std::string& v) {
        reading() ? void(v = get_text(offset, width)) : put_text(offset, width, v);
    }
    template <std::size_t N> void bytes(std::size_t offset, std::array<std::uint8_t, N>& v) {
        reading() ? get_bytes(offset, v) : put_bytes(offset, v);
    }
    // An enumeration (32-bit underlying type) carried in 1, 2 or 4 bytes.
    template <class E> void enum8(std::size_t offset, E& v) {
        static_assert(std::is_enum_v<E>);
        if (reading()) v = static_cast<E>(get_u8(offset));
        else put_u8(offset, static_cast<std::uint8_t>(v));
    }
    template <class E> void enum16(std::size_t offset, E& v) {
        static_assert(std::is_enum_v<E>);
        if (reading()) v = static_cast<E>(get_u16(offset));
        else put_u16(offset, static_cast<std::uint16_t>(v));
    }

private:
    void check(std::size_t offset, std::size_t width) const;

    std::span<std::uint8_t> bytes_;
    Order order_;
    Direction direction_;
};

} // namespace Telvik::IO::CommunicationInterfaces
