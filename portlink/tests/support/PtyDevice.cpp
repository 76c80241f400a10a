/*
 * Gives transport tests a real pseudo-terminal with a scripted controller behind it. PtyPair owns
 * the master descriptor; FakeDevice runs a thread that polls it, cuts the incoming bytes into
 * request frames and passes each to a responder, which writes its reply through the pair. The
 * device keeps a reference to the pair, so the pair must outlive it, and a mutex guards the logs
 * that the test reads from its own thread. The remaining helpers deal with terminal settings, CPU
 * time, scratch directories and a forked process that holds a file lock.
 */
#include "PtyDevice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace portlink_test {

namespace {
// Reads errno, so call it straight after the failing call; any cleanup in between could overwrite
// the cause.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

std::uint8_t xorOf(const Bytes& bytes, std::uint8_t seed) {
    std::uint8_t sum = seed;
    for (auto b : bytes) sum = static_cast<std::uint8_t>(sum ^ b);
    return sum;
}
} // namespace

Bytes MainReply(std::uint8_t command, const Bytes& payload, std::uint8_t destination, std::uint8_t source) {
    // The length byte counts the whole frame: five header bytes, payload and checksum. A 2-byte
    // payload gives 8; above 249 payload bytes the value no longer fits.
    Bytes f{0x02, static_cast<std::uint8_t>(payload.size() + 6), destination, source, command};
    f.insert(f.end(), payload.begin(), payload.end());
    // Seeded with 0xA5, so the XOR over the finished frame, checksum included, comes out as 0xA5.
    f.push_back(xorOf(f, 0xA5));
    return f;
}

Bytes P9Reply(std::uint8_t requestCommand, const Bytes& payload, std::uint8_t destination, std::uint8_t source) {
    // The low nibble of the first byte holds the total length, so a payload may have at most 10
    // bytes (5 + 10 = 15). Three payload bytes give 0x48, and a request command of 0x20 is
    // answered with 0x21.
    Bytes f{static_cast<std::uint8_t>(0x40 | (payload.size() + 5)), destination,
            static_cast<std::uint8_t>(0xF0 | source), static_cast<std::uint8_t>(requestCommand + 1)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(xorOf(f, 0x00));
    return f;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- PtyPair ----

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("grantpt/unlockpt");
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
    slavePath_ = name;
    const int flags = fcntl(master_, F_GETFL);
    // Non-blocking, so that Write and ReadFor keep to their own deadlines instead of hanging in a
    // system call.
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) fail("fcntl");
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    // The -1 makes a second close harmless and ends the loops that test master_.
    master_ = -1;
}

void PtyPair::Write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    const auto deadline = Clock::now() + milliseconds(2000);
    while (done < bytes.size() && master_ >= 0) {
        const ssize_t k = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (k > 0) {
            done += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno != EAGAIN && errno != EINTR) return; // far end gone: the port's problem
        // Looked at only when a write made no progress. Once the two seconds are over, the rest of
        // the bytes is dropped without an error.
        if (Clock::now() > deadline) return;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 5);
    }
}

Bytes PtyPair::ReadFor(milliseconds duration) {
    Bytes out;
    const auto deadline = Clock::now() + duration;
    while (master_ >= 0) {
        // Cut to whole milliseconds: with 0.9 ms left this is 0 and the loop ends. Early data does
        // not shorten the wait; the full duration is used.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r <= 0) continue;
        std::uint8_t buf[512];
        const ssize_t k = ::read(master_, buf, sizeof buf);
        // On Linux, poll on a master whose slave is closed returns at once with a hang-up, so
        // without the sleep this loop would spin until the deadline.
        if (k > 0) out.insert(out.end(), buf, buf + k);
        else ::usleep(1000); // no slave open yet / any more
    }
    return out;
}

termios PtyPair::SlaveTermios() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) fail("tcgetattr(master)");
    return t;
}

void PtyPair::SetSlaveTermios(const termios& t) {
    if (tcsetattr(master_, TCSANOW, &t) != 0) fail("tcsetattr(master)");
}

// ---- FakeDevice ----

FakeDevice::FakeDevice(PtyPair& pty, FrameFormat format, Responder responder)
    : pty_(pty), format_(format), responder_(std::move(responder)) {
    // Started in the body, once the members that Run uses are all built.
    thread_ = std::thread([this] { Run(); });
}

FakeDevice::~FakeDevice() { Stop(milliseconds(0)); }

void FakeDevice::Stop(milliseconds settle) {
    // After a first Stop the thread is no longer joinable, which makes the destructor's call a
    // no-op.
    if (!thread_.joinable()) return;
    if (settle.count() > 0) std::this_thread::sleep_for(settle);
    // Run sees the flag at its next pass, within about 5 ms when idle; a responder that is
    // sleeping or writing is waited for.
    stop_ = true;
    thread_.join();
}

