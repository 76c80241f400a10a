/*
 * Plays a serial line on a pseudo-terminal. One thread polls the master side, feeds what it reads
 * to the frame hunter, offers each request found to the devices and sends the first reply back,
 * altered, delayed or withheld as the fault rules decide. Other threads steer it with flags and a
 * wake pipe that cuts its waits short; HangUp and Reconnect then block until it has obeyed. While
 * the thread runs, the hunter, the late replies and the line timing belong to it alone, whereas
 * descriptors, faults, devices and seen rates each have a mutex. Random choices come from one
 * seeded generator, so the order of draws matters.
 */
#include "ctlrsim/Line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

namespace ctlrsim {

namespace {

// Reads errno at the moment of the throw, so a caller that cleans up first has to save and restore
// it.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// With VMIN and VTIME at 0 a read never waits for bytes. The speed is only a starting value: the
// host may set another, which RateInForce reads back. A descriptor that is no terminal is left as
// it is.
void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    tcsetattr(fd, TCSANOW, &t);
}

// readInput reads until EAGAIN; on a blocking master it would hang there once the input is used
// up.
void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// ppoll rejects a negative time, so a deadline already past becomes zero. 1.5 s becomes 1 s and
// 500000000 ns.
timespec toTimespec(SteadyClock::duration d) {
    if (d < SteadyClock::duration::zero()) d = SteadyClock::duration::zero();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

// True for a byte that could open a frame of either format. For P9 only the high four bits decide,
// so each kind covers sixteen values.
bool isStartByte(std::uint8_t b) {
    return b == framing::MainStart || (b & 0xF0) == framing::P9ReplyKind || (b & 0xF0) == framing::P9RequestKind;
}

} // namespace

// Multiplies before dividing to keep precision: one character of 11 bits at 19200 baud takes
// 572916 ns. A rate of 0 means no time at all and avoids the division by zero.
std::chrono::nanoseconds Line::WireTime(std::size_t bytes, std::uint32_t baud, unsigned bits) noexcept {
    if (baud == 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(bytes) * bits * 1000000000 / baud);
}

Line::Line(LineOptions options) : options_(std::move(options)), faults_(options_.faults), rng_(options_.seed) {
    checkRate_.store(options_.checkRate);
    int fds[2];
    // Both ends are non-blocking: drainWake reads until the pipe is empty, and wake must not stall
    // when it is full.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe2");
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    // A constructor that throws gets no destructor call, so the pipe has to be closed here.
    try {
        openPty();
    } catch (...) {
        ::close(wakeRead_);
        ::close(wakeWrite_);
        throw;
    }
}

Line::~Line() {
    // The thread uses the descriptors closed below, so it has to be gone first.
    Stop();
    if (!options_.linkPath.empty()) {
        char target[PATH_MAX] = {};
        const ssize_t n = readlink(options_.linkPath.c_str(), target, sizeof target - 1);
        // The link is removed only if it still points at this line's terminal; one that has been
        // replaced in the meantime stays.
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath_) unlink(options_.linkPath.c_str());
    }
    closePty();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void Line::openPty() {
    const int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) fail("posix_openpt");
    char name[128] = {};
    if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
        // close may overwrite errno, which fail reads for its message.
        const int e = errno;
        ::close(m);
        errno = e;
        fail("grantpt/unlockpt/ptsname");
    }
    // Raw before anyone opens the slave: no echo of replies back into the
    // device's input, no line editing, 8 bits.
    makeRaw(m);
    // The line keeps the slave open itself, so a host closing its port does not look like a
    // hang-up on the master. RateInForce also reads the host's settings through this descriptor.
    const int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (s < 0) {
        const int e = errno;
        ::close(m);
        errno = e;
        fail("open pty slave");
    }
    makeRaw(s);
    setNonBlocking(m);
    {
        // Published together, and only after every step has succeeded, so other threads see a
        // complete terminal or none.
        std::lock_guard lock(ptyMutex_);
        master_ = m;
        slaveHold_ = s;
        slavePath_ = name;
    }
    hunter_.Reset();
    updateLink();
}

