// The exchange engine of the port: requests out and replies in (attempts,
// reply windows, the hunt for a frame), answers still owed, the learnt sleep
// after a request, and the turns of the threads. The frame formats it speaks
// are in FrameFormats.h; the bytes go through a platform::SerialLine.
//
// The functions an exchange runs through, here and in the few files it calls,
// are marked hot: the compiler puts them side by side, so that the thread,
// when it wakes for the reply with its caches gone cold, touches few pages of
// code. That is most of what the engine costs over the least a master can do.

#include "portlink/SerialInterfaceWin32.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "Fnv.h"
#include "FrameFormats.h"
#include "platform/SerialLine.h"
#include "portlink/Exceptions.h"
#include "portlink/ExchangeReport.h"
#include "portlink/Frames.h"
#include "portlink/Trace.h"

namespace Telvik::IO::CommunicationInterfaces {

using platform::Clock;

namespace {

template <class Frame>
void trace(const std::string& port, TraceEvent::Direction direction, const Frame& frame, bool valid,
           std::uint32_t allowanceMs) {
    if (!Trace::Active()) return;
    const auto bytes = frame.frame();
    TraceEvent event{Clock::now(), port, direction, bytes, false, valid, allowanceMs};
    std::array<std::uint8_t, SCommunicationProtocol::BufferSize> masked{};
    if (ScopedTraceSecret::Active() && bytes.size() > FormatOf<Frame>::type::kPayloadOffset + 1) {
        std::copy(bytes.begin(), bytes.end(), masked.begin());
        std::fill(masked.begin() + FormatOf<Frame>::type::kPayloadOffset, masked.begin() + (bytes.size() - 1), 0x2A);
        event.frame = std::span<const std::uint8_t>(masked.data(), bytes.size());
        event.masked = true;
    }
    Trace::Emit(event);
}

} // namespace

// Sends one request frame; the caller holds the lock. A closed port is
// reported before the frame is built, so it wins over a request that is too
// long.
template <class Frame>
[[gnu::hot]] bool SerialInterfaceWin32::writeFrame(std::uint8_t address, std::uint8_t command, const void* data,
                                      std::uint32_t length) {
    requireOpen();
    Frame frame(command, data, length, values_.ownAddress, address);
    // Nothing goes on the line while it still carries the last frame.
    platform::SleepUntil(lineFreeAt_);
    const auto bytes = frame.frame();
    platform::WriteTimeouts timeouts;
    const std::size_t written = line_->Write(bytes.data(), bytes.size(), timeouts);
    const auto sentAt = Clock::now();
    lineFreeAt_ = sentAt + std::chrono::milliseconds(timeMsToSend(static_cast<std::uint32_t>(written)));
    fresh_ = {written == bytes.size(), address, static_cast<std::uint32_t>(written), sentAt};
    lastAddress_ = address;
    const bool secret = ScopedTraceSecret::Active();
    auto& sent = report_.sent;
    sent.assign(bytes.begin(), bytes.end());
    if (secret && sent.size() > FormatOf<Frame>::type::kPayloadOffset + 1)
        std::fill(sent.begin() + static_cast<std::ptrdiff_t>(FormatOf<Frame>::type::kPayloadOffset), sent.end() - 1, 0x2A);
    trace(Name_Get(), TraceEvent::Direction::Sent, frame, written == bytes.size(), line_->NetworkAllowanceMs());
    const bool ok = written == bytes.size() && !bytes.empty();
    // A password leaves no copy behind in the frame buffer.
    if (secret) WipeSecret(frame.data(), Frame::BufferSize);
    return ok;
}

bool SerialInterfaceWin32::write(std::uint8_t address, std::uint8_t command, const void* data,
                                 std::uint32_t length) {
    std::lock_guard guard(lock_);
    return writeFrame<SCommunicationProtocol>(address, command, data, length);
}

bool SerialInterfaceWin32::write_P9(std::uint8_t address, std::uint8_t command, const void* data,
                                    std::uint32_t length) {
    std::lock_guard guard(lock_);
    return writeFrame<SCommunicationProtocol_P9>(address, command, data, length);
}

struct SerialInterfaceWin32::Heard {
    // `into` keeps the last frame (or stray bytes) refused, or the reply.
    explicit Heard(std::vector<std::uint8_t>& into) : bytes(into) { bytes.clear(); }
    std::uint32_t frames = 0;    // complete frames refused
    std::uint32_t fromDevice = 0; // of those, frames that the device asked sent (spoilt or not)
    std::uint32_t foreign = 0;   // valid frames from another source
    EExchangeFailure refusal = EExchangeFailure::None;
    std::vector<std::uint8_t>& bytes;
    bool stray = false;
    bool lost = false;
    void refuse(EExchangeFailure why, std::span<const std::uint8_t> frame) {
        ++frames;
        refusal = why;
        bytes.assign(frame.begin(), frame.end());
    }
};

// Hunts for a valid reply: stray bytes are skipped at once, invalid frames are
// dropped, and the window is checked after every byte and every frame, so
// that neither silence nor a stream of noise holds the line longer. A frame
// from another device than the one asked is no reply: it is counted, and the
// answer it may be (one owed by that device) is no longer awaited.
//
// The window opens when the request has left the line. Right after a
// request, the thread sleeps once, to the earliest moment the longest reply
// it could accept may be complete (as this device has been heard to answer),
// and then reads what is there: on a line that answers in time, one wake-up
// for the whole reply and one for its last bytes. The caller holds the lock.
template <class Frame>
[[gnu::hot]] bool SerialInterfaceWin32::readFrame(std::uint16_t address, std::uint8_t command, void* reply, std::uint32_t capacity,
                                     std::uint32_t windowMs, Heard* heard, bool settling) {
    using Format = typename FormatOf<Frame>::type;
    constexpr std::size_t header = Format::kLengthInStartByte ? 1 : 2;
    constexpr std::size_t overhead = Frame::MinFrameLength;
    constexpr FrameKind kind = Format::kLengthInStartByte ? FrameKind::P9 : FrameKind::Main;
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
        // The whole reply, as much of it as is there, in one read.
        if (aheadAt_ == aheadEnd_) {
            aheadAt_ = 0;
            aheadEnd_ = line_->ReadQueued(ahead_.data(), std::min(longest, ahead_.size()));
        }
    } else {
        platform::SleepUntil(opens);
    }

