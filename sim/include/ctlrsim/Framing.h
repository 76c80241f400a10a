#pragma once

// The device side of the two frame formats: hunting requests in the byte
// stream of the line and building replies. Written apart from the host's
// frame code on purpose, so that a mistake on one side is not mirrored on the
// other.
//
// Main frame:  0x02, length N (6..247, all bytes), destination, source,
//              command, payload (N-6), checksum = 0xA5 ^ all other bytes.
// P9 frame:    header (0x20 request / 0x40 reply | length L, 5..15),
//              destination, 0xF0 | source, command (a reply: request + 1),
//              payload (L-5), checksum = 0 ^ all other bytes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ctlrsim {

// The frame formats a line understands. A further format (a Modbus RTU slave,
// say) gets a member here, a branch in FrameHunter and one in EncodeReply.
enum class FrameKind : std::int32_t {
    Main = 0,
    P9 = 1,
};

using SteadyClock = std::chrono::steady_clock;

namespace framing {
inline constexpr std::uint8_t MainStart = 0x02;
inline constexpr std::uint8_t MainChecksumSeed = 0xA5;
inline constexpr std::size_t MainMinLength = 6;
inline constexpr std::size_t MainMaxLength = 247;
inline constexpr std::size_t MainMaxPayload = MainMaxLength - MainMinLength;
inline constexpr std::uint8_t MainBroadcast = 0xFF;

inline constexpr std::uint8_t P9RequestKind = 0x20;
inline constexpr std::uint8_t P9ReplyKind = 0x40;
inline constexpr std::size_t P9MinLength = 5;
inline constexpr std::size_t P9MaxLength = 15;
inline constexpr std::size_t P9MaxPayload = P9MaxLength - P9MinLength;
inline constexpr std::uint8_t P9Broadcast = 0xF0;

std::uint8_t Xor(std::span<const std::uint8_t> bytes, std::uint8_t seed) noexcept;

// A main frame (request or reply; the layout is the same). The payload must
// not exceed MainMaxPayload (std::length_error).
std::vector<std::uint8_t> MainFrame(std::uint8_t destination, std::uint8_t source, std::uint8_t command,
                                    std::span<const std::uint8_t> payload);
// A P9 reply: header 0x40 | L, destination, 0xF0 | source, command as given
// (the caller passes the request's command + 1). Payload at most 10 bytes.
std::vector<std::uint8_t> P9Reply(std::uint8_t destination, std::uint8_t source, std::uint8_t command,
                                  std::span<const std::uint8_t> payload);
} // namespace framing

// One intact request as the device received it.
struct Request {
    FrameKind kind = FrameKind::Main;
    std::uint8_t destination = 0;
    std::uint8_t source = 0; // the master's address (P9: the low nibble of byte 2)
    std::uint8_t command = 0;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> frame;   // every byte of the frame
    SteadyClock::time_point firstByteAt{}; // when its first byte was read from the line

    // Main frames to 0xFF, P9 frames to 0xF0 or 0xFF.
    bool IsBroadcast() const noexcept;
};

// Hunts requests in the bytes of the line the way a controller does: waits for
// a start byte, takes the length, checks the checksum, and on anything wrong
// gives up that start byte and hunts on from the next one (so a frame hidden
// behind garbage is still found).
class FrameHunter {
public:
    void Feed(std::span<const std::uint8_t> bytes, SteadyClock::time_point at);
    // The next intact request in the buffer, if one is complete.
    std::optional<Request> Next();
    // A candidate frame has begun and waits for the rest of its bytes.
    bool Pending() const noexcept { return !buffer_.empty(); }
    SteadyClock::time_point LastByteAt() const noexcept { return lastByteAt_; }
    // The line went quiet in the middle of a frame: drop its start byte and hunt
    // on in what is left (call Next again).
    void Abandon();
    void Reset() noexcept;
    // Bytes skipped while hunting (garbage, broken frames).
    std::uint64_t Discarded() const noexcept { return discarded_; }
    std::size_t Buffered() const noexcept { return buffer_.size(); }

private:
    void dropFront(std::size_t n);
    std::vector<std::uint8_t> buffer_;
    std::vector<SteadyClock::time_point> at_;
    SteadyClock::time_point lastByteAt_{};
    std::uint64_t discarded_ = 0;
};

} // namespace ctlrsim