// slavePath_ is kept, so that the destructor can still recognise its link after a hang-up.
void Line::closePty() {
    std::lock_guard lock(ptyMutex_);
    if (master_ >= 0) ::close(master_);
    if (slaveHold_ >= 0) ::close(slaveHold_);
    master_ = slaveHold_ = -1;
}

// The new link is made beside the old one and renamed over it in one step, so the path does not
// vanish in between. A leftover temporary link would make symlink fail, hence the first unlink.
// Failures are silent: the terminal is then reachable by SlavePath only.
void Line::updateLink() {
    if (options_.linkPath.empty()) return;
    const std::string tmp = options_.linkPath + ".new";
    unlink(tmp.c_str());
    if (symlink(SlavePath().c_str(), tmp.c_str()) == 0) {
        if (rename(tmp.c_str(), options_.linkPath.c_str()) != 0) unlink(tmp.c_str());
    }
}

std::string Line::SlavePath() const {
    std::lock_guard lock(ptyMutex_);
    return slavePath_;
}

bool Line::Connected() const {
    std::lock_guard lock(ptyMutex_);
    return master_ >= 0;
}

Device& Line::Add(std::unique_ptr<Device> device) {
    if (!device) throw std::invalid_argument("no device");
    // The device joins the line's clock before the thread can find it in the list.
    device->UseClock(clock_);
    std::lock_guard lock(devicesMutex_);
    devices_.push_back(std::move(device));
    return *devices_.back();
}

// Hands out a copy of the pointers, so requests can be dispatched without holding the mutex while
// handlers run.
std::vector<Device*> Line::Devices() const {
    std::lock_guard lock(devicesMutex_);
    std::vector<Device*> out;
    for (const auto& d : devices_) out.push_back(d.get());
    return out;
}

Device* Line::Find(std::uint8_t address) const {
    std::lock_guard lock(devicesMutex_);
    for (const auto& d : devices_)
        if (d->Address() == address) return d.get();
    return nullptr;
}

void Line::SetFaults(const Faults& faults) {
    std::lock_guard lock(faultsMutex_);
    faults_ = faults;
}

Faults Line::GetFaults() const {
    std::lock_guard lock(faultsMutex_);
    return faults_;
}

void Line::SetObserver(Observer observer) {
    std::lock_guard lock(faultsMutex_);
    observer_ = std::move(observer);
}

// Each counter is read by itself; while the thread runs, the figures need not belong to one
// instant.
LineCounters Line::Counters() const {
    LineCounters c;
    c.bytesReceived = counters_.bytesReceived.load();
    c.bytesDiscarded = discarded_.load();
    c.requests = counters_.requests.load();
    c.unanswered = counters_.unanswered.load();
    c.replies = counters_.replies.load();
    c.dropped = counters_.dropped.load();
    c.hangUps = counters_.hangUps.load();
    c.handlerErrors = counters_.handlerErrors.load();
    c.wrongRate = counters_.wrongRate.load();
    return c;
}

