#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace soak {

// Time the calling thread spent ready to run but kept off every core (the
// kernel's run-queue wait): what a loaded machine adds to a wall time beyond
// the port's own waits. Bounds are checked on the wall time less this, so
// that load alone cannot break them. 0 where the system does not say.
inline std::chrono::nanoseconds runQueueWait() {
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (f == nullptr) return {};
    unsigned long long onCpu = 0, waiting = 0;
    const int n = std::fscanf(f, "%llu %llu", &onCpu, &waiting);
    std::fclose(f);
    return std::chrono::nanoseconds(n == 2 ? static_cast<std::int64_t>(waiting) : 0);
}

} // namespace soak
