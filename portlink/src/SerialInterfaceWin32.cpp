#include "portlink/SerialInterfaceWin32.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/SerialLine.h"
#include "portlink/Exceptions.h"
#include "portlink/Frames.h"
#include "portlink/Trace.h"

namespace Telvik::IO::CommunicationInterfaces {

using platform::Clock;

namespace {

// Longest wait for the rest of a frame; keeps a corrupt rate from producing
// absurd sleeps.
constexpr std::uint32_t kMaxFrameWaitMs = 1000;

template <class Frame> constexpr std::size_t payloadOffset() {
    return std::is_same_v<Frame, SCommunicationProtocol> ? 5 : 4;
}

template <class Frame>
void trace(const std::string& port, TraceEvent::Direction direction, const Frame& frame, bool valid,
           std::uint32_t allowanceMs) {
    if (!Trace::Active()) return;
    const auto bytes = frame.frame();
    TraceEvent event{Clock::now(), port, direction, bytes, false, valid, allowanceMs};
    std::array<std::uint8_t, SCommunicationProtocol::BufferSize> masked{};
    if (ScopedTraceSecret::Active() && bytes.size() > payloadOffset<Frame>() + 1) {
        std::copy(bytes.begin(), bytes.end(), masked.begin());
        std::fill(masked.begin() + payloadOffset<Frame>(), masked.begin() + (bytes.size() - 1), 0x2A);
        event.frame = std::span<const std::uint8_t>(masked.data(), bytes.size());
        event.masked = true;
    }
    Trace::Emit(event);
}

// The parts in which the two frame formats differ.
struct MainFormat {
    using Frame = SCommunicationProtocol;
    static bool IsStart(std::uint8_t b) { return b == SCommunicationProtocol::StartByte; }
    // Frame length from the first two bytes; 0 when the bytes start no frame.
    static std::uint32_t LengthAfterStart(std::uint8_t second) {
        return (second >= SCommunicationProtocol::MinFrameLength && second <= SCommunicationProtocol::MaxFrameLength)
                   ? second
                   : 0;
    }
    static constexpr bool kLengthInStartByte = false;
};

struct P9Format {
    using Frame = SCommunicationProtocol_P9;
    static bool IsStart(std::uint8_t b) { return (b & 0xF0) == SCommunicationProtocol_P9::ReplyKind; }
    static std::uint32_t LengthOfHeader(std::uint8_t header) {
        const std::uint32_t l = header & 0x0Fu;
        return l >= SCommunicationProtocol_P9::MinFrameLength ? l : 0;
    }
    static constexpr bool kLengthInStartByte = true;
};

template <class Frame> struct FormatOf;
template <> struct FormatOf<SCommunicationProtocol> { using type = MainFormat; };
template <> struct FormatOf<SCommunicationProtocol_P9> { using type = P9Format; };

} // namespace

bool StopWatch::IsTimeElapsed(std::uint32_t limitMs) const noexcept {
    return Clock::now() - start_ > std::chrono::milliseconds(limitMs);
}

SerialInterfaceWin32::SerialInterfaceWin32(CommunicationInterfacesTypes type, std::string name)
    : AbstractCommunicationInterfaces(type, std::move(name)) {}

SerialInterfaceWin32::SerialInterfaceWin32(CommunicationInterfacesTypes type, std::string name,
                                           SerialInterfaceWin32Values values)
    : AbstractCommunicationInterfaces(type, std::move(name)), values_(values) {}

SerialInterfaceWin32::~SerialInterfaceWin32() {
    try {
        close();
    } catch (...) {
    }
}

void SerialInterfaceWin32::Turns::Enter() {
    std::unique_lock lock(mutex_);
    const std::uint64_t mine = issued_++;
    next_.wait(lock, [&] { return serving_ == mine; });
}

void SerialInterfaceWin32::Turns::Leave() {
    {
        std::lock_guard lock(mutex_);
        ++serving_;
    }
    next_.notify_all();
}

PortOpenFailure SerialInterfaceWin32::OpenFailure_Get() const {
    std::lock_guard guard(lock_);
    return openFailure_;
}

bool SerialInterfaceWin32::IsOpen() const noexcept {
    std::lock_guard guard(lock_);
    return line_ != nullptr;
}

void SerialInterfaceWin32::requireOpen() const {
    if (line_ == nullptr) throw CExceptionCommunication_UnusableDevice();
}

void SerialInterfaceWin32::recomputeTiming() {
    const platform::LineFormat f = line_->FormatInForce();
    if (f.baud == 0) return; // keep the previous timing rather than divide by zero
    baudInForce_ = f.baud;
    const float bits = static_cast<float>(f.dataBits + (f.stopBits == 1 ? 3u : 4u));
    secondsPerChar_ = bits / static_cast<float>(f.baud);
    minSecondsPerChar_ = static_cast<float>(f.dataBits + 1u + f.stopBits) / static_cast<float>(f.baud);
}

float SerialInterfaceWin32::SecondsPerCharacter() const noexcept {
    std::lock_guard guard(lock_);
    return secondsPerChar_;
}

Clock::time_point SerialInterfaceWin32::LineFreeAt() const noexcept {
    std::lock_guard guard(lock_);
    return lineFreeAt_;
}

std::uint32_t SerialInterfaceWin32::Speed_TimeMsToSend(std::uint32_t characters) const noexcept {
    std::lock_guard guard(lock_);
    const float ms = secondsPerChar_ * 1000.0f * static_cast<float>(characters) + 1.0f;
    return ms >= static_cast<float>(kMaxFrameWaitMs) ? kMaxFrameWaitMs : static_cast<std::uint32_t>(ms);
}

std::uint32_t SerialInterfaceWin32::Speed_TimeUsToSend(std::uint32_t characters) const noexcept {
    std::lock_guard guard(lock_);
    const float us = secondsPerChar_ * 1000000.0f * static_cast<float>(characters) + 1.0f;
    return us >= static_cast<float>(kMaxFrameWaitMs) * 1000.0f ? kMaxFrameWaitMs * 1000u
                                                                : static_cast<std::uint32_t>(us);
}

// Both waits happen under the lock: while one thread waits for the line, no
// other may put a frame on it.
void SerialInterfaceWin32::Wait_IfMustThenWait() const {
    std::lock_guard guard(lock_);
    platform::SleepUntil(lineFreeAt_);
}

void SerialInterfaceWin32::Wait_OnDone(std::uint32_t characters) const {
    platform::SleepUntil(Clock::now() + std::chrono::milliseconds(Speed_TimeMsToSend(characters)));
}

bool SerialInterfaceWin32::Speed_Set(std::uint32_t baud) {
    std::lock_guard guard(lock_);
    if (line_ == nullptr) return false; // nothing is in force on a closed port
    // Every exchange asks for its format's rate: the line is touched only
    // when that rate is not the one read back last time.
    if (baudConfirmed_ && baud == baudInForce_) return true;
    const bool ok = line_->Apply8N1(baud);
    // Either way, the timing follows what the line really runs at.
    recomputeTiming();
    baudConfirmed_ = ok && baudInForce_ == baud;
    return ok;
}

std::uint32_t SerialInterfaceWin32::Speed_Get() {
    std::lock_guard guard(lock_);
    return baudInForce_;
}

bool SerialInterfaceWin32::open() { return open(DefaultBaud); }

bool SerialInterfaceWin32::open(std::uint32_t baud) {
    std::lock_guard guard(lock_);
    if (line_ != nullptr) close();
    baudConfirmed_ = false;
    openFailure_ = {};
    auto line = platform::OpenLineByName(Name_Get(), &openFailure_);
    if (line == nullptr) throw CExceptionCommunication_UnusableDevice(openFailure_);
    line_ = std::move(line);
    recomputeTiming();
    if (!line_->Apply8N1(baud)) {
        // An unknown rate still leaves a usable raw line at the rate found.
        const std::uint32_t found = line_->FormatInForce().baud;
        if (found == 0 || !line_->Apply8N1(found)) {
            line_->RestoreAndClose();
            line_.reset();
            openFailure_.kind = EPortOpenFailure::Other;
            openFailure_.systemText = "the line cannot be set to raw 8N1";
            throw CExceptionCommunication_UnusableDevice(openFailure_);
        }
    }
    recomputeTiming();
    baudConfirmed_ = baudInForce_ == baud;
    line_->ClearErrorsAndBreak();
    line_->PurgeInput(); // late replies must survive between attempts: exchanges purge only after a doubt
    lineFreeAt_ = {};
    doubt_ = {};
    return true;
}

bool SerialInterfaceWin32::close() {
    std::lock_guard guard(lock_);
    if (line_ == nullptr) return true;
    Wait_IfMustThenWait();
    const bool ok = line_->RestoreAndClose();
    line_.reset();
    baudConfirmed_ = false;
    doubt_ = {};
    return ok;
}

// Sends one request frame. A closed port is reported before the frame is
// built, so it wins over a request that is too long.
template <class Frame>
bool SerialInterfaceWin32::writeFrame(std::uint8_t address, std::uint8_t command, const void* data,
                                      std::uint32_t length) {
    std::lock_guard guard(lock_);
    requireOpen();
    Frame frame(command, data, length, values_.ownAddress, address);
    Wait_IfMustThenWait();
    const auto bytes = frame.frame();
    platform::WriteTimeouts timeouts;
    const std::size_t written = line_->Write(bytes.data(), bytes.size(), timeouts);
    const auto sentAt = Clock::now();
    lineFreeAt_ = sentAt + std::chrono::milliseconds(Speed_TimeMsToSend(static_cast<std::uint32_t>(written)));
    fresh_ = {written == bytes.size(), address, static_cast<std::uint32_t>(written), sentAt};
    trace(Name_Get(), TraceEvent::Direction::Sent, frame, written == bytes.size(), line_->NetworkAllowanceMs());
    const bool ok = written == bytes.size() && !bytes.empty();
    // A password leaves no copy behind in the frame buffer.
    if (ScopedTraceSecret::Active()) WipeSecret(frame.data(), Frame::BufferSize);
    return ok;
}

bool SerialInterfaceWin32::write(std::uint8_t address, std::uint8_t command, const void* data,
                                 std::uint32_t length) {
    return writeFrame<SCommunicationProtocol>(address, command, data, length);
}

bool SerialInterfaceWin32::write_P9(std::uint8_t address, std::uint8_t command, const void* data,
                                    std::uint32_t length) {
    return writeFrame<SCommunicationProtocol_P9>(address, command, data, length);
}

// Hunts for a valid reply: stray bytes are skipped at once, invalid frames are
// dropped, and the window is checked after every byte and every frame, so
// that neither silence nor a stream of noise holds the line longer.
//
// The window opens when the request has left the line. Right after a
// request, the thread sleeps once, to the earliest moment the longest reply
// it could accept may be complete (as this device has been heard to answer),
// and then reads what is there: on a line that answers in time, one wake-up
// for the whole reply and one for its last bytes.
template <class Frame>
bool SerialInterfaceWin32::readFrame(std::uint8_t command, void* reply, std::uint32_t capacity,
                                     std::uint32_t windowMs, std::uint32_t* heard, bool settling) {
    using Format = typename FormatOf<Frame>::type;
    constexpr std::size_t header = Format::kLengthInStartByte ? 1 : 2;
    constexpr std::size_t overhead = Frame::MinFrameLength;
    std::lock_guard guard(lock_);
    requireOpen();
    Frame frame;
    const auto opens = std::max(Clock::now(), lineFreeAt_);
    const auto windowEnd = opens + std::chrono::milliseconds(windowMs + 1);
    auto closed = [&] { return Clock::now() - opens > std::chrono::milliseconds(windowMs); };
    const auto charTime = std::chrono::nanoseconds(static_cast<std::int64_t>(minSecondsPerChar_ * 1e9f));

    // Where one read wakes the thread once for all it asks (the system's
    // driver collects the bytes), the reads wait on the data alone.
    const bool driverWaits = line_->ReadWaitsForWholeCount();
    Learned* learned = nullptr;
    Clock::time_point woke{};
    const bool fresh = std::exchange(fresh_.pending, false);
    if (fresh && !driverWaits) {
        learned = &learnedFor(Format::kLengthInStartByte, fresh_.address, command);
        const std::size_t longest = std::min<std::size_t>(std::size_t{capacity} + overhead, Frame::MaxFrameLength);
        const auto complete = fresh_.sentAt + charTime * static_cast<std::int64_t>(fresh_.characters + longest) +
                              std::chrono::microseconds(learned->shiftUs);
        platform::SleepUntil(std::min(std::max(complete, opens), windowEnd));
        woke = Clock::now();
    } else {
        platform::SleepUntil(opens);
    }

    platform::ReadTimeouts timeouts;
    std::uint8_t* buf = frame.data();
    bool found = false, firstFrame = true;
    while (!found) {
        // Start and length in one read, or as much of them as there is.
        platform::ReadTimeouts hunt = timeouts;
        hunt.perCharMs = 0;
        hunt.constantMs = static_cast<std::uint32_t>(
            std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(windowEnd - Clock::now()).count()));
        std::size_t have = line_->Read(buf, header, hunt);
        // Stray bytes are skipped at once.
        std::size_t skip = 0;
        while (skip < have && !Format::IsStart(buf[skip])) ++skip;
        if (skip > 0) {
            std::memmove(buf, buf + skip, have - skip);
            have -= skip;
        }
        if (have > 0 && have < header) have += line_->Read(buf + have, header - have, timeouts);
        if (have == header) {
            std::uint32_t length = 0;
            if constexpr (Format::kLengthInStartByte) length = Format::LengthOfHeader(buf[0]);
            else length = Format::LengthAfterStart(buf[1]);
            if (length > 0) {
                const auto rest = static_cast<std::uint32_t>(length - header);
                // The rest of the frame arrives at the line's speed. Unless the
                // sleep above was for this frame's end, sleep for the shortest
                // time the bytes not received yet can take (a start bit, the data
                // bits and a stop bit each); then read them all at once, waiting
                // on the data for any that come slower, with the transmission
                // time as extra allowance. Never later than the data.
                const auto queued = static_cast<std::uint32_t>(std::min<std::size_t>(line_->Available(), rest));
                const auto missing = rest - queued;
                const bool sleptForIt = learned != nullptr && firstFrame;
                if (missing > 1 && !sleptForIt && !driverWaits)
                    platform::SleepUntil(Clock::now() + charTime * static_cast<std::int64_t>(missing - 1));
                platform::ReadTimeouts restTimeouts = timeouts;
                restTimeouts.constantMs += Speed_TimeMsToSend(rest);
                const std::size_t got = line_->Read(buf + header, rest, restTimeouts);
                if (got == rest) {
                    if (learned != nullptr && firstFrame) learn(*learned, missing, woke, charTime);
                    found = frame.IsValid(command, values_.ownAddress);
                    // A valid frame too long for the record is no reply either,
                    // but it was heard.
                    if (found && frame.GetLength() > capacity) {
                        found = false;
                        if (heard != nullptr) ++*heard;
                        trace(Name_Get(), TraceEvent::Direction::Received, frame, false, line_->NetworkAllowanceMs());
                        break;
                    }
                    if (!found && heard != nullptr) ++*heard;
                    trace(Name_Get(), TraceEvent::Direction::Received, frame, found && !settling,
                          line_->NetworkAllowanceMs());
                }
                firstFrame = false;
            }
        }
        if (!found && closed()) break;
    }
    if (!found) return false;
    const std::uint32_t payloadLength = frame.GetLength();
    if (payloadLength > 0) std::memcpy(reply, frame.payload().data(), payloadLength);
    return true;
}

