#pragma once

// The time the simulated devices live in: the monotonic clock plus an offset
// that tests may push forward, so that a process can "run" ten minutes in no
// time. Line pacing always uses the real monotonic clock.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace ctlrsim {

class SimClock {
public:
    using clock = std::chrono::steady_clock;

    clock::time_point Now() const noexcept {
        return clock::now() + std::chrono::nanoseconds(offsetNs_.load(std::memory_order_relaxed));
    }
    // Moves device time forward (never back).
    void Advance(std::chrono::nanoseconds by) noexcept {
        if (by.count() > 0) offsetNs_.fetch_add(by.count(), std::memory_order_relaxed);
    }
    std::chrono::nanoseconds Offset() const noexcept {
        return std::chrono::nanoseconds(offsetNs_.load(std::memory_order_relaxed));
    }

private:
    std::atomic<std::int64_t> offsetNs_{0};
};

} // namespace ctlrsim
