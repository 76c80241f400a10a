#pragma once

// What a bad line does to replies, each a switch that can change while the
// line serves. Chance-based faults draw from the line's seeded generator, so a
// run with the same seed and the same requests goes the same way.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ctlrsim {

// When a fault hits: with a chance per reply, and/or on every Nth reply of
// the line (1 = every reply). Both zero: never.
struct FaultRule {
    double share = 0.0;
    std::uint32_t everyNth = 0;

    bool Enabled() const noexcept { return share > 0.0 || everyNth > 0; }
    static FaultRule Never() noexcept { return {}; }
    static FaultRule Always() noexcept { return {0.0, 1}; }
    static FaultRule Share(double share) noexcept { return {share, 0}; }
    static FaultRule Every(std::uint32_t n) noexcept { return {0.0, n}; }
    // "0.1", "10%" (a share) or "every:5" (every fifth reply); "0" is never.
    // Raises std::invalid_argument for anything else.
    static FaultRule Parse(const std::string& text);
};

// One bit per fault, for the record of what the line did to a reply.
enum class Fault : std::uint32_t {
    None = 0,
    Noise = 1u << 0,            // junk bytes (never a start byte) before the frame
    CorruptChecksum = 1u << 1,  // one bit of the checksum flipped
    Drop = 1u << 2,             // no reply at all
    WrongCommand = 1u << 3,     // the reply carries another command code
    WrongDestination = 1u << 4, // the reply is addressed to another master
    Truncate = 1u << 5,         // the frame stops short (its length byte unchanged)
    TooLong = 1u << 6,          // a valid frame with extra payload bytes
    Late = 1u << 7,             // the reply starts `lateBy` later than it should
    HangUp = 1u << 8,           // the line goes away instead of answering
    StartNoise = 1u << 9,       // junk bytes holding start bytes before the frame
    Refused = 1u << 10,         // a write answered with a refusal and not carried out
};
using FaultSet = std::uint32_t;
constexpr FaultSet operator|(FaultSet set, Fault f) noexcept { return set | static_cast<std::uint32_t>(f); }
constexpr bool Has(FaultSet set, Fault f) noexcept { return (set & static_cast<std::uint32_t>(f)) != 0; }

// A write the device refuses: requests with this command code are answered
// with the one status byte instead of being carried out.
struct Refusal {
    std::uint8_t command = 0;
    FaultRule rule;
    std::uint8_t status = 0xFE; // write access denied
    // "CMD:RATE[:STATUS]", e.g. "0x81:every:1" or "0x85:0.5:0xFA". Raises
    // std::invalid_argument for anything else.
    static Refusal Parse(const std::string& text);
};

struct Faults {
    // Pace the line: a request counts as arrived only after its wire time, and
    // reply bytes leave one by one at the line's speed (11 bits per byte).
    bool pace = false;
    // Added before every reply.
    std::chrono::milliseconds replyDelay{0};

    FaultRule noise;
    std::size_t noiseBytesMax = 8; // 1..max junk bytes
    FaultRule corruptChecksum;
    FaultRule drop;
    FaultRule wrongCommand;
    FaultRule wrongDestination;
    FaultRule truncate;
    FaultRule tooLong;
    std::size_t tooLongExtra = 16; // payload bytes added (within the format's limit)
    // Like noise, but the junk holds start bytes of either format, so that the
    // host's hunt takes a false start before the real frame.
    FaultRule startNoise;
    FaultRule late;
    std::chrono::milliseconds lateBy{350};
    // When set, a late reply is late by a time drawn from lateBy to this.
    std::optional<std::chrono::milliseconds> lateByMax;
    FaultRule hangUp;
    // After a hang-up fault the line comes back (a new pseudo-terminal; the
    // link follows it) after this long; unset: it stays away until Reconnect.
    std::optional<std::chrono::milliseconds> reconnectAfter;
    std::vector<Refusal> refusals;
};

} // namespace ctlrsim