// What the sleep after a request is shifted by, learnt from the replies. It
// aims just after the reply's end, so that the one wake-up finds the whole
// reply: a reply that still took time after the wake-up moves the next
// wake-up later by that time and by kWakeLateUs; a reply complete at the
// wake-up keeps it there for kHoldWakeUps replies, and then moves it earlier
// by steps that start at half of kWakeLateUs and double while that goes on.
// So it settles at most about kWakeLateUs after the reply's end, and only
// one reply in some ten is found short.
namespace {
constexpr std::int64_t kWakeLateUs = 100;
constexpr std::int32_t kHoldWakeUps = 8;
} // namespace

void SerialInterfaceWin32::learn(Learned& learned, std::uint32_t missing, Clock::time_point woke,
                                 std::chrono::nanoseconds charTime) {
    const auto charUs = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(charTime).count());
    if (missing == 0 && learned.hold > 0) {
        --learned.hold;
    } else if (missing == 0) {
        learned.shiftUs -= std::max<std::int64_t>(learned.stepUs, kWakeLateUs / 2);
        learned.stepUs = std::min<std::int64_t>(std::max<std::int64_t>(learned.stepUs, kWakeLateUs / 2) * 2, 64 * charUs);
    } else {
        const auto shortUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - woke).count();
        learned.shiftUs += std::max<std::int64_t>(0, shortUs) + kWakeLateUs;
        learned.stepUs = 0;
        learned.hold = kHoldWakeUps;
    }
    learned.shiftUs = std::clamp<std::int64_t>(learned.shiftUs, -256 * charUs, kMaxShiftUs);
}

