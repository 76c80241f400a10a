// Serial lines on POSIX termios: raw 8N1, poll-driven reads that give the
// inter-character and total time-outs of the line protocol, exclusive opens.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "../SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

namespace {

struct BaudEntry {
    std::uint32_t baud;
    speed_t code;
};

constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

using ms = std::chrono::duration<std::int64_t, std::milli>;

bool toCode(std::uint32_t baud, speed_t& code) {
    for (const auto& e : kBauds)
        if (e.baud == baud) {
            code = e.code;
            return true;
        }
    return false;
}

std::uint32_t fromCode(speed_t code) {
    for (const auto& e : kBauds)
        if (e.code == code) return e.baud;
    return 0;
}

timespec toTimespec(Clock::duration d) {
    if (d < Clock::duration::zero()) d = Clock::duration::zero();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

bool sameFormat(const termios& a, const termios& b) {
    return cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b) &&
           (a.c_cflag & (CSIZE | PARENB | CSTOPB)) == (b.c_cflag & (CSIZE | PARENB | CSTOPB));
}

bool sameState(const termios& a, const termios& b) {
    return sameFormat(a, b) && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

class PosixSerialLine final : public SerialLine {
public:
    PosixSerialLine(int fd, const termios& saved) : fd_(fd), saved_(saved) { noteRate(saved); }
    ~PosixSerialLine() override {
        if (fd_ >= 0) RestoreAndClose();
    }

    bool Apply8N1(std::uint32_t baud) override {
        speed_t code{};
        if (!toCode(baud, code)) return false;
        termios want = saved_;
        cfmakeraw(&want);
        want.c_cflag |= CLOCAL | CREAD;
        want.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB | CSIZE);
        want.c_cflag |= CS8;
        want.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        want.c_iflag |= IGNBRK;
        // The byte count reads wait for is the reads' own business; at least
        // one, so that a read of an empty queue says so (EAGAIN) instead of
        // returning nothing as at the end of the file.
        want.c_cc[VMIN] = minimum_ == kUnknownMinimum ? 1 : minimum_;
        want.c_cc[VTIME] = 0;
        cfsetispeed(&want, code);
        cfsetospeed(&want, code);

        termios now{};
        if (tcgetattr(fd_, &now) != 0) return false;
        if (sameState(now, want)) {
            noteRate(now);
            return true; // nothing to change on the line
        }
        if (tcsetattr(fd_, TCSANOW, &want) != 0) return false;
        // Some drivers accept a change only in part: judge by what is in force.
        if (tcgetattr(fd_, &now) != 0) return false;
        minimum_ = now.c_cc[VMIN];
        noteRate(now);
        return sameFormat(now, want) && (now.c_lflag & (ICANON | ECHO)) == 0;
    }

    LineFormat FormatInForce() override {
        termios now{};
        if (tcgetattr(fd_, &now) != 0) return {};
        return formatOf(now);
    }

    // What is queued is taken first, without waiting. Then the read waits for
    // all the bytes still missing at once (VMIN with poll: readable only once
    // that many are queued), which wakes the thread once for the rest of a
    // frame instead of once per burst of bytes. While it waits so, the
    // inter-character time-out runs from the moment the missing bytes could
    // have come at the line's speed; when they have not, it goes on byte by
    // byte, as the time-outs say.
    std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadTimeouts& t) override {
        const auto start = Clock::now();
        const Clock::time_point total = start + ms(t.constantMs) + ms(t.perCharMs) * static_cast<std::int64_t>(count);
        std::size_t got = 0;
        Clock::time_point lastByte = start;
        bool together = true;
        while (got < count) {
            const ssize_t k = ::read(fd_, buffer + got, count - got);
            if (k > 0) {
                got += static_cast<std::size_t>(k);
                lastByte = Clock::now();
                continue;
            }
            if (k < 0 && errno == EINTR) continue;
            if (k == 0 || errno != EAGAIN) {
                // End of file, an I/O error or a hang-up: the device is gone.
                // The port opens it again by its name.
                lost_ = true;
                break;
            }
            const std::size_t need = count - got;
            Clock::time_point deadline = total;
            if (together)
                deadline = std::min(total, lastByte + ms(t.intervalMs) + charTime_ * static_cast<std::int64_t>(need));
            else if (got > 0)
                deadline = std::min(total, lastByte + ms(t.intervalMs));
            const auto now = Clock::now();
            if (now >= deadline) {
                if (!expire(together, got, lastByte, now, total)) break;
                continue;
            }
            setMinimum(together ? need : 1);
            pollfd p{fd_, POLLIN, 0};
            const timespec ts = toTimespec(deadline - now);
            const int r = ppoll(&p, 1, &ts, nullptr);
            if (r < 0) {
                if (errno == EINTR) continue;
                SleepUntil(total); // never spin on a failing line
                break;
            }
            if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & POLLIN) == 0) {
                lost_ = true;
                break;
            }
            if (r == 0 && !expire(together, got, lastByte, Clock::now(), total)) {
                got += takeQueued(buffer + got, count - got);
                break;
            }
        }
        return got;
    }

    [[gnu::hot]] std::size_t ReadQueued(std::uint8_t* buffer, std::size_t count) override {
        for (;;) {
            const ssize_t k = ::read(fd_, buffer, count);
            if (k > 0) return static_cast<std::size_t>(k);
            if (k < 0 && errno == EINTR) continue;
            if (count > 0 && (k == 0 || errno != EAGAIN)) lost_ = true; // as Read: the device is gone
            return 0;
        }
    }

    [[gnu::hot]] std::size_t Write(const std::uint8_t* data, std::size_t count, const WriteTimeouts& t) override {
        // The deadline is needed only when the line does not take it all at once.
        Clock::time_point deadline{};
        std::size_t sent = 0;
        while (sent < count) {
            const ssize_t k = ::write(fd_, data + sent, count - sent);
            if (k > 0) {
                sent += static_cast<std::size_t>(k);
                continue;
            }
            if (k < 0 && errno == EINTR) continue;
            if (k < 0 && errno == EAGAIN) {
                const auto now = Clock::now();
                if (deadline == Clock::time_point{})
                    deadline = now + ms(t.constantMs) + ms(t.perCharMs) * static_cast<std::int64_t>(count);
                if (now >= deadline) break;
                pollfd p{fd_, POLLOUT, 0};
                const timespec ts = toTimespec(deadline - now);
                const int r = ppoll(&p, 1, &ts, nullptr);
                if (r < 0 && errno == EINTR) continue;
                if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) lost_ = true;
                if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
                continue;
            }
            if (k < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) lost_ = true;
            break; // EIO after a hang-up, or another failure
        }
        return sent;
    }

    // Lost once a read or a write finds the device gone (a hang-up, an
    // unplugged adapter); a device whose name no longer leads to it (a
    // by-id link that vanished) is lost too.
    bool Lost() const override { return lost_; }

    // The device node and when it was made: a pseudo-terminal that takes a
    // closed one's number is another node.
    std::string Identity() const override {
        struct stat st{};
        if (::fstat(fd_, &st) != 0) return {};
        return std::to_string(st.st_rdev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_ctim.tv_sec) +
               '.' + std::to_string(st.st_ctim.tv_nsec);
    }

    [[gnu::hot]] std::size_t Available() override {
        int n = 0;
        if (::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
        return static_cast<std::size_t>(n);
    }

    void ClearErrorsAndBreak() override { ::ioctl(fd_, TIOCCBRK); }

    void PurgeInput() override { ::tcflush(fd_, TCIFLUSH); }

    bool RestoreAndClose() override {
        if (fd_ < 0) return true;
        ::tcsetattr(fd_, TCSANOW, &saved_);
        ::ioctl(fd_, TIOCNXCL);
        const int r = ::close(fd_); // also releases the flock
        fd_ = -1;
        return r == 0;
    }

private:
    // A wait for bytes ended without them. True when the read goes on: bytes
    // that came meanwhile (they are read at the top of the loop) restart the
    // inter-character time-out; a wait for several at once that saw none goes
    // on byte by byte when no byte has come yet.
    bool expire(bool& together, std::size_t got, Clock::time_point& lastByte, Clock::time_point now,
                Clock::time_point total) {
        if (now >= total) return false;
        if (Available() > 0) {
            lastByte = now;
            return true;
        }
        if (together && got == 0) {
            together = false;
            return true;
        }
        return false;
    }

    std::size_t takeQueued(std::uint8_t* buffer, std::size_t room) {
        const ssize_t k = ::read(fd_, buffer, room);
        return k > 0 ? static_cast<std::size_t>(k) : 0;
    }

    // Bytes a poll waits for; the line settings are touched only when it changes.
    void setMinimum(std::size_t n) {
        const auto want = static_cast<cc_t>(std::min<std::size_t>(n, 254));
        if (want == minimum_) return;
        termios now{};
        if (tcgetattr(fd_, &now) != 0) return;
        now.c_cc[VMIN] = want;
        if (tcsetattr(fd_, TCSANOW, &now) == 0) minimum_ = want;
    }

    static LineFormat formatOf(const termios& t) {
        LineFormat f;
        f.baud = fromCode(cfgetospeed(&t));
        switch (t.c_cflag & CSIZE) {
        case CS5: f.dataBits = 5; break;
        case CS6: f.dataBits = 6; break;
        case CS7: f.dataBits = 7; break;
        default: f.dataBits = 8; break;
        }
        f.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
        return f;
    }

    void noteRate(const termios& t) {
        const float seconds = SecondsPerCharacter(formatOf(t));
        if (seconds <= 0.0f) return;
        charTime_ = std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(seconds) * 1e9));
    }

    int fd_;
    bool lost_ = false;
    termios saved_;
    static constexpr cc_t kUnknownMinimum = 0xFF;
    cc_t minimum_ = kUnknownMinimum; // VMIN in force, once this object has set it
    std::chrono::nanoseconds charTime_{11LL * 1000000000 / 9600}; // a character at the rate in force
};

