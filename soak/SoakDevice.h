#pragma once

// The device of the fault soak. Every request carries a 32-bit sequence number
// and the reply's payload is a function of it, so that the host can tell the
// answer to its own request from an answer to any other one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ctlrsim/Device.h"

namespace soak {

inline constexpr std::size_t RequestSize = 4;
// Main format: command 0x40, a 32-byte reply.
inline constexpr std::uint8_t ReadCommand = 0x40;
inline constexpr std::size_t ReplySize = 32;
// P9 format: command 0x10, an 8-byte reply (the format carries at most 10).
inline constexpr std::uint8_t P9ReadCommand = 0x10;
inline constexpr std::size_t P9ReplySize = 8;

// What the device means to send for the request with this sequence number.
std::vector<std::uint8_t> Expected(std::uint32_t sequence, std::size_t size);
// The sequence number a payload answers, when it is a genuine reply payload.
std::optional<std::uint32_t> Answers(std::span<const std::uint8_t> payload);

class SoakDevice final : public ctlrsim::Device {
public:
    explicit SoakDevice(std::uint8_t address);
    bool Speaks(ctlrsim::FrameKind kind) const override;
    ctlrsim::Reply Handle(const ctlrsim::Request& request) override;
};

} // namespace soak