    platform::ReadTimeouts timeouts;
    std::uint8_t* buf = frame.data();
    bool found = false, firstFrame = true;
    while (!found) {
        // Start and length in one read, or as much of them as there is.
        // (The timeouts matter only when the read-ahead cannot give it all.)
        platform::ReadTimeouts hunt = timeouts;
        hunt.perCharMs = 0;
        if (aheadEnd_ - aheadAt_ < header)
            hunt.constantMs = static_cast<std::uint32_t>(std::max<std::int64_t>(
                1, std::chrono::ceil<std::chrono::milliseconds>(windowEnd - Clock::now()).count()));
        std::size_t have = readIn(buf, header, hunt);
        // Stray bytes are skipped at once.
        std::size_t skip = 0;
        while (skip < have && !Format::IsStart(buf[skip])) ++skip;
        if (skip > 0) {
            if (heard != nullptr && !heard->stray && heard->frames == 0) {
                heard->stray = true;
                heard->bytes.assign(buf, buf + skip);
            }
            std::memmove(buf, buf + skip, have - skip);
            have -= skip;
        }
        if (have > 0 && have < header) have += readIn(buf + have, header - have, timeouts);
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
                // After the sleep for this frame, what the one read found then is what was there.
                const bool sleptForIt = learned != nullptr && firstFrame;
                const std::size_t there = sleptForIt ? aheadEnd_ - aheadAt_ : queuedIn(rest);
                const auto queued = static_cast<std::uint32_t>(std::min<std::size_t>(there, rest));
                const auto missing = rest - queued;
                if (missing > 1 && !sleptForIt && !driverWaits)
                    platform::SleepUntil(Clock::now() + charTime * static_cast<std::int64_t>(missing - 1));
                platform::ReadTimeouts restTimeouts = timeouts;
                if (aheadEnd_ - aheadAt_ < rest) restTimeouts.constantMs += timeMsToSend(rest);
                const std::size_t got = readIn(buf + header, rest, restTimeouts);
                if (got == rest) {
                    if (learned != nullptr && firstFrame) learn(*learned, missing, woke, charTime);
                    const auto bytes = frame.frame();
                    const bool intact = frame.CalculateChkSUM() == 0;
                    const bool toUs = Format::Destination(frame) == values_.ownAddress ||
                                      Format::Destination(frame) == Format::kBroadcastDestination;
                    const bool fromDevice = Format::IsFrom(frame, address);
                    const bool sameCommand = Format::Answers(frame, command);
                    if (intact && toUs && !fromDevice) noteAnswer(kind, Format::Source(frame), Format::Answered(frame));
                    found = intact && toUs && fromDevice && sameCommand;
                    EExchangeFailure why = EExchangeFailure::None;
                    if (!intact) why = EExchangeFailure::BadChecksum;
                    else if (!toUs) why = EExchangeFailure::WrongDestination;
                    else if (!fromDevice) why = EExchangeFailure::OtherSource;
                    else if (!sameCommand) why = EExchangeFailure::WrongCommand;
                    // A valid frame too long for the record is no reply either,
                    // but it was heard.
                    if (found && frame.GetLength() > capacity) {
                        found = false;
                        why = EExchangeFailure::TooLong;
                    }
                    if (!found && heard != nullptr) {
                        heard->refuse(why, bytes);
                        if (why == EExchangeFailure::OtherSource) ++heard->foreign;
                        // Spoilt or not, a frame that says it comes from the device
                        // with this command is its answer to a copy of the request.
                        if (fromDevice && sameCommand) ++heard->fromDevice;
                    }
                    trace(Name_Get(), TraceEvent::Direction::Received, frame, found && !settling,
                          line_->NetworkAllowanceMs());
                    if (why == EExchangeFailure::TooLong) break;
                } else if (heard != nullptr && heard->frames == 0) {
                    heard->stray = true;
                    heard->bytes.assign(buf, buf + header + got);
                }
                firstFrame = false;
            }
        }
        if (!found && line_->Lost()) {
            if (heard != nullptr) heard->lost = true;
            break;
        }
        if (!found && closed()) break;
    }
    if (!found) return false;
    if (heard != nullptr) {
        const auto bytes = frame.frame();
        heard->bytes.assign(bytes.begin(), bytes.end());
    }
    const std::uint32_t payloadLength = frame.GetLength();
    if (payloadLength > 0) std::memcpy(reply, frame.payload().data(), payloadLength);
    if (!settling) ReplyLength_Note(payloadLength);
    return true;
}