// 0 means that the rate is unknown: no terminal, or a speed outside this list. Callers treat it as
// nothing to compare with.
std::uint32_t Line::RateInForce() const {
    std::lock_guard lock(ptyMutex_);
    termios t{};
    if (slaveHold_ < 0 || tcgetattr(slaveHold_, &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

std::vector<Line::RateSeen> Line::RatesSeen() const {
    std::lock_guard lock(ratesMutex_);
    return ratesSeen_;
}

std::uint32_t Line::BaudOf(FrameKind kind) const noexcept {
    return kind == FrameKind::P9 ? options_.p9Baud : options_.mainBaud;
}

// ---- thread control ----

void Line::Start() {
    // The exchange makes a second Start do nothing. stop_ has to be cleared before the thread
    // exists, or it would leave at once.
    if (running_.exchange(true)) return;
    stop_.store(false);
    drainWake();
    thread_ = std::thread([this] { serve(); });
}

void Line::Stop() {
    if (!running_.load()) return;
    // The flag is set before the wake; the other way round the thread could wake, find nothing to
    // do and sleep again.
    stop_.store(true);
    wake();
    if (thread_.joinable()) thread_.join();
    running_.store(false);
    runControl(); // what was asked of the thread as it stopped
}

void Line::wake() {
    const char c = 1;
    [[maybe_unused]] const ssize_t r = ::write(wakeWrite_, &c, 1); // a full pipe already wakes
}

void Line::drainWake() {
    char buf[64];
    while (::read(wakeRead_, buf, sizeof buf) > 0) {
    }
}

// With the thread running, this sets the flag and waits for runControl to clear it; the flag also
// breaks off a reply being sent. It must not be called from an observer or a device handler,
// because those run on the very thread it waits for.
void Line::HangUp() {
    std::unique_lock lock(controlMutex_);
    if (!running_.load()) {
        lock.unlock();
        doHangUp(false);
        return;
    }
    wantHangUp_ = true;
    wake();
    controlDone_.wait(lock, [this] { return !wantHangUp_.load() || !running_.load(); });
}

// A line that is still open stays as it is. Without the thread, a failure to open reaches the
// caller as an exception; with it, the line just stays away and the caller checks Connected.
void Line::Reconnect() {
    std::unique_lock lock(controlMutex_);
    if (!running_.load()) {
        lock.unlock();
        reconnectAt_.reset();
        if (!Connected()) openPty();
        return;
    }
    wantReconnect_ = true;
    wake();
    controlDone_.wait(lock, [this] { return !wantReconnect_ || !running_.load(); });
}

void Line::runControl() {
    std::lock_guard lock(controlMutex_);
    // The hang-up goes first, so that asking for both yields a fresh terminal. Each flag is
    // cleared after its work, since the waiting callers take it as the sign that the work is done.
    if (wantHangUp_.load()) {
        doHangUp(false);
        wantHangUp_.store(false);
    }
    if (wantReconnect_) {
        reconnectAt_.reset();
        if (!Connected()) {
            try {
                openPty();
            } catch (const std::system_error&) {
                // No pseudo-terminal to be had: the line stays away.
            }
        }
        wantReconnect_ = false;
    }
    controlDone_.notify_all();
}

// Does nothing, and counts nothing, when the line is already away. Only the hang-up fault passes
// true; a hang-up by request or after a read error waits for Reconnect.
void Line::doHangUp(bool scheduleReconnect) {
    if (!Connected()) return;
    closePty();
    hunter_.Reset();
    late_.clear(); // replies of the line that went away
    counters_.hangUps.fetch_add(1);
    reconnectAt_.reset();
    if (scheduleReconnect) {
        const auto after = GetFaults().reconnectAfter;
        if (after) reconnectAt_ = SteadyClock::now() + *after;
    }
}

// ---- serving ----

bool Line::waitUntil(SteadyClock::time_point until) {
    // Returns true once the time has come, false when a stop or hang-up cuts the wait short; those
    // are tested first, so they win over a time already past. Any other wake-up only leads to
    // waiting for the rest.
    for (;;) {
        if (stop_.load() || wantHangUp_.load()) return false;
        const auto now = SteadyClock::now();
        if (now >= until) return true;
        pollfd p{wakeRead_, POLLIN, 0};
        const timespec ts = toTimespec(until - now);
        const int r = ppoll(&p, 1, &ts, nullptr);
        if (r > 0) drainWake();
    }
}

void Line::serve() {
    while (!stop_.load()) {
        runControl();
        if (reconnectAt_ && SteadyClock::now() >= *reconnectAt_) {
            reconnectAt_.reset();
            // The schedule is cleared before the attempt, so a failure is not retried: the line
            // stays away until Reconnect is called.
            try {
                openPty();
            } catch (const std::system_error&) {
            }
        }

        int masterFd;
        {
            std::lock_guard lock(ptyMutex_);
            masterFd = master_;
        }
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {masterFd, POLLIN, 0}};
        const nfds_t count = masterFd >= 0 ? 2 : 1;

        // Sleeps until the earliest thing due: the end of the gap after a partial frame, a late
        // reply, or the reopening while the line is away. With a gap ending in 50 ms and a late
        // reply due in 30 ms it wakes after 30. With nothing due it sleeps until input or a wake.
        std::optional<SteadyClock::time_point> until;
        if (masterFd >= 0 && hunter_.Pending()) until = hunter_.LastByteAt() + options_.frameGap;
        if (masterFd < 0 && reconnectAt_) until = reconnectAt_;
        for (const auto& l : late_)
            if (masterFd >= 0 && (!until || l.at < *until)) until = l.at;
        timespec ts{};
        if (until) ts = toTimespec(*until - SteadyClock::now());
        const int r = ppoll(fds, count, until ? &ts : nullptr, nullptr);
        if (r < 0 && errno != EINTR) {
            waitUntil(SteadyClock::now() + std::chrono::milliseconds(10)); // never spin on a failing poll
            continue;
        }
        if (fds[0].revents & POLLIN) drainWake();
        if (stop_.load()) break;
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) readInput();

        if (hunter_.Pending() && SteadyClock::now() - hunter_.LastByteAt() >= options_.frameGap) hunter_.Abandon();
        // One read can bring several requests; they are handled in order before the next poll.
        while (!stop_.load()) {
            auto request = hunter_.Next();
            if (!request) break;
            process(*request);
        }
        if (masterFd >= 0) sendLateDue();
        discarded_.store(hunter_.Discarded());
    }
}

void Line::readInput() {
    std::uint8_t buf[512];
    for (;;) {
        int fd;
        {
            std::lock_guard lock(ptyMutex_);
            fd = master_;
        }
        if (fd < 0) return;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            counters_.bytesReceived.fetch_add(static_cast<std::uint64_t>(n));
            // The rate is noted as the bytes come in, because the host may have changed its port
            // by the time the request is processed.
            if (checkRate_.load()) heardBaud_ = RateInForce();
            hunter_.Feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)), SteadyClock::now());
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // The master side failed (the slave is held open, so this is not the
        // host closing its port): treat it as the line gone.
        doHangUp(false);
        return;
    }
}

