#pragma once

// One simulated serial line: a pseudo-terminal whose slave side the host opens
// like a serial port, and a thread on the master side that hunts requests and
// lets the devices on the line answer them.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ctlrsim/Device.h"
#include "ctlrsim/Faults.h"
#include "ctlrsim/Framing.h"
#include "ctlrsim/SimClock.h"

namespace ctlrsim {

struct LineOptions {
    std::uint32_t mainBaud = 19200; // pace of main frames
    std::uint32_t p9Baud = 9600;    // pace of P9 frames
    // A frame heard while the host's side of the line runs at another rate than
    // its format's (mainBaud, p9Baud) is garbage to every device, as on a real
    // line: it is counted (wrongRate) and nobody answers. Off: any rate goes.
    bool checkRate = true;
    // Silence after which a request that began but did not complete is given up.
    std::chrono::milliseconds frameGap{20};
    // On a paced line, reply bytes in the middle of a frame may leave together
    // up to this long after they are due (fewer wake-ups); 0: one by one.
    std::chrono::microseconds paceBatch{4000};
    // On a paced line: bytes that leave together at the line's rate, each
    // group when its last byte is due, as a receive FIFO hands them on; the
    // start and length bytes and the last byte still leave on time. 0: as
    // paceBatch says.
    std::size_t paceBurst = 0;
    // Bits a character takes on a paced line: 11, the character time the
    // transport allows, or 10, what an 8N1 character really takes.
    unsigned bitsPerChar = 11;
    std::uint64_t seed = 1;
    // When set, a symbolic link at this path follows the slave path.
    std::string linkPath;
    Faults faults;
};

struct LineCounters {
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesDiscarded = 0; // skipped while hunting
    std::uint64_t requests = 0;       // intact request frames, for any address
    std::uint64_t unanswered = 0;     // requests no device answered
    std::uint64_t replies = 0;        // replies the devices produced
    std::uint64_t dropped = 0;        // replies the line swallowed
    std::uint64_t hangUps = 0;
    std::uint64_t handlerErrors = 0;  // a handler threw or returned too much
    std::uint64_t wrongRate = 0;      // requests sent at another rate than their format's
};

// What happened to one reply, for checks that the host accepted nothing but
// what the device meant to send.
struct ReplyEvent {
    std::uint64_t sequence = 0; // 1 for the line's first reply
    FrameKind kind = FrameKind::Main;
    std::uint8_t address = 0; // of the answering device
    std::uint8_t command = 0; // of the request
    std::vector<std::uint8_t> request; // request payload
    std::vector<std::uint8_t> payload; // what the device meant to send
    FaultSet faults = 0;               // what the line did to it
    std::vector<std::uint8_t> wire;    // bytes put on the line (empty: none)
};

class Line {
public:
    using Observer = std::function<void(const ReplyEvent&)>;

    // Opens the pseudo-terminal (std::system_error when that fails); serving
    // begins with Start.
    explicit Line(LineOptions options = {});
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // What the host opens, e.g. /dev/pts/7. Changes after a reconnect.
    std::string SlavePath() const;
    const std::string& LinkPath() const noexcept { return options_.linkPath; }

    // The line owns its devices; they share the line's clock.
    Device& Add(std::unique_ptr<Device> device);
    template <class D, class... Args> D& Emplace(Args&&... args) {
        auto device = std::make_unique<D>(std::forward<Args>(args)...);
        D& ref = *device;
        Add(std::move(device));
        return ref;
    }
    std::vector<Device*> Devices() const;
    Device* Find(std::uint8_t address) const;

    void Start();
    // Prompt: wakes the thread out of any wait and joins it.
    void Stop();
    bool Running() const noexcept { return running_.load(); }

    void SetFaults(const Faults& faults);
    Faults GetFaults() const;
    void SetObserver(Observer observer);

