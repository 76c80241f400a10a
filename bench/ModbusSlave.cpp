/*
 * Plays a Modbus slave from a thread of its own on the master end of a pseudo-terminal, while the
 * client opens the other end by its path. The constructor prepares the descriptors and starts the
 * thread last; the thread gathers a request, checks it, and writes the reply in pieces at computed
 * deadlines. The destructor sets stop_ and then writes to a pipe that every wait also polls, so a
 * sleeping thread ends at once. Apart from the descriptors, the threads share only the atomics
 * stop_ and requests_ while it runs.
 */
#include "ModbusSlave.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t ReadCoilsRequestLength = 8; // address, 0x01, start (2), count (2), CRC (2)
// Silence after which an incomplete request is dropped, so that its bytes are not taken for the
// start of the next one.
constexpr auto FrameGap = std::chrono::milliseconds(20);

// Raw mode keeps the terminal layer from echoing, translating or acting on bytes of a binary
// frame. With VMIN and VTIME at zero a read returns at once with whatever is there.
void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
}

// A deadline already past becomes a zero wait, since ppoll rejects a negative timeout. 1.5 s
// becomes 1 s and 500000000 ns.
timespec toTimespec(Clock::duration d) {
    if (d < Clock::duration::zero()) d = Clock::duration::zero();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

// Works bit by bit from the lowest bit, folding in 0xA001 whenever a 1 is shifted out. With a
// first byte of 0x01, 0xFFFF becomes 0xFFFE, the first shift gives 0x7FFF, and the second gives
// 0x3FFF ^ 0xA001 = 0x9FFE.
std::uint16_t ModbusSlave::Crc16(const std::uint8_t* data, std::size_t size) noexcept {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

ModbusSlave::ModbusSlave(std::uint8_t address, std::uint32_t baud, Delivery delivery)
    : address_(address), baud_(baud), delivery_(std::move(delivery)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
        throw std::system_error(errno, std::generic_category(), "pseudo-terminal");
    makeRaw(master_);
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); // no hang-up while the master reopens
    if (slaveHold_ < 0) throw std::system_error(errno, std::generic_category(), "pty slave");
    makeRaw(slaveHold_);
    // Reads and writes must not block, so that the thread sleeps only in ppoll, where the pipe can
    // wake it.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    slavePath_ = name;
    thread_ = std::thread([this] { serve(); });
}

ModbusSlave::~ModbusSlave() {
    // The flag is set before the byte is written, so the woken thread is sure to see it. The join
    // comes before the closes, so no descriptor is closed while serve still uses it.
    stop_.store(true);
    const char c = 1;
    [[maybe_unused]] const ssize_t r = ::write(wakeWrite_, &c, 1);
    if (thread_.joinable()) thread_.join();
    ::close(master_);
    ::close(slaveHold_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

// Returns true once the time is reached and false when the slave is stopping. The loop looks at
// the clock again after each ppoll, because a signal can end the wait early.
bool ModbusSlave::waitUntil(Clock::time_point until) {
    for (;;) {
        if (stop_.load()) return false;
        const auto now = Clock::now();
        if (now >= until) return true;
        pollfd p{wakeRead_, POLLIN, 0};
        const timespec ts = toTimespec(until - now);
        ppoll(&p, 1, &ts, nullptr);
    }
}

void ModbusSlave::serve() {
    // With 11 bits at 19200 baud this is 11 * 1000000000 / 19200 = 572916 ns per character.
    const auto charTime = std::chrono::nanoseconds(static_cast<std::int64_t>(delivery_.bits) * 1000000000LL / baud_);
    std::vector<std::uint8_t> buffer;
    Clock::time_point firstByteAt{}, lastByteAt{};
    while (!stop_.load()) {
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {master_, POLLIN, 0}};
        timespec gap = toTimespec(lastByteAt + FrameGap - Clock::now());
        // With nothing gathered there is no fragment to time out, so the wait has no limit;
        // otherwise it ends when the frame gap does.
        ppoll(fds, 2, buffer.empty() ? nullptr : &gap, nullptr);
        if (stop_.load()) return;
        if (fds[1].revents & POLLIN) {
            std::uint8_t in[256];
            const ssize_t n = ::read(master_, in, sizeof in);
            if (n > 0) {
                if (buffer.empty()) firstByteAt = Clock::now();
                lastByteAt = Clock::now();
                buffer.insert(buffer.end(), in, in + n);
            }
        }
        if (!buffer.empty() && buffer.size() < ReadCoilsRequestLength && Clock::now() - lastByteAt >= FrameGap)
            buffer.clear(); // a fragment: the line went quiet
        if (buffer.size() < ReadCoilsRequestLength) continue;

        const std::uint8_t* r = buffer.data();
        // The CRC travels low byte first, unlike the count below, which comes high byte first:
        // 0x01 0x08 is 264.
        const std::uint16_t crc = static_cast<std::uint16_t>(r[6] | r[7] << 8);
        const bool ours = r[0] == address_ && r[1] == 0x01 && Crc16(r, 6) == crc;
        const unsigned count = static_cast<unsigned>(r[4] << 8 | r[5]);
        buffer.erase(buffer.begin(), buffer.begin() + ReadCoilsRequestLength);
        if (!ours || count == 0 || count > 2000) {
            buffer.clear();
            continue;
        }
        requests_.fetch_add(1);
        // The pseudo-terminal does not pace the request, so its wire time is added here: 8
        // characters of 572916 ns are about 4.58 ms.
        const auto arrived = firstByteAt + charTime * static_cast<std::int64_t>(ReadCoilsRequestLength);
        // Rounds up to whole bytes: 264 coils give 33. The limit of 2000 coils gives 250, which
        // still fits the one-byte count.
        std::vector<std::uint8_t> reply{address_, 0x01, static_cast<std::uint8_t>((count + 7) / 8)};
        for (unsigned i = 0; i < (count + 7) / 8; ++i) reply.push_back(static_cast<std::uint8_t>(0x5A ^ i));
        const std::uint16_t replyCrc = Crc16(reply.data(), reply.size());
        reply.push_back(static_cast<std::uint8_t>(replyCrc & 0xFF));
        reply.push_back(static_cast<std::uint8_t>(replyCrc >> 8));
        // Byte i is complete on the master's side i + 1 character times after
        // the start; the first two and the last leave on time, the ones
        // between as the delivery says.
        const auto start = std::max(Clock::now(), arrived) + delivery_.turnaround;
        const std::size_t n = reply.size();
        auto deadline = [&](std::size_t i) { return start + charTime * static_cast<std::int64_t>(i + 1); };
        std::size_t done = 0;
        Clock::time_point lastWrite = start;
        bool gone = false;
        while (done < n && !gone) {
            const auto now = Clock::now();
            std::size_t due = done;
            while (due < n && deadline(due) <= now) ++due;
            if (due > done) {
                // A short or failed write abandons the rest of this reply; the thread then goes
                // back to waiting for requests.
                if (::write(master_, reply.data() + done, due - done) != static_cast<ssize_t>(due - done)) gone = true;
                done = due;
                lastWrite = now;
                continue;
            }
            auto next = deadline(done);
            if (done >= 2 && done + 1 < n) {
                // For a 38-byte reply in bursts of 16, done = 2 waits for byte 17 and sends 2 to
                // 17, done = 18 sends 18 to 33, and done = 34 is capped at the last byte and sends
                // 34 to 37. Without bursts, the wait lasts until the batch time has passed since
                // the last write, but not beyond the last byte's deadline.
                if (delivery_.burst > 1)
                    next = deadline(std::min(n - 1, done + delivery_.burst - 1 - (done - 2) % delivery_.burst));
                else
                    next = std::min(std::max(next, lastWrite + delivery_.batch), deadline(n - 1));
            }
            if (!waitUntil(next)) return;
        }
    }
}

} // namespace bench