// Keeps the top 53 bits of a 64-bit draw and scales them into 0 up to but not including 1, so a
// share of 1 hits every time and a share of 0 never.
double Line::draw() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }

bool Line::hits(const FaultRule& rule, std::uint64_t sequence) {
    const double u = draw(); // drawn whatever the rule, so runs stay repeatable
    // Either condition is enough. With everyNth at 5, the sequence numbers 5, 10 and 15 hit; 0
    // switches counting off and must be tested before the remainder is taken.
    return (rule.everyNth > 0 && sequence % rule.everyNth == 0) || u < rule.share;
}

void Line::process(const Request& request) {
    counters_.requests.fetch_add(1);
    if (const std::uint32_t rate = RateInForce(); rate != 0) {
        std::lock_guard lock(ratesMutex_);
        // Only a change is recorded: 9600, 9600, 19200, 9600 leaves three entries. It is done
        // before the rate check below, so requests ignored for their rate show up as well.
        if (ratesSeen_.empty() || ratesSeen_.back().baud != rate) ratesSeen_.push_back({request.kind, rate});
    }
    // An unknown rate (0) is let through. On a mismatch the devices are not asked, so their own
    // counters do not move.
    if (checkRate_.load() && heardBaud_ != 0 && heardBaud_ != BaudOf(request.kind)) {
        counters_.wrongRate.fetch_add(1);
        counters_.unanswered.fetch_add(1);
        return;
    }
    Faults faults;
    Observer observer;
    {
        // The copies give the whole request one set of faults and let the observer run without the
        // lock, so it may call SetFaults itself.
        std::lock_guard lock(faultsMutex_);
        faults = faults_;
        observer = observer_;
    }
    const auto charTime = WireTime(1, BaudOf(request.kind), options_.bitsPerChar);

    // On a paced line the request is complete once its last byte has had time
    // to arrive, and it occupies the line until then whoever it is for.
    SteadyClock::time_point arrived = SteadyClock::now();
    if (faults.pace) {
        // With 1 ms per character, 8 bytes whose first came at 100 ms are complete at 108 ms; if
        // the line was busy until 104 ms, at 112 ms.
        arrived = std::max(request.firstByteAt, lineFreeAt_) + charTime * static_cast<std::int64_t>(request.frame.size());
        lineFreeAt_ = arrived;
    }

    Reply reply;
    Device* answering = nullptr;
    bool refused = false;
    // A refused write is answered with its status by the device it was for,
    // which does not carry it out.
    if (request.kind == FrameKind::Main && !request.IsBroadcast()) {
        for (const Refusal& refusal : faults.refusals) {
            // The first enabled refusal for the command decides alone, hit or miss. The nth count
            // is kept per command, so other commands do not shift it.
            if (refusal.command != request.command || !refusal.rule.Enabled()) continue;
            const std::uint64_t nth = ++writesSeen_[request.command];
            if (!hits(refusal.rule, nth)) break;
            for (Device* d : Devices())
                if (d->IsFor(request)) {
                    // The device never sees the request, so neither its state nor its counters
                    // change. If no device matches, the normal path below runs and stays
                    // unanswered.
                    reply = std::vector<std::uint8_t>{refusal.status};
                    answering = d;
                    refused = true;
                    break;
                }
            break;
        }
    }
    // Devices are asked even after one has answered, since a broadcast is meant for them all. The
    // first reply in the order they were added is sent, and an exception in one does not keep the
    // request from the rest.
    for (Device* d : refused ? std::vector<Device*>{} : Devices()) {
        try {
            Reply r = d->Dispatch(request);
            if (r && !reply) {
                reply = std::move(r);
                answering = d;
            }
        } catch (const std::exception&) {
            counters_.handlerErrors.fetch_add(1);
        }
    }
    if (!reply) {
        counters_.unanswered.fetch_add(1);
        return;
    }
    const std::size_t maxPayload = request.kind == FrameKind::P9 ? framing::P9MaxPayload : framing::MainMaxPayload;
    // Checked before the sequence number and the draws, so an oversized reply does not shift the
    // faults of later ones.
    if (reply->size() > maxPayload) {
        counters_.handlerErrors.fetch_add(1);
        return;
    }
    counters_.replies.fetch_add(1);
    // Numbers replies, not requests: "every:5" means each fifth reply.
    const std::uint64_t seq = ++replySequence_;

    // Decide the faults (a fixed number of draws per reply).
    FaultSet applied = 0;
    auto decide = [&](const FaultRule& rule, Fault f) {
        if (hits(rule, seq)) applied = applied | f;
    };
    // The order of these calls is the order of the draws; changing it gives other faults for the
    // same seed.
    decide(faults.noise, Fault::Noise);
    decide(faults.corruptChecksum, Fault::CorruptChecksum);
    decide(faults.drop, Fault::Drop);
    decide(faults.wrongCommand, Fault::WrongCommand);
    decide(faults.wrongDestination, Fault::WrongDestination);
    decide(faults.truncate, Fault::Truncate);
    decide(faults.tooLong, Fault::TooLong);
    decide(faults.late, Fault::Late);
    decide(faults.hangUp, Fault::HangUp);
    decide(faults.startNoise, Fault::StartNoise);
    if (refused) applied = applied | Fault::Refused;
    // Drawn for every reply, late or not, so that runs stay repeatable.
    const double lateDraw = draw();

    ReplyEvent event;
    event.sequence = seq;
    event.kind = request.kind;
    event.address = answering->Address();
    event.command = request.command;
    event.request = request.payload;
    // The payload as the device gave it; wire, set further down, holds what the faults made of it.
    event.payload = *reply;

    std::vector<std::uint8_t> sent = *reply;
    if (Has(applied, Fault::TooLong)) {
        const std::size_t extra = std::min(faults.tooLongExtra, maxPayload - sent.size());
        // A reply already at the maximum cannot grow, so the flag is taken back and the event does
        // not report a fault that did not happen.
        if (extra == 0) applied &= ~static_cast<FaultSet>(Fault::TooLong);
        for (std::size_t i = 0; i < extra; ++i) sent.push_back(static_cast<std::uint8_t>(rng_()));
    }
    std::uint8_t destination = request.source;
    if (Has(applied, Fault::WrongDestination)) {
        destination = static_cast<std::uint8_t>(request.source ^ 0x01);
        // Flipping the lowest bit could produce a broadcast address, which a host might accept;
        // another bit is flipped then.
        if (destination == framing::MainBroadcast || destination == framing::P9Broadcast)
            destination = static_cast<std::uint8_t>(request.source ^ 0x02);
    }
    std::vector<std::uint8_t> frame;
    if (request.kind == FrameKind::P9) {
        // A P9 reply carries the request's command plus one, a main reply the command itself. The
        // fault flips the lowest bit, so P9 request 0x10, normally answered with 0x11, gets 0x10.
        std::uint8_t command = static_cast<std::uint8_t>(request.command + 1);
        if (Has(applied, Fault::WrongCommand)) command ^= 0x01;
        frame = framing::P9Reply(destination, answering->Address(), command, sent);
    } else {
        std::uint8_t command = request.command;
        if (Has(applied, Fault::WrongCommand)) command ^= 0x01;
        frame = framing::MainFrame(destination, answering->Address(), command, sent);
    }
    // Changed after the frame is built, or the builder would compute a matching checksum.
    if (Has(applied, Fault::CorruptChecksum)) frame.back() ^= 0x01;
    // At least one byte stays and at least one is lost: a frame of 10 bytes keeps 1 to 9.
    if (Has(applied, Fault::Truncate)) frame.resize(1 + static_cast<std::size_t>(rng_() % (frame.size() - 1)));
    if (Has(applied, Fault::Noise)) {
        const std::size_t n = 1 + static_cast<std::size_t>(rng_() % std::max<std::size_t>(1, faults.noiseBytesMax));
        std::vector<std::uint8_t> junk;
        while (junk.size() < n) {
            const auto b = static_cast<std::uint8_t>(rng_());
            // Bytes that could open a frame are drawn again, so this noise cannot swallow the real
            // frame; StartNoise is the fault that does try that.
            if (!isStartByte(b)) junk.push_back(b);
        }
        frame.insert(frame.begin(), junk.begin(), junk.end());
    }
    if (Has(applied, Fault::StartNoise)) {
        // A false start of either format: a start byte and what looks like a
        // length, then junk; the real frame follows.
        const std::size_t n = 2 + static_cast<std::size_t>(rng_() % std::max<std::size_t>(1, faults.noiseBytesMax));
        std::vector<std::uint8_t> junk;
        while (junk.size() < n) junk.push_back(static_cast<std::uint8_t>(rng_()));
        junk[0] = (rng_() & 1) ? framing::MainStart : static_cast<std::uint8_t>(framing::P9ReplyKind | (rng_() & 0x0F));
        // Gives the main format a length of 6 to 45, small enough to be believed.
        if (junk[0] == framing::MainStart) junk[1] = static_cast<std::uint8_t>(6 + rng_() % 40);
        frame.insert(frame.begin(), junk.begin(), junk.end());
    }
    const bool silent = Has(applied, Fault::Drop) || Has(applied, Fault::HangUp);
    if (!silent) event.wire = frame;
    event.faults = applied;
    // Called before the first byte leaves, so the event is known by the time the host has the
    // reply. It runs on the serving thread and holds up the line while it works.
    if (observer) observer(event);

    // Tested before Drop: a reply with both faults hangs up and is not counted as dropped.
    if (Has(applied, Fault::HangUp)) {
        doHangUp(true);
        return;
    }
    if (Has(applied, Fault::Drop)) {
        counters_.dropped.fetch_add(1);
        return;
    }

    auto start = std::max(SteadyClock::now(), arrived) + faults.replyDelay;
    if (Has(applied, Fault::Late)) {
        // The added 1 makes the upper bound reachable: with 100 to 300 ms and a draw of 0.5, 0.5 *
        // 201 gives 100 more, so 200 ms.
        auto by = faults.lateBy;
        if (faults.lateByMax && *faults.lateByMax > by)
            by += std::chrono::milliseconds(static_cast<std::int64_t>(lateDraw * static_cast<double>((*faults.lateByMax - by).count() + 1)));
        start += by;
        // A late device does not hold up the others: its reply leaves when
        // due, while the line goes on hearing and answering requests.
        late_.push_back({start, charTime, std::move(frame)});
        return;
    }
    sendAt(start, charTime, frame);
}

