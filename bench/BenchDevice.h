#pragma once

// The device the benchmarks talk to on a simulated line: it answers a few
// commands with payloads of fixed sizes, so that every frame length on the
// line is known beforehand.

#include <cstddef>
#include <cstdint>

#include "ctlrsim/Device.h"

namespace bench {

// Main-format commands and the payload sizes of their replies.
inline constexpr std::uint8_t ShortReadCommand = 0x40; // reply frame 38 bytes
inline constexpr std::size_t ShortReadPayload = 32;
inline constexpr std::uint8_t LongReadCommand = 0x41; // reply frame 200 bytes
inline constexpr std::size_t LongReadPayload = 194;
// P9 command: reply frame of the format's full 15 bytes.
inline constexpr std::uint8_t P9Command = 0x10;
inline constexpr std::size_t P9ReplyPayload = 10;

class BenchDevice final : public ctlrsim::Device {
public:
    explicit BenchDevice(std::uint8_t address);
    bool Speaks(ctlrsim::FrameKind kind) const override;
    ctlrsim::Reply Handle(const ctlrsim::Request& request) override;
};

// Frame lengths on the wire.
constexpr std::size_t MainFrameLength(std::size_t payload) { return payload + 6; }
constexpr std::size_t P9FrameLength(std::size_t payload) { return payload + 5; }

} // namespace bench