[[gnu::hot]] std::size_t SerialInterfaceWin32::readIn(std::uint8_t* buffer, std::size_t count, const platform::ReadTimeouts& timeouts) {
    const std::size_t taken = std::min(count, aheadEnd_ - aheadAt_);
    std::memcpy(buffer, ahead_.data() + aheadAt_, taken);
    aheadAt_ += taken;
    if (taken == count) return taken;
    return taken + line_->Read(buffer + taken, count - taken, timeouts);
}

[[gnu::hot]] std::size_t SerialInterfaceWin32::queuedIn(std::size_t wanted) {
    const std::size_t ahead = aheadEnd_ - aheadAt_;
    return ahead >= wanted ? ahead : ahead + line_->Available();
}

void SerialInterfaceWin32::purgeIn() {
    aheadAt_ = aheadEnd_ = 0;
    line_->PurgeInput();
}

// What the sleep after a request is shifted by, learnt from the replies. It
// aims just after the reply's end, so that the one wake-up finds the whole
// reply: a reply that still took time after the wake-up moves the next
// wake-up later by that time and by kWakeLateUs; a reply complete at the
// wake-up keeps it there for kHoldWakeUps replies, and then moves it earlier
// by steps that start at half of kWakeLateUs and double while that goes on.
// So it settles at most about kWakeLateUs after the reply's end, and only
// one reply in some thirty-five is found short.
namespace {
constexpr std::int64_t kWakeLateUs = 100;
constexpr std::int32_t kHoldWakeUps = 32;
} // namespace

