/*
 * Runs a bare serial master and gathers the timings that other masters are set against. An
 * exchange drops stale input, writes the request, sleeps once until the reply is due and reads it,
 * turning to poll only when bytes are missing. Interleaved calls each master in turn and fills one
 * Side for each, whose block figures MedianBlockRatio pairs by index. OneCpu has to be built
 * before the threads it is meant to hold, since they inherit its mask.
 */
#include "Floor.h"

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <time.h>
#include <sys/resource.h>
#include <cstdio>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "Figures.h"

namespace bench {

namespace {

speed_t speedOf(std::uint32_t baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    default: throw std::invalid_argument("no such rate in the floor master");
    }
}

} // namespace

FloorMaster::FloorMaster(const std::string& path, std::uint32_t baud) {
    // O_NONBLOCK makes a read on an empty line return EAGAIN at once, by which Exchange tells a
    // late reply from a failure.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, speedOf(baud));
    cfsetospeed(&t, speedOf(baud));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
    tcflush(fd_, TCIOFLUSH);
}

FloorMaster::~FloorMaster() {
    if (fd_ >= 0) ::close(fd_);
}

bool FloorMaster::Exchange(const std::uint8_t* request, std::size_t requestBytes, std::uint8_t* reply,
                           std::size_t replyBytes, std::chrono::nanoseconds untilEnd) {
    // The look for bytes left on the line, without which a master may take a
    // late answer for the reply; what it finds is dropped.
    int queued = 0;
    if (::ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0) ::tcflush(fd_, TCIFLUSH);
    if (::write(fd_, request, requestBytes) != static_cast<ssize_t>(requestBytes)) return false;
    std::this_thread::sleep_until(BenchClock::now() + untilEnd);
    std::size_t got = 0;
    while (got < replyBytes) {
        const ssize_t n = ::read(fd_, reply + got, replyBytes - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0 || errno != EAGAIN) return false;
        // Only when the reply is not all there yet: poll reports the line
        // readable once all that is missing is there.
        minimum(replyBytes - got);
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
    }
    return true;
}

// Sets how many bytes must be queued before poll calls the line readable, so that 12 missing bytes
// need not cost a wake-up each. The last value is kept, and an unchanged count makes no system
// call.
void FloorMaster::minimum(std::size_t bytes) {
    if (bytes == minimum_) return;
    termios t{};
    tcgetattr(fd_, &t);
    t.c_cc[VMIN] = static_cast<cc_t>(bytes);
    tcsetattr(fd_, TCSANOW, &t);
    minimum_ = bytes;
}

struct OneCpu::Saved {
    cpu_set_t mask;
};

// saved_ is filled only once the new mask is in force. After a failed step it stays empty and the
// destructor changes nothing.
OneCpu::OneCpu() {
    auto saved = std::make_unique<Saved>();
    if (sched_getaffinity(0, sizeof saved->mask, &saved->mask) != 0) return;
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<std::size_t>(cpu), &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) saved_ = std::move(saved);
}

OneCpu::~OneCpu() {
    if (saved_) sched_setaffinity(0, sizeof saved_->mask, &saved_->mask);
}

// The index given to a master runs on across blocks: with perBlock 20, block 2 starts at 40. Both
// counts must be above zero, as they are divisors. A failed exchange still adds its wall time and
// CPU.
std::vector<Side> Interleaved(const std::vector<std::function<bool(int)>>& masters, int blocks, int perBlock) {
    std::vector<Side> sides(masters.size());
    std::vector<double> cpu(masters.size()), wakes(masters.size());
    for (int b = 0; b < blocks; ++b)
        for (std::size_t m = 0; m < masters.size(); ++m) {
            Side& s = sides[m];
            const double cpu0 = ThreadCpuMicros(), wakes0 = ThreadWakeups();
            for (int i = 0; i < perBlock; ++i) {
                const auto t0 = BenchClock::now();
                if (!masters[m](b * perBlock + i)) ++s.failures;
                s.wall.push_back(MsSince(t0));
            }
            const double blockCpu = ThreadCpuMicros() - cpu0;
            s.blockCpu.push_back(blockCpu / perBlock);
            cpu[m] += blockCpu;
            wakes[m] += ThreadWakeups() - wakes0;
        }
    for (std::size_t m = 0; m < masters.size(); ++m) {
        sides[m].cpuPer = cpu[m] / (blocks * perBlock);
        sides[m].wakesPer = wakes[m] / (blocks * perBlock);
    }
    return sides;
}

// The divisor is held at 0.1 us or more, so that a block whose CPU reads as zero gives no infinite
// ratio. Without any pair of blocks the result is 0.
double MedianBlockRatio(const Side& a, const Side& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.blockCpu.size() && i < b.blockCpu.size(); ++i)
        ratios.push_back(a.blockCpu[i] / std::max(b.blockCpu[i], 0.1));
    return ratios.empty() ? 0.0 : Median(ratios);
}

} // namespace bench
