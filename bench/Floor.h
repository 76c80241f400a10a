#pragma once

// The least a master can do for one exchange on a paced line: look for bytes
// left on the line (without which it may take a late answer for the reply),
// write the request, sleep once to the moment the reply's last byte is due,
// read it. Every figure of the engine is set against it, measured in the
// same run. Also: running two or more masters in alternating blocks, so that
// a change of load hits them alike, and the median of the block ratios; and
// keeping the masters and their simulated devices on one CPU, so that where
// the scheduler puts the devices' threads does not count for one master and
// not for the other.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// How long after its last byte is due a reply from the simulator is surely
// all there to read: its own latency. The floor sleeps this much longer.
inline constexpr std::chrono::microseconds FloorLate{100};

class FloorMaster {
public:
    FloorMaster(const std::string& path, std::uint32_t baud);
    ~FloorMaster();
    FloorMaster(const FloorMaster&) = delete;
    FloorMaster& operator=(const FloorMaster&) = delete;

    // Writes `request`, sleeps `untilEnd` from the write, reads `replyBytes`
    // (waiting at most a second for any not there yet). True when all came.
    bool Exchange(const std::uint8_t* request, std::size_t requestBytes, std::uint8_t* reply,
                  std::size_t replyBytes, std::chrono::nanoseconds untilEnd);

private:
    void minimum(std::size_t bytes);
    int fd_ = -1;
    std::size_t minimum_ = 0;
};

// While it lives, the calling thread, and every thread it starts, runs on the
// CPU it runs on now; the earlier mask is put back after.
class OneCpu {
public:
    OneCpu();
    ~OneCpu();
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

struct Side {
    std::vector<double> wall;
    double cpuPer = 0, wakesPer = 0;
    int failures = 0;
    std::vector<double> blockCpu; // CPU per exchange of each block
};

// Runs the masters in turn, `blocks` blocks of `perBlock` exchanges each.
std::vector<Side> Interleaved(const std::vector<std::function<bool(int)>>& masters, int blocks, int perBlock);
// Median over the blocks of a's CPU / b's CPU.
double MedianBlockRatio(const Side& a, const Side& b);

} // namespace bench
