/*
 * Plays the master on the slave path: builds request frames, writes them at the rate of their
 * format and picks reply frames out of what comes back. The read methods share pending_, which
 * holds bytes received beyond the last frame taken; readFrame consumes it from the front and
 * ReadFor empties it. Main and P9 do not clear it before writing, so a frame left over from an
 * earlier exchange is returned first.
 */
#include "HostSide.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace simtest {

namespace {
using Clock = std::chrono::steady_clock;

// The seed is 0xA5 for main frames and 0 for P9. Running it over a whole frame, checksum included,
// gives 0 when the frame is intact.
std::uint8_t xorOf(const Bytes& b, std::size_t n, std::uint8_t seed) {
    for (std::size_t i = 0; i < n; ++i) seed = static_cast<std::uint8_t>(seed ^ b[i]);
    return seed;
}
} // namespace

Bytes MainRequest(std::uint8_t destination, std::uint8_t command, const Bytes& payload, std::uint8_t source) {
    // MainRequest(3, 0) gives 02 06 03 00 00 and the checksum 0xA2, which is 0xA5 XORed with those
    // five bytes.
    Bytes f{0x02, static_cast<std::uint8_t>(payload.size() + 6), destination, source, command};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(xorOf(f, f.size(), 0xA5));
    return f;
}

Bytes P9Request(std::uint8_t destination, std::uint8_t command, const Bytes& payload, std::uint8_t source) {
    // The total length sits in the low four bits, so at most 10 payload bytes fit: 0x25 + 10 =
    // 0x2F.
    Bytes f{static_cast<std::uint8_t>(0x25 + payload.size()), destination, static_cast<std::uint8_t>(0xF0 | source),
            command};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(xorOf(f, f.size(), 0));
    return f;
}

// The size test comes first, as it keeps the access to f[1] within the frame.
bool MainIntact(const Bytes& f) { return f.size() >= 6 && f[1] == f.size() && xorOf(f, f.size(), 0xA5) == 0; }
bool P9Intact(const Bytes& f) { return f.size() >= 5 && (f[0] & 0x0F) == f.size() && xorOf(f, f.size(), 0) == 0; }
// A frame too short to have a payload gives an empty one instead of a reversed iterator range.
Bytes MainPayload(const Bytes& f) { return f.size() < 6 ? Bytes{} : Bytes(f.begin() + 5, f.end() - 1); }

HostPort::HostPort(const std::string& path) {
    // Non-blocking, so that a read or write never waits by itself; the waiting is done in poll,
    // with a time limit.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetspeed(&t, B19200);
    tcsetattr(fd_, TCSANOW, &t);
    // Drops whatever had arrived before the port was set up.
    tcflush(fd_, TCIFLUSH);
}

HostPort::~HostPort() {
    if (fd_ >= 0) ::close(fd_);
}

void HostPort::Write(const Bytes& bytes) {
    // Each format at its own rate, as the port sends it: the simulated line
    // hears a frame at another rate as garbage.
    if (!bytes.empty() && (bytes[0] == 0x02 || (bytes[0] & 0xF0) == 0x20)) {
        // 0x02 selects 19200 and 0x2L selects 9600. Bytes with any other start go out at the rate
        // used last, as junk has no rate of its own.
        termios t{};
        tcgetattr(fd_, &t);
        const speed_t want = bytes[0] == 0x02 ? B19200 : B9600;
        if (cfgetospeed(&t) != want) {
            cfsetspeed(&t, want);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t k = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (k > 0) done += static_cast<std::size_t>(k);
        else if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The output queue is full, so wait up to 10 ms for room and try again.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else
            throw std::system_error(errno, std::generic_category(), "write");
    }
}

Bytes HostPort::ReadFor(milliseconds duration) {
    const auto until = Clock::now() + duration;
    Bytes out;
    // Takes over the bytes left by readFrame, so they come first and are not returned twice.
    out.swap(pending_);
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which ends the loop.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        std::uint8_t buf[256];
        const ssize_t k = ::read(fd_, buf, sizeof buf);
        if (k > 0) out.insert(out.end(), buf, buf + k);
        else if (k < 0 && errno == EAGAIN) continue;
        else break;
    }
    return out;
}

// Looks for a whole frame in pending_ before checking the time, so one already received is
// returned even with a timeout of 0. Bytes of an incomplete frame stay in pending_ for the next
// call.
std::optional<Bytes> HostPort::readFrame(milliseconds timeout, bool p9, Bytes* skipped) {
    const auto until = Clock::now() + timeout;
    for (;;) {
        // Skip to a start byte, then take the frame once all of it is here.
        std::size_t at = 0;
        while (at < pending_.size() && !(p9 ? (pending_[at] & 0xF0) == 0x40 : pending_[at] == 0x02)) ++at;
        if (skipped) skipped->insert(skipped->end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
        // 0 means the length is not known yet, as when only the 0x02 of a main frame is there. A
        // P9 reply carries it in its first byte: 0x45 needs five bytes.
        const std::size_t need = pending_.empty() ? 0 : p9 ? (pending_[0] & 0x0F) : (pending_.size() > 1 ? pending_[1] : 0);
        if (need > 0 && pending_.size() >= need) {
            Bytes frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(need));
            return frame;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        std::uint8_t buf[256];
        const ssize_t k = ::read(fd_, buf, sizeof buf);
        if (k > 0) pending_.insert(pending_.end(), buf, buf + k);
        else if (!(k < 0 && errno == EAGAIN)) return std::nullopt;
    }
}

std::optional<Bytes> HostPort::ReadMainFrame(milliseconds timeout, Bytes* skipped) {
    return readFrame(timeout, false, skipped);
}
std::optional<Bytes> HostPort::ReadP9Frame(milliseconds timeout) { return readFrame(timeout, true, nullptr); }

std::optional<Bytes> HostPort::Main(const Bytes& request, milliseconds timeout) {
    Write(request);
    return ReadMainFrame(timeout);
}

std::optional<Bytes> HostPort::P9(const Bytes& request, milliseconds timeout) {
    Write(request);
    return ReadP9Frame(timeout);
}

std::size_t HostPort::Available() const {
    // Adds what the kernel holds for the descriptor to what was already read into pending_; a
    // failed query counts as 0.
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) n = 0;
    return pending_.size() + static_cast<std::size_t>(n);
}

bool HostPort::SeesHangUp(milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        // Polls in slices of 20 ms to keep to the deadline. Bytes found on the way are read and
        // thrown away, so replies still wanted must be taken beforehand.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        if (p.revents & (POLLHUP | POLLERR)) return true;
        std::uint8_t b;
        const ssize_t k = ::read(fd_, &b, 1);
        if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
}

} // namespace simtest
