/*
 * Builds replies that can be checked from their own bytes: the device echoes the request's
 * sequence number and fills the rest from it, and the host side recomputes the same bytes to
 * recognise an answer.
 */
#include "SoakDevice.h"

#include <algorithm>

namespace soak {

namespace {
// Each step is reversible, so different inputs never give the same word.
std::uint32_t mix(std::uint32_t x) noexcept {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Needs at least four bytes; callers check the size first.
std::uint32_t le32(std::span<const std::uint8_t> b) noexcept {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
} // namespace

std::vector<std::uint8_t> Expected(std::uint32_t sequence, std::size_t size) {
    std::vector<std::uint8_t> p(size);
    for (std::size_t i = 0; i < size; ++i) {
        // With sequence 1, byte 5 is in word 1, so it is bits 8 to 15 of mix(65).
        const std::uint32_t word = i < 4 ? sequence : mix(sequence * 64u + static_cast<std::uint32_t>(i / 4));
        p[i] = static_cast<std::uint8_t>(word >> (8 * (i % 4)));
    }
    return p;
}

std::optional<std::uint32_t> Answers(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4) return std::nullopt;
    const std::uint32_t s = le32(payload);
    const auto expected = Expected(s, payload.size());
    // A four-byte payload always passes, as it holds only the sequence number.
    if (!std::equal(expected.begin(), expected.end(), payload.begin())) return std::nullopt;
    return s;
}

SoakDevice::SoakDevice(std::uint8_t address) : Device(address, ctlrsim::family::Base, ctlrsim::ByteOrder::Little, 7) {}

bool SoakDevice::Speaks(ctlrsim::FrameKind) const { return true; }

ctlrsim::Reply SoakDevice::Handle(const ctlrsim::Request& request) {
    if (request.IsBroadcast() || request.payload.size() != RequestSize) return std::nullopt;
    const bool p9 = request.kind == ctlrsim::FrameKind::P9;
    if (request.command != (p9 ? P9ReadCommand : ReadCommand)) return std::nullopt;
    return Expected(le32(request.payload), p9 ? P9ReplySize : ReplySize);
}

} // namespace soak