    // The far end goes away: the master side is closed and the host's port sees
    // a hang-up. Reconnect opens a new pseudo-terminal (a new slave path; the
    // link follows).
    void HangUp();
    void Reconnect();
    bool Connected() const;

    SimClock& Clock() noexcept { return *clock_; }
    const std::shared_ptr<SimClock>& SharedClock() const noexcept { return clock_; }
    LineCounters Counters() const;
    std::uint32_t BaudOf(FrameKind kind) const noexcept;

    // The rate the tty is set to by whoever has it open (a serial device
    // server, say); 0 when it is no standard rate. Requests note it as they
    // arrive: RatesSeen lists each change, with the kind of the request that
    // first arrived at the new rate.
    struct RateSeen {
        FrameKind kind;
        std::uint32_t baud;
    };
    std::uint32_t RateInForce() const;
    // Turns the check of each frame's rate (LineOptions::checkRate) on or off
    // at any time: off for a link that carries no rate (raw TCP).
    void CheckRate(bool on) noexcept { checkRate_.store(on); }
    std::vector<RateSeen> RatesSeen() const;

    // Time for n bytes at 11 bits per byte (or at `bits` per byte).
    static std::chrono::nanoseconds WireTime(std::size_t bytes, std::uint32_t baud, unsigned bits = 11) noexcept;

private:
    void openPty();
    void closePty();
    void updateLink();
    void serve();
    void wake();
    void drainWake();
    // Waits until `until`; false when the line is stopping or hanging up.
    bool waitUntil(SteadyClock::time_point until);
    void readInput();
    void process(const Request& request);
    // Writes a reply frame from `start` on (paced when the faults say so).
    void sendAt(SteadyClock::time_point start, SteadyClock::duration charTime, const std::vector<std::uint8_t>& frame);
    void sendLateDue();
    struct LateReply {
        SteadyClock::time_point at;
        SteadyClock::duration charTime;
        std::vector<std::uint8_t> frame;
    };
    std::vector<LateReply> late_; // serve thread only
    bool writeAll(const std::uint8_t* data, std::size_t size);
    void doHangUp(bool scheduleReconnect);
    void runControl();
    double draw();
    bool hits(const FaultRule& rule, std::uint64_t sequence);

    LineOptions options_;
    std::shared_ptr<SimClock> clock_ = std::make_shared<SimClock>();

    mutable std::mutex ptyMutex_; // fds and path; the serving thread alone uses the fds while running
    int master_ = -1;
    int slaveHold_ = -1; // keeps the slave open so the master never sees a hang-up
    std::string slavePath_;
    int wakeRead_ = -1, wakeWrite_ = -1;

    mutable std::mutex devicesMutex_;
    std::vector<std::unique_ptr<Device>> devices_;

    mutable std::mutex ratesMutex_;
    std::vector<RateSeen> ratesSeen_;
    mutable std::mutex faultsMutex_;
    Faults faults_;
    Observer observer_;
    std::mt19937_64 rng_;

    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};

    // Requests from other threads to the serving thread.
    std::mutex controlMutex_;
    std::condition_variable controlDone_;
    std::atomic<bool> wantHangUp_{false}; // also cuts short a reply being waited for or sent
    bool wantReconnect_ = false;

    FrameHunter hunter_;
    SteadyClock::time_point lineFreeAt_{};
    std::optional<SteadyClock::time_point> reconnectAt_;
    std::uint64_t replySequence_ = 0;
    std::array<std::uint64_t, 256> writesSeen_{}; // requests per command code, for refusals

    struct AtomicCounters {
        std::atomic<std::uint64_t> bytesReceived{0}, requests{0}, unanswered{0}, replies{0}, dropped{0},
            hangUps{0}, handlerErrors{0}, wrongRate{0};
    } counters_;
    std::uint32_t heardBaud_ = 0; // the host's rate when the last bytes came (0: not known)
    std::atomic<bool> checkRate_{true};
    std::atomic<std::uint64_t> discarded_{0};
};

} // namespace ctlrsim
