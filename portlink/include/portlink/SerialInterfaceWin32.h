#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portlink/AbstractCommunicationInterfaces.h"
#include "portlink/ExchangeReport.h"
#include "portlink/Export.h"
#include "portlink/PortOpenFailure.h"

namespace Telvik::IO::CommunicationInterfaces {

namespace platform {
class SerialLine; // the operating system's serial device, see the platform layer
struct ReadTimeouts;
}

// Fixed settings of one port object.
struct SerialInterfaceWin32Values {
    std::uint8_t ownAddress = 0;        // sent as source, expected as reply destination
    std::uint8_t reserved = 100;        // no operation reads it
    std::uint32_t responseTimeoutMs = 300;
    std::uint32_t attempts = 3;
    // How long after a request its answer may still come when it did not
    // come in the exchange's windows. A later request of the same command to
    // the same device waits for such answers first (up to this long after
    // their request), unless it is the very same request; a request to
    // another device, or another command, does not (the source and the
    // command tell them apart). They are kept across a close and an open of
    // the port, also by another program.
    std::uint32_t owedAnswerMs = 4500;
};

// Elapsed-time check on the monotonic clock.
class PORTLINK_API StopWatch {
public:
    StopWatch() noexcept : start_(std::chrono::steady_clock::now()) {}
    // True when strictly more than limitMs milliseconds have passed.
    bool IsTimeElapsed(std::uint32_t limitMs) const noexcept;

private:
    std::chrono::steady_clock::time_point start_;
};

// The serial port: the master's side of the half-duplex exchange with the
// retry pattern of the line protocol. The name is kept for the callers'
// sake; the operating-system layer below it is chosen when the library is built.
//
// One object serves every channel of its line, from any thread: each exchange
// holds the port's lock from its first byte written to its last byte read, so
// that exchanges of two threads never interleave, and everything the object
// keeps about the line is read and written under that lock.
class PORTLINK_API SerialInterfaceWin32 : public AbstractCommunicationInterfaces {
public:
    static constexpr std::uint32_t MainFormatBaud = 19200;
    static constexpr std::uint32_t P9FormatBaud = 9600;
    static constexpr std::uint32_t DefaultBaud = 9600;

    explicit SerialInterfaceWin32(CommunicationInterfacesTypes type, std::string name = {});
    // A port with other fixed settings (a faster line for tests, say).
    SerialInterfaceWin32(CommunicationInterfacesTypes type, std::string name, SerialInterfaceWin32Values values);
    ~SerialInterfaceWin32() override;

    // Applies the rate only when it differs from the one last confirmed in
    // force by reading the settings back.
    bool Speed_Set(std::uint32_t baud) override;
    std::uint32_t Speed_Get() override;
    bool open(std::uint32_t baud) override;
    bool open() override;
    bool read(std::uint8_t command, void* reply, std::uint32_t capacity) override;
    bool write(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length) override;
    bool send_msg(std::uint8_t address, std::uint8_t command, const void* request, std::uint32_t requestLength,
                  void* reply, std::uint32_t capacity) override;
    bool send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                     std::uint32_t requestLength, void* reply, std::uint32_t capacity) override;
    bool close() override;
    std::uint32_t Interfaces_Get(PortNameList& names) override;
    bool send_once(std::uint8_t address, std::uint8_t command, const void* request, std::uint32_t requestLength,
                   void* reply, std::uint32_t capacity) override;

    virtual bool read_P9(std::uint8_t command, void* reply, std::uint32_t capacity);
    virtual bool write_P9(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length);

    bool IsOpen() const noexcept;
    // Why the last open failed (kind None after an open that succeeded).
    PortOpenFailure OpenFailure_Get() const;
    const SerialInterfaceWin32Values& Values() const noexcept { return values_; }

    // Timing of the current line settings.
    float SecondsPerCharacter() const noexcept;
    std::uint32_t Speed_TimeMsToSend(std::uint32_t characters) const noexcept;
    std::uint32_t Speed_TimeUsToSend(std::uint32_t characters) const noexcept;
    std::chrono::steady_clock::time_point LineFreeAt() const noexcept;

protected:
    void Wait_IfMustThenWait() const;
    void Wait_OnDone(std::uint32_t characters) const;

private:
    enum class FrameKind : std::uint8_t { Main, P9 };
    // Answers a device still owes: copies of a request sent without their
    // answer being heard. They may still come, late, and must not be taken
    // for the answer to a later request of the same command to that device.
    struct Owed {
        FrameKind kind = FrameKind::Main;
        std::uint8_t address = 0;
        std::uint8_t command = 0;
        std::uint32_t requestHash = 0;   // of the request they answer
        // Owed to a request made before the port was last opened (by this or
        // another program): which request it was is not known, so they hold
        // up every request of the command.
        bool earlier = false;
        std::uint32_t count = 0;
        std::chrono::steady_clock::time_point lastSent{};
    };
    // What a hunt heard besides the reply, for the exchange's report.
    struct Heard;