std::vector<Bytes> FakeDevice::Requests() const {
    std::lock_guard g(mutex_);
    return requests_;
}

Bytes FakeDevice::Raw() const {
    std::lock_guard g(mutex_);
    return raw_;
}

// Moves one complete frame from the front of pending_ to frame, or returns false when more bytes
// are needed. Frames are cut by header and length alone; the checksum is left to the responder. A
// length that is too small drops just the header byte and the hunt restarts: in Main format, 55 02
// 03 02 07 loses 55, then 02, then 03, and 02 07 then waits for seven bytes.
bool FakeDevice::ExtractFrame(Bytes& frame) {
    for (;;) {
        // Hunt for a request header.
        std::size_t skip = 0;
        while (skip < pending_.size()) {
            const std::uint8_t b = pending_[skip];
            if (format_ == FrameFormat::Main ? b == 0x02 : (b & 0xF0) == 0x20) break;
            ++skip;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(skip));
        if (pending_.empty()) return false;
        std::size_t length = 0;
        if (format_ == FrameFormat::Main) {
            if (pending_.size() < 2) return false;
            length = pending_[1];
            if (length < 6) {
                pending_.erase(pending_.begin());
                continue;
            }
        } else {
            length = pending_[0] & 0x0Fu;
            if (length < 5) {
                pending_.erase(pending_.begin());
                continue;
            }
        }
        // The partial frame stays in pending_ and is completed by a later read.
        if (pending_.size() < length) return false;
        frame.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
        return true;
    }
}

void FakeDevice::Run() {
    // Runs on across reads, so it matches the frame's position in requests_.
    int index = 0;
    while (!stop_) {
        if (!pty_.MasterOpen()) {
            std::this_thread::sleep_for(milliseconds(2));
            continue;
        }
        pollfd p{pty_.Master(), POLLIN, 0};
        const int r = ::poll(&p, 1, 5);
        if (r <= 0) continue;
        std::uint8_t buf[512];
        const ssize_t k = ::read(pty_.Master(), buf, sizeof buf);
        if (k <= 0) {
            // EIO while no slave is open: nothing to read yet.
            std::this_thread::sleep_for(milliseconds(1));
            continue;
        }
        std::vector<Bytes> frames;
        {
            std::lock_guard g(mutex_);
            raw_.insert(raw_.end(), buf, buf + k);
            pending_.insert(pending_.end(), buf, buf + k);
            Bytes frame;
            while (ExtractFrame(frame)) {
                requests_.push_back(frame);
                frames.push_back(frame);
            }
        }
        // Answered after the lock is released, so a slow responder does not hold up Requests or
        // Raw, and may call them itself.
        for (const auto& f : frames) {
            if (responder_) responder_(pty_, f, index);
            ++index;
        }
    }
}

FakeDevice::Responder FakeDevice::Silent() {
    return [](PtyPair&, const Bytes&, int) {};
}

FakeDevice::Responder FakeDevice::Always(Bytes reply, milliseconds delay) {
    return [reply = std::move(reply), delay](PtyPair& pty, const Bytes&, int) {
        // Sleeps on the device thread, so later requests and Stop wait for it too.
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        pty.Write(reply);
    };
}

FakeDevice::Responder FakeDevice::Sequence(std::vector<Bytes> replies) {
    return [replies = std::move(replies)](PtyPair& pty, const Bytes&, int index) {
        if (static_cast<std::size_t>(index) < replies.size()) pty.Write(replies[static_cast<std::size_t>(index)]);
    };
}

// ---- misc ----

termios CookedAt38400(termios t) {
    // Changes a copy; the caller has to apply it, for instance with SetSlaveTermios. Clearing
    // CLOCAL makes the modem control lines count.
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

std::chrono::nanoseconds ProcessCpuTime() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, hence the writable string, which then holds the real
    // path.
    std::string templ = (std::filesystem::temp_directory_path() / "portlink-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

LockHolder::LockHolder(const std::string& path) {
    int ready[2], release[2];
    // One pipe carries the child's lock result, the other its signal to leave. The constructor
    // returns only after the result is in, so Pid is settled from then on.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) fail("pipe");
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        // Only async-signal-safe calls in the child.
        ::close(ready[0]);
        ::close(release[1]);
        // Neither step waits: O_NONBLOCK avoids waiting for a carrier on a tty, and LOCK_NB
        // reports a lock held elsewhere as a failure.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1); // returns when the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 0;
    // A child that dies before writing gives end of file, which counts as not locked.
    locked_ = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
}

LockHolder::~LockHolder() {
    // Close before waiting: the child sits in its read until this end closes, so the reverse order
    // would hang.
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

} // namespace portlink_test