void Line::sendLateDue() {
    for (;;) {
        // The list is in order of requests, not of due times, so the earliest is searched for each
        // time.
        auto due = std::min_element(late_.begin(), late_.end(),
                                    [](const LateReply& a, const LateReply& b) { return a.at < b.at; });
        if (due == late_.end() || due->at > SteadyClock::now()) return;
        LateReply reply = std::move(*due);
        late_.erase(due);
        sendAt(reply.at, reply.charTime, reply.frame);
    }
}

void Line::sendAt(SteadyClock::time_point start, SteadyClock::duration charTime, const std::vector<std::uint8_t>& frame) {
    // Read again here, so a late reply is paced by the setting in force when it leaves.
    const Faults faults = GetFaults();
    if (!waitUntil(start)) return;
    if (!faults.pace) {
        writeAll(frame.data(), frame.size());
        return;
    }
    // Byte i is complete on the host's side i + 1 character times after the
    // start. No byte leaves early. The first two (start and length, which the
    // host times the rest of the frame by) and the last leave on time; the
    // ones between may wait up to paceBatch to leave together, which saves
    // wake-ups and changes nothing the host can see at the end of the frame.
    const std::size_t n = frame.size();
    // Counted from the start and not from the previous byte, so a late wake-up does not add up: at
    // 1 ms per character byte 9 is due 10 ms after the start.
    auto deadline = [&](std::size_t i) { return start + charTime * static_cast<std::int64_t>(i + 1); };
    std::size_t done = 0;
    SteadyClock::time_point lastWrite = start;
    while (done < n) {
        const auto now = SteadyClock::now();
        std::size_t due = done;
        while (due < n && deadline(due) <= now) ++due;
        // After oversleeping, everything due by now goes out in one write.
        if (due > done) {
            if (!writeAll(frame.data() + done, due - done)) return;
            done = due;
            lastWrite = now;
            continue;
        }
        auto next = deadline(done);
        if (done >= 2 && done + 1 < n) {
            // Bursts are counted from byte 2. With a burst of 4, bytes 2 to 5 leave when byte 5 is
            // due, then 6 to 9; the remainder brings a send that stopped at 7 back to the same
            // boundary, 9. The last byte is the limit.
            if (options_.paceBurst > 1)
                next = deadline(std::min(n - 1, done + options_.paceBurst - 1 - (done - 2) % options_.paceBurst));
            else
                next = std::min(std::max(next, lastWrite + options_.paceBatch), deadline(n - 1));
        }
        if (!waitUntil(next)) return;
    }
    // The line is taken until the last byte is through; the arrival of the next paced request is
    // reckoned from here.
    lineFreeAt_ = deadline(n - 1);
}