[[gnu::hot]] void SerialInterfaceWin32::learn(Learned& learned, std::uint32_t missing, Clock::time_point woke,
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

[[gnu::hot]] SerialInterfaceWin32::Learned& SerialInterfaceWin32::learnedFor(bool p9, std::uint8_t address, std::uint8_t command) {
    const std::uint32_t key = (p9 ? 0x10000u : 0u) | (std::uint32_t{address} << 8) | command;
    Learned& slot = learned_[(key * 2654435761u) >> (32 - kLearnedBits)];
    if (slot.key != key) slot = Learned{key};
    return slot;
}

bool SerialInterfaceWin32::read(std::uint8_t command, void* reply, std::uint32_t capacity) {
    std::lock_guard guard(lock_);
    return readFrame<SCommunicationProtocol>(lastAddress_, command, reply, capacity, values_.responseTimeoutMs);
}

bool SerialInterfaceWin32::read_P9(std::uint8_t command, void* reply, std::uint32_t capacity) {
    std::lock_guard guard(lock_);
    return readFrame<SCommunicationProtocol_P9>(lastAddress_, command, reply, capacity, values_.responseTimeoutMs);
}

[[gnu::hot]] void SerialInterfaceWin32::noteAnswer(FrameKind kind, std::uint8_t source, std::uint8_t command) {
    for (auto& o : owed_) {
        const bool same = kind == FrameKind::P9 ? (o.address & 0x0F) == source : o.address == source;
        if (o.kind == kind && same && o.command == command && o.count > 0) {
            --o.count;
            return;
        }
    }
}

// Frames already queued are read and told apart (an answer owed by another
// device is no longer awaited); anything left is dropped.
template <class Frame> [[gnu::hot]] void SerialInterfaceWin32::takeQueued() {
    if (line_ == nullptr) return;
    constexpr std::uint32_t bufferedMs = 2;
    // The line is asked once when nothing is there, as before most requests.
    std::size_t queued = queuedIn();
    if (queued == 0) return;
    std::array<std::uint8_t, Frame::BufferSize> scratch{};
    std::vector<std::uint8_t> refused;
    for (int i = 0; i < 16 && queued > 0; ++i) {
        // Every frame is refused and attributed to the device that sent it.
        Heard heard(refused);
        readFrame<Frame>(kNobody, 0, scratch.data(), static_cast<std::uint32_t>(scratch.size()),
                         bufferedMs, &heard, true);
        queued = queuedIn();
        if (heard.frames == 0) break;
    }
    if (queued > 0) purgeIn();
}

// Before a request goes out: when the device owes answers to another request
// of the same command, they are awaited, each up to the owed-answer time
// after its request, and taken off the line. Answers owed to the very same
// request are no danger (they answer this one too) and hold nothing up;
// answers owed by other devices or to other commands are not awaited either:
// they cannot pass for the reply.
template <class Frame>
[[gnu::hot]] bool SerialInterfaceWin32::settle(std::uint8_t address, std::uint8_t command, std::uint32_t requestHash) {
    using Format = typename FormatOf<Frame>::type;
    constexpr FrameKind kind = Format::kLengthInStartByte ? FrameKind::P9 : FrameKind::Main;
    // The waiting thread listens in slices and lets the others have the line
    // between them: a device's owed answers hold up only that device.
    constexpr auto kSlice = std::chrono::milliseconds(100);
    fresh_ = {};
    const auto limit = std::chrono::milliseconds(values_.owedAnswerMs);
    auto forget = [&] {
        if (owed_.empty()) return;
        const auto now = Clock::now();
        std::erase_if(owed_, [&](const Owed& o) { return o.count == 0 || now - o.lastSent > limit; });
    };
    auto here = [&](const Owed& o) { return o.kind == kind && o.address == address && o.command == command; };
    // The record owed to another request that runs out last: the wait lasts until then.
    auto awaited = [&] {
        auto last = owed_.end();
        for (auto it = owed_.begin(); it != owed_.end(); ++it)
            if (here(*it) && (it->requestHash != requestHash || it->earlier) &&
                (last == owed_.end() || it->lastSent > last->lastSent))
                last = it;
        return last;
    };
    forget();
    takeQueued<Frame>();
    if (awaited() == owed_.end() || line_ == nullptr) return true;
    // A connection lost while answers are owed is found again first: a device
    // server may hand them to the new one, where they are awaited afresh.
    if (line_->Lost()) return false;
    std::array<std::uint8_t, Frame::BufferSize> scratch{};
    const auto until = std::min(awaited()->lastSent + limit, Clock::now() + kSlice);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || line_->Lost()) break;
        if (readFrame<Frame>(address, command, scratch.data(), static_cast<std::uint32_t>(scratch.size()),
                             static_cast<std::uint32_t>(left), nullptr, true)) {
            // Which copy it answers cannot be told: taken for one owed to this
            // very request first (those are harmless), else for the oldest.
            auto it = std::find_if(owed_.begin(), owed_.end(),
                                   [&](const Owed& o) { return here(o) && o.requestHash == requestHash && !o.earlier && o.count > 0; });
            if (it == owed_.end()) {
                for (auto o = owed_.begin(); o != owed_.end(); ++o)
                    if (here(*o) && o->count > 0 && (it == owed_.end() || o->lastSent < it->lastSent)) it = o;
            }
            if (it != owed_.end()) --it->count;
            forget();
            if (awaited() == owed_.end()) return true;
        }
    }
    // What was not heard in time is taken to be lost once its owed-answer time is over.
    forget();
    return !line_->Lost() && awaited() == owed_.end();
}