SerialInterfaceWin32::Learned& SerialInterfaceWin32::learnedFor(bool p9, std::uint8_t address, std::uint8_t command) {
    const std::uint32_t key = (p9 ? 0x10000u : 0u) | (std::uint32_t{address} << 8) | command;
    Learned& slot = learned_[(key * 2654435761u) >> (32 - kLearnedBits)];
    if (slot.key != key) slot = Learned{key};
    return slot;
}

bool SerialInterfaceWin32::read(std::uint8_t command, void* reply, std::uint32_t capacity) {
    return readFrame<SCommunicationProtocol>(command, reply, capacity, values_.responseTimeoutMs);
}

bool SerialInterfaceWin32::read_P9(std::uint8_t command, void* reply, std::uint32_t capacity) {
    return readFrame<SCommunicationProtocol_P9>(command, reply, capacity, values_.responseTimeoutMs);
}

// Answers still owed by the exchange before, taken off the line as they come,
// each awaited up to the limit after the one before (the first: after that
// exchange's last answer or, when it got none, its last request). A device
// that answers later than that is taken to have lost the answer.
template <class Frame> void SerialInterfaceWin32::drainOwed() {
    const std::uint32_t limitMs = (values_.attempts + 1) * values_.responseTimeoutMs;
    std::array<std::uint8_t, Frame::BufferSize> scratch{};
    constexpr std::uint32_t bufferedMs = 10; // enough to read what is queued, noise included
    const auto capacity = static_cast<std::uint32_t>(scratch.size());
    while (doubt_.owed > 0) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - doubt_.lastHeard);
        const std::uint32_t windowMs =
            waited.count() >= limitMs ? bufferedMs : std::max(bufferedMs, limitMs - static_cast<std::uint32_t>(waited.count()));
        if (!readFrame<Frame>(doubt_.command, scratch.data(), capacity, windowMs, nullptr, true)) break;
        --doubt_.owed;
        doubt_.lastHeard = Clock::now();
    }
}

