#pragma once

// What the exchange engine knows of a frame format beyond the frame classes
// (portlink/Frames.h: building, checksum, lengths): how a frame starts and
// says its length, where its source, destination and command are, and which
// frames answer a request. A new format is a frame class and one more of
// these; the engine takes them as template arguments.

#include <cstddef>
#include <cstdint>

#include "portlink/Frames.h"

namespace Telvik::IO::CommunicationInterfaces {

// The parts in which the two frame formats differ.
struct MainFormat {
    using Frame = SCommunicationProtocol;
    static constexpr std::size_t kPayloadOffset = 5; // start, length, destination, source, command
    static bool IsStart(std::uint8_t b) { return b == SCommunicationProtocol::StartByte; }
    // Frame length from the first two bytes; 0 when the bytes start no frame.
    static std::uint32_t LengthAfterStart(std::uint8_t second) {
        return (second >= SCommunicationProtocol::MinFrameLength && second <= SCommunicationProtocol::MaxFrameLength)
                   ? second
                   : 0;
    }
    static constexpr bool kLengthInStartByte = false;
    static constexpr std::uint8_t kBroadcastDestination = 0xFF;
    static std::uint8_t Destination(const Frame& f) { return f.data()[2]; }
    static std::uint8_t Source(const Frame& f) { return f.data()[3]; }
    // The command a frame answers.
    static std::uint8_t Answered(const Frame& f) { return f.data()[4]; }
    static bool Answers(const Frame& f, std::uint8_t command) { return f.data()[4] == command; }
    // A reply to a broadcast request may come from any device; kNobody: from none.
    static bool IsFrom(const Frame& f, std::uint16_t address) {
        return address == 0xFF || Source(f) == address;
    }
};

struct P9Format {
    using Frame = SCommunicationProtocol_P9;
    static constexpr std::size_t kPayloadOffset = 4; // header, destination, source, command
    static bool IsStart(std::uint8_t b) { return (b & 0xF0) == SCommunicationProtocol_P9::ReplyKind; }
    static std::uint32_t LengthOfHeader(std::uint8_t header) {
        const std::uint32_t l = header & 0x0Fu;
        return l >= SCommunicationProtocol_P9::MinFrameLength ? l : 0;
    }
    static constexpr bool kLengthInStartByte = true;
    static constexpr std::uint8_t kBroadcastDestination = SCommunicationProtocol_P9::BroadcastAddress;
    static std::uint8_t Destination(const Frame& f) { return f.data()[1]; }
    // The device's address is the low nibble of the source byte.
    static std::uint8_t Source(const Frame& f) { return f.data()[2] & 0x0F; }
    static std::uint8_t Answered(const Frame& f) { return static_cast<std::uint8_t>(f.data()[3] - 1u); }
    static bool Answers(const Frame& f, std::uint8_t command) {
        return static_cast<std::uint32_t>(f.data()[3]) == std::uint32_t{command} + 1u;
    }
    static bool IsFrom(const Frame& f, std::uint16_t address) {
        return address == 0xFF || address == 0xF0 || (address < 0x100 && Source(f) == (address & 0x0F));
    }
};

// An address no device answers from: frames read so are only told apart.
constexpr std::uint16_t kNobody = 0x100;

template <class Frame> struct FormatOf;
template <> struct FormatOf<SCommunicationProtocol> { using type = MainFormat; };
template <> struct FormatOf<SCommunicationProtocol_P9> { using type = P9Format; };

} // namespace Telvik::IO::CommunicationInterfaces