[[gnu::hot]] bool SerialInterfaceWin32::recover(Clock::time_point until) {
    if (line_ == nullptr) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (line_->IsNetwork()) {
        // Asked every time: it notices a connection the server closed. Looked
        // at first, so that a close that shows only now counts as a loss too.
        line_->Available();
        const bool wasLost = line_->Lost();
        if (!line_->Reconnect(std::max(left, std::chrono::milliseconds(1)), openFailure_) || line_->Lost())
            return false;
        // The device server may still hold what the device owed while no
        // connection was there and hand it to the new one at once; what the
        // device has yet to send comes within the owed-answer time of its
        // request. So an owed answer is awaited until the later of the two:
        // its own time, or the reply windows of an exchange from now.
        if (wasLost) {
            const auto held = Clock::now() + std::chrono::milliseconds(values_.responseTimeoutMs * values_.attempts) -
                              std::chrono::milliseconds(values_.owedAnswerMs);
            for (auto& o : owed_) o.lastSent = std::max(o.lastSent, held);
        }
        return true;
    }
    if (!line_->Lost()) return true;
    // A local device that went away (unplugged, hung up): opened again by
    // the same name as soon as the name leads to a device again.
    for (;;) {
        PortOpenFailure why;
        if (auto line = platform::OpenLineByName(Name_Get(), &why)) {
            line_->RestoreAndClose();
            line_ = std::move(line);
            baudConfirmed_ = false;
            const std::uint32_t baud = baudWanted_ != 0 ? baudWanted_ : DefaultBaud;
            if (!line_->Apply8N1(baud)) line_->Apply8N1(line_->FormatInForce().baud);
            recomputeTiming();
            baudConfirmed_ = baudInForce_ == baud;
            line_->ClearErrorsAndBreak();
            purgeIn();
            lineFreeAt_ = {};
            // A new line: what went out on the old one is answered on no other.
            owed_.clear();
            return true;
        }
        if (Clock::now() + std::chrono::milliseconds(20) >= until) return false;
        platform::SleepUntil(Clock::now() + std::chrono::milliseconds(20));
    }
}