PortOpenFailure systemFailure(int code, EPortOpenFailure kind) {
    PortOpenFailure f;
    f.kind = kind;
    f.systemCode = code;
    f.systemText = std::generic_category().message(code);
    return f;
}

EPortOpenFailure openErrorKind(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR: return EPortOpenFailure::NotFound;
    case EACCES:
    case EPERM: return EPortOpenFailure::PermissionDenied;
    case EBUSY: return EPortOpenFailure::InUse; // another holder set TIOCEXCL
    case EISDIR: return EPortOpenFailure::NotSerial;
    default: return EPortOpenFailure::Other;
    }
}

bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The process whose lock keeps the device from us, or 0 when no lock says.
// Looks at the flock locks the kernel lists, then at a lock file in the
// traditional place (LCK..ttyUSB0, holding the pid as text).
std::uint32_t lockHolder(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:1067 0 EOF", the device of the
    // file system in hexadecimal and the inode in decimal; waiters are
    // listed with "->" and hold nothing.
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string id, type, mode, access, where;
        long pid = 0;
        if (!(fields >> id >> type) || type == "->") continue;
        if (type != "FLOCK" || !(fields >> mode >> access >> pid >> where)) continue;
        if (where == device && processAlive(static_cast<pid_t>(pid))) return static_cast<std::uint32_t>(pid);
    }
    const std::string base = name.substr(name.find_last_of('/') + 1);
    for (const char* dir : {"/run/lock/", "/var/lock/"}) {
        std::ifstream lockFile(std::string(dir) + "LCK.." + base);
        long pid = 0;
        if (lockFile >> pid && processAlive(static_cast<pid_t>(pid))) return static_cast<std::uint32_t>(pid);
    }
    return 0;
}

} // namespace

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& name, PortOpenFailure* failure) {
    PortOpenFailure ignored;
    PortOpenFailure& why = failure ? *failure : ignored;
    why = {};
    if (name.empty()) {
        why = systemFailure(ENOENT, EPortOpenFailure::NotFound);
        return nullptr;
    }
    // An existing device only: a name that is no device must not become a file.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        why = systemFailure(code, openErrorKind(code));
        if (why.kind == EPortOpenFailure::InUse) why.holderProcess = lockHolder(name);
        return nullptr;
    }
    termios saved{};
    if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0) {
        why = systemFailure(errno, EPortOpenFailure::NotSerial);
        ::close(fd);
        return nullptr;
    }
    // Not shared: flock refuses a second holder even for root; TIOCEXCL keeps
    // other programs out.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        why = systemFailure(code, code == EWOULDBLOCK ? EPortOpenFailure::InUse : EPortOpenFailure::Other);
        ::close(fd);
        if (why.kind == EPortOpenFailure::InUse) why.holderProcess = lockHolder(name);
        return nullptr;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        why = systemFailure(errno, EPortOpenFailure::Other);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixSerialLine>(fd, saved);
}

[[gnu::hot]] void SleepUntil(Clock::time_point when) {
    if (when <= Clock::now()) return;
    // To the moment itself on the monotonic clock (the steady clock's), so
    // that no time passes between reading the clock and going to sleep.
    const timespec at = toTimespec(when.time_since_epoch());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

std::string PrivateStateFolder() {
    auto usable = [](const std::string& folder) {
        struct stat st{};
        return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
               (st.st_mode & 077) == 0;
    };
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/' && usable(runtime))
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/portlink-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    return usable(folder) ? folder : std::string();
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