bool Line::writeAll(const std::uint8_t* data, std::size_t size) {
    // One limit for the whole frame, however many partial writes it takes. False means that some
    // of it may not have been sent.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(1);
    std::size_t done = 0;
    while (done < size) {
        int fd;
        {
            std::lock_guard lock(ptyMutex_);
            fd = master_;
        }
        if (fd < 0) return false;
        const ssize_t k = ::write(fd, data + done, size - done);
        if (k > 0) {
            done += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EAGAIN) {
            // Nobody reads the slave side and its queue is full.
            const auto now = SteadyClock::now();
            if (now >= deadline || stop_.load() || wantHangUp_.load()) return false;
            pollfd p[2] = {{fd, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
            // Waits in slices of at most 50 ms, so that the deadline and the stop and hang-up
            // flags are looked at again.
            const timespec ts = toTimespec(std::min<SteadyClock::duration>(deadline - now, std::chrono::milliseconds(50)));
            if (ppoll(p, 2, &ts, nullptr) > 0 && (p[1].revents & POLLIN)) drainWake();
            continue;
        }
        return false;
    }
    return true;
}

// ---- fault rules ----

Refusal Refusal::Parse(const std::string& text) {
    auto bad = [&] {
        return std::invalid_argument("not a refusal: \"" + text + "\" (use CMD:RATE[:STATUS], e.g. 0x81:every:1 or 0x85:0.5:0xFA)");
    };
    auto byte = [&](const std::string& t) {
        std::size_t used = 0;
        unsigned long v = 0;
        try {
            // Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal, so 010 is 8.
            v = std::stoul(t, &used, 0);
        } catch (const std::exception&) {
            throw bad();
        }
        // Rejects trailing characters, as in "12x", and values that do not fit a byte.
        if (used != t.size() || v > 0xFF) throw bad();
        return static_cast<std::uint8_t>(v);
    };
    const auto first = text.find(':');
    if (first == std::string::npos) throw bad();
    Refusal r;
    r.command = byte(text.substr(0, first));
    std::string rest = text.substr(first + 1);
    // The status is a last part that is not the N of "every:N".
    const auto last = rest.rfind(':');
    // In "0x81:every:1" the text before the last colon is "every", so there is no status and the
    // default stays. "0x81:every:1:0xFA" has "every:1" there, so 0xFA is the status and "every:1"
    // the rate.
    if (last != std::string::npos && rest.substr(0, last) != "every") {
        r.status = byte(rest.substr(last + 1));
        rest = rest.substr(0, last);
    }
    r.rule = FaultRule::Parse(rest);
    return r;
}

FaultRule FaultRule::Parse(const std::string& text) {
    auto bad = [&] { return std::invalid_argument("not a fault rate: \"" + text + "\" (use 0.1, 10% or every:5)"); };
    if (text.rfind("every:", 0) == 0) {
        const std::string n = text.substr(6);
        // Digits only, so no sign or space gets through, and at most nine of them, so that the
        // number fits 32 bits.
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 9) throw bad();
        return Every(static_cast<std::uint32_t>(std::stoul(n)));
    }
    std::string number = text;
    double scale = 1.0;
    if (!number.empty() && number.back() == '%') {
        number.pop_back();
        // "10%" becomes 10 * 0.01, a share of 0.1.
        scale = 0.01;
    }
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(number, &used);
    } catch (const std::exception&) {
        throw bad();
    }
    if (used != number.size()) throw bad();
    value *= scale;
    // Written as a negated range so that NaN, which stod accepts as "nan", fails as well. "150%"
    // gives 1.5 and is rejected.
    if (!(value >= 0.0 && value <= 1.0)) throw bad();
    return Share(value);
}

} // namespace ctlrsim