// Before a request goes out after an exchange that left answers owed: wait
// one response time-out since that exchange's last request (or since its
// failure), take off the line the answers still owed, and drop whatever else
// came meanwhile.
void SerialInterfaceWin32::settle() {
    fresh_ = {};
    if (doubt_.owed == 0 && doubt_.quietUntil == Clock::time_point{}) return;
    platform::SleepUntil(doubt_.quietUntil);
    if (line_ != nullptr) {
        if (doubt_.kind == FrameKind::Main) drainOwed<SCommunicationProtocol>();
        else drainOwed<SCommunicationProtocol_P9>();
        if (doubt_.owed > 0 && line_->Lost()) {
            // The connection to the device server went while the answers were
            // awaited: the server may still hold them and hand them to the next
            // connection, so they stay owed, awaited afresh from now.
            doubt_.quietUntil = {};
            doubt_.lastHeard = Clock::now();
            return;
        }
        line_->PurgeInput();
    }
    doubt_ = {};
}

template <class Frame>
bool SerialInterfaceWin32::exchange(std::uint32_t baud, std::uint8_t address, std::uint8_t command,
                                    const void* request, std::uint32_t requestLength, void* reply,
                                    std::uint32_t capacity) {
    constexpr bool main = std::is_same_v<Frame, SCommunicationProtocol>;
    // The whole exchange is one hold of the lock: no other thread's frame
    // comes between its request and its reply.
    turns_.Enter();
    struct LeaveTurn {
        Turns& turns;
        ~LeaveTurn() { turns.Leave(); }
    } leave{turns_};
    std::lock_guard guard(lock_);
    // A line behind a serial device server that was lost connects again
    // here, within the exchange's own time-outs.
    if (line_ != nullptr &&
        !line_->Reconnect(std::chrono::milliseconds(values_.attempts * values_.responseTimeoutMs), openFailure_))
        throw CExceptionCommunication_UnusableDevice(openFailure_);
    settle();
    // Bytes that came before this request is sent cannot answer it (an answer
    // sent twice, say): they go before it goes out.
    if (line_ != nullptr && line_->Available() > 0) line_->PurgeInput();
    Speed_Set(baud);
    // Requests go out before attempts 0 and 2; attempt 1 listens again for a
    // late reply. Frames heard before the request is sent again answer its
    // first copy, even when they were spoilt.
    std::uint32_t sent = 0, heardFirst = 0;
    bool answered = false;
    for (std::uint32_t attempt = 0; attempt < values_.attempts && !answered; ++attempt) {
        if (attempt % 2 == 0) {
            const bool written = main ? write(address, command, request, requestLength)
                                      : write_P9(address, command, request, requestLength);
            if (!written) break;
            ++sent;
        }
        std::uint32_t heard = 0;
        answered = readFrame<Frame>(command, reply, capacity, values_.responseTimeoutMs, &heard);
        if (sent == 1) heardFirst += heard;
    }
    // Copies of the request that no answer has been seen for may still be
    // answered: the next exchange on the port waits for them first.
    const std::uint32_t seen = (answered ? 1u : 0u) + std::min(heardFirst, 1u);
    const std::uint32_t owed = sent > seen ? sent - seen : 0u;
    if (sent > 1 || (!answered && owed > 0)) {
        doubt_.owed = owed;
        doubt_.command = command;
        doubt_.kind = main ? FrameKind::Main : FrameKind::P9;
        const auto timeout = std::chrono::milliseconds(values_.responseTimeoutMs);
        // After a resend answered: one time-out since the last request. After a
        // failure: one time-out since the failure.
        doubt_.quietUntil = (answered ? lineFreeAt_ : Clock::now()) + timeout;
        doubt_.lastHeard = answered ? Clock::now() : lineFreeAt_;
    }
    return answered;
}

bool SerialInterfaceWin32::send_msg(std::uint8_t address, std::uint8_t command, const void* request,
                                    std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange<SCommunicationProtocol>(MainFormatBaud, address, command, request, requestLength, reply, capacity);
}

bool SerialInterfaceWin32::send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                                       std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange<SCommunicationProtocol_P9>(P9FormatBaud, address, command, request, requestLength, reply,
                                               capacity);
}

std::uint32_t SerialInterfaceWin32::Interfaces_Get(PortNameList& names) {
    names = platform::ListSerialPorts();
    return static_cast<std::uint32_t>(names.size());
}

} // namespace Telvik::IO::CommunicationInterfaces
