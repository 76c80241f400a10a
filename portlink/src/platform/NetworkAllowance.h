#pragma once

// The time a read of a network line adds for the server's way of delivering
// the line's bytes. A serial device server hands a reply over in pieces (one
// per buffer it fills, or after a pause on the line); the gap between two
// pieces of one reply is what a read must wait beyond the line's own pause
// between characters. The allowance follows the gaps seen, within bounds:
// up at once to cover a longer gap (a slow server must not fail twice), and
// down slowly, one eighth of the way, while replies come faster.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Telvik::IO::CommunicationInterfaces::platform {

class NetworkAllowance {
public:
    static constexpr double kLowestMs = 5, kHighestMs = 200;
    // Whole reads shorter than this say nothing of how the server splits.
    static constexpr std::size_t kShortestTelling = 16;

    // `fixed`: a value the user set, kept as it is.
    NetworkAllowance(std::uint32_t startMs, bool fixed) : ms_(startMs), fixed_(fixed) {}

    std::uint32_t Ms() const { return static_cast<std::uint32_t>(ms_ + 0.5); }

    // A read waited `gap` after the last byte of a piece, `bytesBefore` bytes
    // into it, before the next piece came. `pastInterval`: the gap was longer
    // than the line's own pause allows, so only the allowance covered it.
    void Gap(std::chrono::microseconds gap, std::size_t bytesBefore, bool pastInterval) {
        if (pastInterval) {
            const std::size_t at = std::max(bytesBefore, kShortestTelling);
            splitAt_ = split_ ? std::min(splitAt_, at) : at;
            split_ = true;
        }
        const double g = static_cast<double>(gap.count()) / 1000.0;
        follow(g + std::max(kLowestMs, g / 4));
    }

    // A read of `count` bytes got all of them without waiting for a piece.
    void Whole(std::size_t count) {
        if (count >= splitAt_) follow(kLowestMs);
    }

private:
    void follow(double needMs) {
        if (fixed_) return;
        needMs = std::clamp(needMs, kLowestMs, kHighestMs);
        ms_ = needMs >= ms_ ? needMs : ms_ + (needMs - ms_) / 8;
    }

    double ms_;
    bool fixed_;
    // The shortest read that a gap past the line's pause has split: shorter
    // whole reads do not show that the server has become faster.
    std::size_t splitAt_ = kShortestTelling;
    bool split_ = false;
};

} // namespace Telvik::IO::CommunicationInterfaces::platform
