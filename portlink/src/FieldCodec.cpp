/*
 * Reads and writes fields at given offsets in a byte record, converting numbers between host order
 * and the record's order. Accesses are checked against the record's size before a byte is touched.
 * Signed and float fields go through the unsigned accessor of the same width, which keeps bounds
 * and byte order in one place. Text and raw bytes bypass the order conversion.
 */
#include "portlink/FieldCodec.h"

#include <bit>
#include <string>

#include "portlink/StringConvertors.h"

namespace Telvik::IO::CommunicationInterfaces {

namespace {
// Copies instead of casting the pointer, because a field may start at an address not aligned for
// T.
template <class T> T load(const std::uint8_t* p) noexcept {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> void store(std::uint8_t* p, T v) noexcept { std::memcpy(p, &v, sizeof v); }
} // namespace

void FieldCodec::check(std::size_t offset, std::size_t width) const {
    // Subtracts rather than adds, because offset + width could wrap; the first test keeps the
    // subtraction from going below zero. In a 10-byte record, offset 8 with width 4 fails since
    // only 2 bytes remain, while offset 10 with width 0 passes.
    if (offset > bytes_.size() || width > bytes_.size() - offset)
        throw std::out_of_range("field at offset " + std::to_string(offset) + " width " + std::to_string(width) +
                                " lies outside a record of " + std::to_string(bytes_.size()) + " bytes");
}

std::uint8_t FieldCodec::get_u8(std::size_t offset) const {
    check(offset, 1);
    return bytes_[offset];
}
std::int8_t FieldCodec::get_i8(std::size_t offset) const { return std::bit_cast<std::int8_t>(get_u8(offset)); }
std::uint16_t FieldCodec::get_u16(std::size_t offset) const {
    check(offset, 2);
    // Bytes 0x12 0x34 load as 0x3412 on the little-endian host; order 0 keeps that, and a swapping
    // order gives 0x1234.
    return order_.ChangeEndian(load<std::uint16_t>(&bytes_[offset]));
}
// Keeps the bits and changes only how they are seen: 0xFFFF reads as -1.
std::int16_t FieldCodec::get_i16(std::size_t offset) const { return std::bit_cast<std::int16_t>(get_u16(offset)); }
std::uint32_t FieldCodec::get_u32(std::size_t offset) const {
    check(offset, 4);
    return order_.ChangeEndian(load<std::uint32_t>(&bytes_[offset]));
}
std::int32_t FieldCodec::get_i32(std::size_t offset) const { return std::bit_cast<std::int32_t>(get_u32(offset)); }
// Floats are brought to host order as integers and only then seen as floats.
float FieldCodec::get_f32(std::size_t offset) const { return std::bit_cast<float>(get_u32(offset)); }

void FieldCodec::put_u8(std::size_t offset, std::uint8_t value) {
    check(offset, 1);
    bytes_[offset] = value;
}
void FieldCodec::put_i8(std::size_t offset, std::int8_t value) { put_u8(offset, std::bit_cast<std::uint8_t>(value)); }
void FieldCodec::put_u16(std::size_t offset, std::uint16_t value) {
    check(offset, 2);
    store(&bytes_[offset], order_.ChangeEndian(value));
}
void FieldCodec::put_i16(std::size_t offset, std::int16_t value) {
    put_u16(offset, std::bit_cast<std::uint16_t>(value));
}
void FieldCodec::put_u32(std::size_t offset, std::uint32_t value) {
    check(offset, 4);
    store(&bytes_[offset], order_.ChangeEndian(value));
}
void FieldCodec::put_i32(std::size_t offset, std::int32_t value) {
    put_u32(offset, std::bit_cast<std::uint32_t>(value));
}
// Turned into an integer before the swap, so that the reordered bits are not held in a float,
// where a pattern that happens to be a NaN might be altered.
void FieldCodec::put_f32(std::size_t offset, float value) { put_u32(offset, std::bit_cast<std::uint32_t>(value)); }

std::string FieldCodec::get_text(std::size_t offset, std::size_t width) const {
    check(offset, width);
    return Telvik::Convertions::StringConvertors::ConvertTextToStringA(&bytes_[offset], width);
}
void FieldCodec::put_text(std::size_t offset, std::size_t width, const std::string& text) {
    check(offset, width);
    Telvik::Convertions::StringConvertors::ConvertStringToTextA(text, &bytes_[offset], width);
}
void FieldCodec::get_bytes(std::size_t offset, std::span<std::uint8_t> out) const {
    check(offset, out.size());
    // An empty span may pass the check at the very end of the record, where indexing would be out
    // of range.
    if (!out.empty()) std::memcpy(out.data(), &bytes_[offset], out.size());
}
// The span's size sets how much is written. It must not overlap the target field, as memcpy
// requires.
void FieldCodec::put_bytes(std::size_t offset, std::span<const std::uint8_t> in) {
    check(offset, in.size());
    if (!in.empty()) std::memcpy(&bytes_[offset], in.data(), in.size());
}

} // namespace Telvik::IO::CommunicationInterfaces
