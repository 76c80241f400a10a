#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "portlink/Export.h"

namespace Telvik::IO::CommunicationInterfaces {

// Main frame: 0x02, length N, destination, source, command, payload, checksum.
// N = payload + 6, at most 247 (payload 241).
class PORTLINK_API SCommunicationProtocol {
public:
    static constexpr std::size_t BufferSize = 248;
    static constexpr std::uint8_t StartByte = 0x02;
    static constexpr std::uint32_t MinFrameLength = 6;
    static constexpr std::uint32_t MaxFrameLength = 247;
    static constexpr std::uint32_t MaxPayload = MaxFrameLength - MinFrameLength; // 241
    static constexpr std::uint8_t ChecksumSeed = 0xA5;

    // An empty frame: every byte zero, length 0.
    SCommunicationProtocol() noexcept = default;
    // Builds a request; raises CExceptionCommunication_MessageIsToLong when the
    // payload exceeds 241 bytes (nothing is written then).
    SCommunicationProtocol(std::uint8_t command, const void* payload, std::uint32_t length,
                           std::uint8_t source, std::uint8_t destination);

    static std::uint32_t CalculateMsgLength(std::uint32_t payloadLength) noexcept;
    // 0xA5 XOR bytes 0..N-1, N clamped to the buffer.
    std::uint8_t CalculateChkSUM() const noexcept;
    // Payload length; 0 for a frame shorter than the minimum.
    std::uint32_t GetLength() const noexcept;
    std::uint8_t GetNormalLength() const noexcept { return bytes_[1]; }
    bool IsValid(std::uint8_t command, std::uint8_t ownAddress) const noexcept;

    std::uint8_t* data() noexcept { return bytes_.data(); }
    const std::uint8_t* data() const noexcept { return bytes_.data(); }
    std::span<const std::uint8_t> frame() const noexcept;   // the first N bytes
    std::span<const std::uint8_t> payload() const noexcept; // bytes 5..N-2

private:
    std::array<std::uint8_t, BufferSize> bytes_{};
};

// P9 frame: header (kind << 4 | length L), destination, 0xF0 | source, command,
// payload, checksum. L = payload + 5, at most 15 (payload 10).
class PORTLINK_API SCommunicationProtocol_P9 {
public:
    static constexpr std::size_t BufferSize = 247;
    static constexpr std::uint8_t RequestKind = 0x20;
    static constexpr std::uint8_t ReplyKind = 0x40;
    static constexpr std::uint32_t MinFrameLength = 5;
    static constexpr std::uint32_t MaxFrameLength = 15;
    static constexpr std::uint32_t MaxPayload = MaxFrameLength - MinFrameLength; // 10
    static constexpr std::uint8_t BroadcastAddress = 0xF0;

    SCommunicationProtocol_P9() noexcept = default;
    // Raises CExceptionCommunication_MessageIsToLong when the payload exceeds
    // 10 bytes: the 4-bit length cannot describe a longer frame.
    SCommunicationProtocol_P9(std::uint8_t command, const void* payload, std::uint32_t length,
                              std::uint8_t source, std::uint8_t destination);

    // As specified: payload + 6 (the header arithmetic adds 31 to it).
    static std::uint32_t CalculateMsgLength(std::uint32_t payloadLength) noexcept;
    std::uint8_t CalculateChkSUM() const noexcept;
    std::uint32_t GetLength() const noexcept;
    std::uint8_t GetNormalLength() const noexcept { return static_cast<std::uint8_t>(bytes_[0] & 0x0F); }
    bool IsValid(std::uint8_t command, std::uint8_t ownAddress) const noexcept;

    std::uint8_t* data() noexcept { return bytes_.data(); }
    const std::uint8_t* data() const noexcept { return bytes_.data(); }
    std::span<const std::uint8_t> frame() const noexcept;
    std::span<const std::uint8_t> payload() const noexcept;

private:
    std::array<std::uint8_t, BufferSize> bytes_{};
};

} // namespace Telvik::IO::CommunicationInterfaces
