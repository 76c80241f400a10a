#pragma once

// A pseudo-terminal pair for transport tests: the port under test opens the
// slave path, the test plays the controller on the master side.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <termios.h>

#include "portlink/CommunicationChannel.h"

namespace portlink_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using Telvik::IO::CommunicationInterfaces::FrameFormat;

// Frames as a controller sends them.
Bytes MainReply(std::uint8_t command, const Bytes& payload, std::uint8_t destination = 0x00,
                std::uint8_t source = 0x01);
Bytes P9Reply(std::uint8_t requestCommand, const Bytes& payload, std::uint8_t destination = 0x00,
              std::uint8_t source = 0x01);
Bytes Concat(std::initializer_list<Bytes> parts);

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const noexcept { return slavePath_; }
    int Master() const noexcept { return master_; }
    bool MasterOpen() const noexcept { return master_ >= 0; }
    void CloseMaster();

    // Everything is written, waiting for room if the queue is full.
    void Write(std::span<const std::uint8_t> bytes);
    // Whatever arrives until the deadline (non-blocking reads under poll).
    Bytes ReadFor(milliseconds duration);

    // The slave's line settings as seen from the master side (a Linux pty
    // reports and changes the slave's termios through its master).
    termios SlaveTermios() const;
    void SetSlaveTermios(const termios& t);

private:
    int master_ = -1;
    std::string slavePath_;
};

// The controller: a thread that collects the frames the port sends and hands
// each complete one to a responder, which answers (or not) on the master fd.
class FakeDevice {
public:
    // request: the whole frame; index: 0 for the first request, 1 for the next...
    using Responder = std::function<void(PtyPair& pty, const Bytes& request, int index)>;

    FakeDevice(PtyPair& pty, FrameFormat format, Responder responder);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    // Waits a little for late bytes, then stops the thread. Idempotent.
    void Stop(milliseconds settle = milliseconds(30));
    std::vector<Bytes> Requests() const;
    Bytes Raw() const;

    // Responders for the common cases.
    static Responder Silent();
    static Responder Always(Bytes reply, milliseconds delay = milliseconds(0));
    static Responder Sequence(std::vector<Bytes> replies); // reply i to request i; silent after

private:
    void Run();
    bool ExtractFrame(Bytes& frame);

    PtyPair& pty_;
    FrameFormat format_;
    Responder responder_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Bytes> requests_;
    Bytes raw_;
    Bytes pending_;
    std::thread thread_;
};

// Cooked settings of a terminal as typically found: canonical input, echo,
// CR/LF translation, XON/XOFF and output processing, at 38400 baud.
termios CookedAt38400(termios t);

// Process CPU time (all threads), for checks that nothing spins.
std::chrono::nanoseconds ProcessCpuTime();

// A scratch directory removed with its contents at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
};

bool PathExists(const std::string& path);

// Another process that opens a device and holds an exclusive flock on it
// until this object is destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    // The holder's process id; 0 when it could not take the lock.
    int Pid() const noexcept { return locked_ ? pid_ : 0; }

private:
    int pid_ = -1;
    int release_ = -1; // closing it lets the holder go
    bool locked_ = false;
};

} // namespace portlink_test