    template <class Frame>
    bool writeFrame(std::uint8_t address, std::uint8_t command, const void* data, std::uint32_t length);
    // `windowMs`: how long the hunt listens. `address`: the device asked (a
    // valid frame from another is no reply); `settling`: frames taken off the
    // line as answers still owed, which the trace shows as discarded.
    template <class Frame>
    bool readFrame(std::uint16_t address, std::uint8_t command, void* reply, std::uint32_t capacity,
                   std::uint32_t windowMs, Heard* heard = nullptr, bool settling = false);
    template <class Frame>
    bool exchange(std::uint32_t baud, std::uint8_t address, std::uint8_t command, const void* request,
                  std::uint32_t requestLength, void* reply, std::uint32_t capacity, std::uint32_t attempts);
    // Waits a while for the answers the device owes to an earlier request of
    // this command, and takes off the line whatever else is queued. True
    // when none is awaited any longer.
    template <class Frame> bool settle(std::uint8_t address, std::uint8_t command, std::uint32_t requestHash);
    template <class Frame> void takeQueued();
    // A frame from `source` that answers `command`: one answer less owed.
    void noteAnswer(FrameKind kind, std::uint8_t source, std::uint8_t command);
    // The line is lost (hang-up, unplugged, connection dropped): opens it
    // again by the same name, trying until `until`. True when it is usable.
    bool recover(std::chrono::steady_clock::time_point until);
    // The sleep after a request, learnt per device and command.
    struct Learned {
        std::uint32_t key = 0xFFFFFFFFu;
        std::int64_t shiftUs = 0; // added to the earliest moment the longest reply can be complete
        std::int64_t stepUs = 0;  // the next step earlier
        std::int32_t hold = 0;    // wake-ups after the reply's end to stay at before stepping earlier
    };
    static constexpr unsigned kLearnedBits = 6;
    static constexpr std::int64_t kMaxShiftUs = 100000;
    Learned& learnedFor(bool p9, std::uint8_t address, std::uint8_t command);
    static void learn(Learned& learned, std::uint32_t missing, std::chrono::steady_clock::time_point woke,
                      std::chrono::nanoseconds charTime);
    // The answers owed on this line are kept in a note beside the port's
    // name, so that the next program that opens the line awaits them too.
    void noteOwed() const;
    void takeNotedOwed();
    void requireOpen() const;
    void recomputeTiming();
    // Speed_Set for a caller that holds the lock.
    bool applyRate(std::uint32_t baud);
    // Speed_TimeMsToSend for a caller that holds the lock.
    std::uint32_t timeMsToSend(std::uint32_t characters) const noexcept;
    // Reads through the bytes already taken off the line ahead of need.
    std::size_t readIn(std::uint8_t* buffer, std::size_t count, const platform::ReadTimeouts& timeouts);
    // Bytes waiting: those taken ahead first; the line is asked only when they fall short of `wanted`.
    std::size_t queuedIn(std::size_t wanted = 1);
    void purgeIn();

    // Exchanges take their turns in the order they asked, so that a thread
    // that exchanges in a loop does not keep the others off the line.
    class Turns {
    public:
        void Enter();
        void Leave();

    private:
        // A turn that is free is taken without the mutex; only a thread that
        // must wait, and the one that lets it go, use the mutex.
        std::mutex mutex_;
        std::condition_variable next_;
        std::atomic<std::uint64_t> issued_{0}, serving_{0};
        std::atomic<std::uint32_t> waiting_{0}; // threads waiting for their turn
    };

    SerialInterfaceWin32Values values_;
    Turns turns_;
    // Guards everything below. Recursive: an exchange holds it while it calls
    // the line operations, which take it as well.
    mutable std::recursive_mutex lock_;
    std::unique_ptr<platform::SerialLine> line_; // null while closed
    PortOpenFailure openFailure_;
    float secondsPerChar_ = 11.0f / 9600.0f;    // the time the timing rules allow a character
    float minSecondsPerChar_ = 10.0f / 9600.0f; // the least a character can take on the wire
    std::uint32_t baudInForce_ = 0;              // last rate really in force; 0 before the first open
    bool baudConfirmed_ = false;                 // baudInForce_ was read back after it was applied
    std::chrono::steady_clock::time_point lineFreeAt_{};
    std::vector<Owed> owed_;
    // The report of the exchange in progress, kept from one exchange to the
    // next so that its frames reuse their storage. `sent` is the last request
    // frame written, a secret's bytes masked.
    ExchangeReport report_;
    std::uint8_t lastAddress_ = 0; // of the last request written, the source `read` expects
    std::uint32_t baudWanted_ = 0; // the rate the last exchange asked for, applied again after a reopen
    // The request just written, for the read that follows it.
    struct Fresh {
        bool pending = false;
        std::uint8_t address = 0;
        std::uint32_t characters = 0;
        std::chrono::steady_clock::time_point sentAt{};
    } fresh_;
    std::array<Learned, std::size_t{1} << kLearnedBits> learned_{};
    // Bytes taken off the line in one read after the sleep for a reply, not
    // yet looked at: the reply, and whatever came behind it.
    std::array<std::uint8_t, 512> ahead_{};
    std::size_t aheadAt_ = 0, aheadEnd_ = 0;
};

} // namespace Telvik::IO::CommunicationInterfaces