namespace {
std::uint32_t hashOf(const void* data, std::uint32_t length) { return Fnv1a(data, length, kFnvOffsetBasis ^ length); }
} // namespace

template <class Frame>
[[gnu::hot]] bool SerialInterfaceWin32::exchange(std::uint32_t baud, std::uint8_t address, std::uint8_t command,
                                    const void* request, std::uint32_t requestLength, void* reply,
                                    std::uint32_t capacity, std::uint32_t attempts) {
    constexpr bool main = std::is_same_v<Frame, SCommunicationProtocol>;
    constexpr FrameKind kind = main ? FrameKind::Main : FrameKind::P9;
    // The whole exchange is one hold of the lock: no other thread's frame
    // comes between its request and its reply.
    const std::uint32_t requestHash = hashOf(request, requestLength);
    const auto windowMs = std::chrono::milliseconds(values_.responseTimeoutMs);
    struct LeaveTurn {
        Turns& turns;
        bool held = false;
        void enter() { turns.Enter(), held = true; }
        void leave() {
            if (held) turns.Leave();
            held = false;
        }
        ~LeaveTurn() { leave(); }
    } turn{turns_};
    std::unique_lock<std::recursive_mutex> guard;
    // The report is the port's, written under the lock only, and handed to
    // the thread's record before the lock is let go.
    ExchangeReport& report = report_;
    bool begun = false;
    auto begin = [&] {
        report.format = main ? FrameFormat::Main : FrameFormat::P9;
        report.address = address;
        report.command = command;
        report.failure = EExchangeFailure::None;
        report.sent.clear();
        report.received.clear();
        report.requestsSent = report.framesRefused = report.foreign = 0;
        report.exchanged = false;
        begun = true;
    };
    struct Record {
        std::unique_lock<std::recursive_mutex>& guard;
        bool& begun;
        decltype(begin)& start;
        ExchangeReport& report;
        ~Record() {
            try {
                if (!guard.owns_lock()) guard.lock();
                if (!begun) {
                    start();
                    report.failure = EExchangeFailure::PortClosed;
                }
                RecordExchangeReport(report);
            } catch (...) {
            }
        }
    } record{guard, begun, begin, report};
    // A line that goes while owed answers are awaited is found again each
    // time, within every reply window of the exchange at most; a line that
    // keeps going gives the request up (it is not sent) once the owed-answer
    // time and those windows are over.
    const auto giveUpAt = Clock::now() + std::chrono::milliseconds(values_.owedAnswerMs) + windowMs * attempts;
    for (;;) {
        turn.enter();
        guard = std::unique_lock(lock_);
        if (!begun) begin();
        report.failure = EExchangeFailure::PortClosed;
        if (line_ == nullptr) throw CExceptionCommunication_UnusableDevice();
        report.failure = EExchangeFailure::PortLost;
        if (!recover(Clock::now() + windowMs * attempts)) {
            // A device server that cannot be reached says why.
            if (line_->IsNetwork()) throw CExceptionCommunication_UnusableDevice(openFailure_);
            return false;
        }
        report.failure = EExchangeFailure::None;
        if (settle<Frame>(address, command, requestHash)) break;
        if (Clock::now() > giveUpAt) {
            report.failure = line_->Lost() ? EExchangeFailure::PortLost : EExchangeFailure::NoAnswer;
            return false;
        }
        guard.unlock();
        turn.leave();
    }
    baudWanted_ = baud;
    applyRate(baud);
    lastAddress_ = address;
    // Requests go out before attempts 0 and 2; attempt 1 listens again for a
    // late reply. Frames from the device heard before the request is sent
    // again answer its first copy, even when they were spoilt.
    std::uint32_t sent = 0, heardFirst = 0;
    bool answered = false, lost = false, resend = false;
    Heard heard(report.received);
    for (std::uint32_t attempt = 0; attempt < attempts && !answered; ++attempt) {
        if (line_->Lost()) {
            // Lost in an earlier attempt: opened again within this one's
            // window, and the request, gone with the old line, sent again.
            if (!recover(Clock::now() + windowMs)) {
                lost = true;
                continue;
            }
            resend = true;
        }
        if (attempt % 2 == 0 || resend) {
            resend = false;
            const bool written = writeFrame<Frame>(address, command, request, requestLength);
            if (!written) {
                if (line_->Lost()) {
                    // Part of it may have reached a device server before the
                    // connection went: its answer may still come.
                    ++sent;
                    lost = true;
                    continue;
                }
                report.failure = EExchangeFailure::WriteFailed;
                break;
            }
            lost = false;
            ++sent;
        }
        const std::uint32_t fromDeviceBefore = heard.fromDevice;
        heard.lost = false;
        answered = readFrame<Frame>(address, command, reply, capacity, values_.responseTimeoutMs, &heard);
        if (sent == 1) heardFirst += heard.fromDevice - fromDeviceBefore;
        lost = heard.lost;
    }
    report.requestsSent = sent;
    report.framesRefused = heard.frames;
    report.foreign = heard.foreign;
    if (!answered && report.failure == EExchangeFailure::None) {
        if (lost || line_->Lost()) report.failure = EExchangeFailure::PortLost;
        else if (heard.frames > 0) report.failure = heard.refusal;
        else if (heard.stray) report.failure = EExchangeFailure::BadFrame;
        else report.failure = EExchangeFailure::NoAnswer;
    }
    // Copies of the request that no answer has been seen for may still be
    // answered: a later request of the same command to this device waits for
    // them first.
    const std::uint32_t seen = (answered ? 1u : 0u) + std::min(heardFirst, 1u);
    const std::uint32_t owed = sent > seen ? sent - seen : 0u;
    if (owed > 0) {
        auto it = std::find_if(owed_.begin(), owed_.end(), [&](const Owed& o) {
            return o.kind == kind && o.address == address && o.command == command && o.requestHash == requestHash &&
                   !o.earlier;
        });
        if (it == owed_.end()) it = owed_.insert(owed_.end(), Owed{kind, address, command, requestHash, false, 0, {}});
        it->count += owed;
        it->lastSent = line_->Lost() ? Clock::now() : fresh_.sentAt;
        noteOwed();
    }
    return answered;
}

[[gnu::hot]] bool SerialInterfaceWin32::send_msg(std::uint8_t address, std::uint8_t command, const void* request,
                                    std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange<SCommunicationProtocol>(MainFormatBaud, address, command, request, requestLength, reply, capacity,
                                            values_.attempts);
}

bool SerialInterfaceWin32::send_once(std::uint8_t address, std::uint8_t command, const void* request,
                                     std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange<SCommunicationProtocol>(MainFormatBaud, address, command, request, requestLength, reply, capacity,
                                            1);
}

[[gnu::hot]] bool SerialInterfaceWin32::send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                                       std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange<SCommunicationProtocol_P9>(P9FormatBaud, address, command, request, requestLength, reply,
                                               capacity, values_.attempts);
}

} // namespace Telvik::IO::CommunicationInterfaces
