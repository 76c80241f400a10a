#include "portlink/Frames.h"

#include <algorithm>
#include <cstring>

#include "portlink/Exceptions.h"

namespace Telvik::IO::CommunicationInterfaces {

namespace {
// Order does not matter to XOR, and a count of 0 returns the seed unchanged.
std::uint8_t xorAll(const std::uint8_t* bytes, std::size_t count, std::uint8_t seed) noexcept {
    std::uint8_t sum = seed;
    for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum ^ bytes[i]);
    return sum;
}
} // namespace

// ---- main frame ----

[[gnu::hot]] SCommunicationProtocol::SCommunicationProtocol(std::uint8_t command, const void* payload, std::uint32_t length,
                                               std::uint8_t source, std::uint8_t destination) {
    // Compare before adding, so that no length can wrap past the limit.
    if (length > MaxPayload) throw CExceptionCommunication_MessageIsToLong();
    const auto n = static_cast<std::uint8_t>(length + MinFrameLength);
    bytes_[0] = StartByte;
    bytes_[1] = n;
    bytes_[2] = destination;
    bytes_[3] = source;
    bytes_[4] = command;
    if (length > 0 && payload != nullptr) std::memcpy(&bytes_[5], payload, length);
    bytes_[n - 1u] = 0;
    bytes_[n - 1u] = CalculateChkSUM();
}

std::uint32_t SCommunicationProtocol::CalculateMsgLength(std::uint32_t payloadLength) noexcept {
    return payloadLength + MinFrameLength;
}

[[gnu::hot]] std::uint8_t SCommunicationProtocol::CalculateChkSUM() const noexcept {
    const std::size_t n = std::min<std::size_t>(bytes_[1], BufferSize);
    return xorAll(bytes_.data(), n, ChecksumSeed);
}

[[gnu::hot]] std::uint32_t SCommunicationProtocol::GetLength() const noexcept {
    const std::uint32_t n = bytes_[1];
    return n < MinFrameLength ? 0 : std::min(n, MaxFrameLength) - MinFrameLength;
}

// A reply must repeat the request's command and be addressed to this side or to 0xFF.
bool SCommunicationProtocol::IsValid(std::uint8_t command, std::uint8_t ownAddress) const noexcept {
    const std::uint32_t n = bytes_[1];
    if (n < MinFrameLength || n > MaxFrameLength) return false;
    if (CalculateChkSUM() != 0) return false;
    if (bytes_[4] != command) return false;
    return bytes_[2] == ownAddress || bytes_[2] == 0xFF;
}

[[gnu::hot]] std::span<const std::uint8_t> SCommunicationProtocol::frame() const noexcept {
    return {bytes_.data(), std::min<std::size_t>(bytes_[1], MaxFrameLength)};
}

std::span<const std::uint8_t> SCommunicationProtocol::payload() const noexcept {
    return {bytes_.data() + 5, GetLength()};
}

// ---- P9 frame ----

[[gnu::hot]] SCommunicationProtocol_P9::SCommunicationProtocol_P9(std::uint8_t command, const void* payload,
                                                     std::uint32_t length, std::uint8_t source,
                                                     std::uint8_t destination) {
    // The 4-bit length in the header cannot describe more than 10 payload bytes.
    if (length > MaxPayload) throw CExceptionCommunication_MessageIsToLong();
    const std::uint32_t n = CalculateMsgLength(length);
    bytes_[0] = static_cast<std::uint8_t>(n + 31); // 0x25 + payload length
    bytes_[1] = destination;
    bytes_[2] = static_cast<std::uint8_t>(source | 0xF0);
    bytes_[3] = command;
    if (length > 0 && payload != nullptr) std::memcpy(&bytes_[4], payload, length);
    bytes_[length + 4] = 0;
    bytes_[length + 4] = CalculateChkSUM();
}

// This is one more than the bytes in the frame, and the constructor's 31 relies on that. For 3
// payload bytes it gives 9, so the header is 9 + 31 = 40 = 0x28; its low four bits say 8, and the
// checksum is indeed the eighth byte, at index 7.
std::uint32_t SCommunicationProtocol_P9::CalculateMsgLength(std::uint32_t payloadLength) noexcept {
    return payloadLength + 6;
}

[[gnu::hot]] std::uint8_t SCommunicationProtocol_P9::CalculateChkSUM() const noexcept {
    return xorAll(bytes_.data(), GetNormalLength(), 0);
}

[[gnu::hot]] std::uint32_t SCommunicationProtocol_P9::GetLength() const noexcept {
    const std::uint32_t l = GetNormalLength();
    return l < MinFrameLength ? 0 : l - MinFrameLength;
}

bool SCommunicationProtocol_P9::IsValid(std::uint8_t command, std::uint8_t ownAddress) const noexcept {
    // Must come before the checksum: with a length of 0 nothing is summed, and the seed 0 would
    // pass as a correct frame.
    if (GetNormalLength() < MinFrameLength) return false;
    if (CalculateChkSUM() != 0) return false;
    // command + 1 without wrapping: a reply to 0xFF can never match.
    if (static_cast<std::uint32_t>(bytes_[3]) != static_cast<std::uint32_t>(command) + 1u) return false;
    return bytes_[1] == ownAddress || bytes_[1] == BroadcastAddress;
}

[[gnu::hot]] std::span<const std::uint8_t> SCommunicationProtocol_P9::frame() const noexcept {
    return {bytes_.data(), GetNormalLength()};
}

// The payload starts at index 4, one earlier than in the main frame, because kind and length share
// the first byte.
std::span<const std::uint8_t> SCommunicationProtocol_P9::payload() const noexcept {
    return {bytes_.data() + 4, GetLength()};
}

} // namespace Telvik::IO::CommunicationInterfaces
