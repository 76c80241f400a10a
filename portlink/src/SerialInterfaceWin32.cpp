#include "portlink/SerialInterfaceWin32.h"

#include <algorithm>
#include <array>
#include <cstring>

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
void trace(const std::string& port, TraceEvent::Direction direction, const Frame& frame, bool valid) {
    if (!Trace::Active()) return;
    const auto bytes = frame.frame();
    TraceEvent event{Clock::now(), port, direction, bytes, false, valid};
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

SerialInterfaceWin32::~SerialInterfaceWin32() {
    try {
        close();
    } catch (...) {
    }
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

std::uint32_t SerialInterfaceWin32::Speed_TimeMsToSend(std::uint32_t characters) const noexcept {
    const float ms = secondsPerChar_ * 1000.0f * static_cast<float>(characters) + 1.0f;
    return ms >= static_cast<float>(kMaxFrameWaitMs) ? kMaxFrameWaitMs : static_cast<std::uint32_t>(ms);
}

std::uint32_t SerialInterfaceWin32::Speed_TimeUsToSend(std::uint32_t characters) const noexcept {
    const float us = secondsPerChar_ * 1000000.0f * static_cast<float>(characters) + 1.0f;
    return us >= static_cast<float>(kMaxFrameWaitMs) * 1000.0f ? kMaxFrameWaitMs * 1000u
                                                                : static_cast<std::uint32_t>(us);
}

void SerialInterfaceWin32::Wait_IfMustThenWait() const { platform::SleepUntil(lineFreeAt_); }

void SerialInterfaceWin32::Wait_OnDone(std::uint32_t characters) const {
    platform::SleepUntil(Clock::now() + std::chrono::milliseconds(Speed_TimeMsToSend(characters)));
}

bool SerialInterfaceWin32::Speed_Set(std::uint32_t baud) {
    std::lock_guard guard(lock_);
    if (line_ == nullptr) return false; // nothing is in force on a closed port
    const bool ok = line_->Apply8N1(baud);
    // Either way, the timing follows what the line really runs at.
    recomputeTiming();
    return ok;
}

std::uint32_t SerialInterfaceWin32::Speed_Get() {
    std::lock_guard guard(lock_);
    return baudInForce_;
}

bool SerialInterfaceWin32::open() { return open(DefaultBaud); }

bool SerialInterfaceWin32::open(std::uint32_t baud) {
    if (IsOpen()) close();
    std::lock_guard guard(lock_);
    openFailure_ = {};
    auto line = platform::SerialLine::Open(Name_Get(), &openFailure_);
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
    line_->ClearErrorsAndBreak();
    line_->PurgeInput(); // late replies must survive between attempts: exchanges purge only after a failure
    lineFreeAt_ = {};
    quietAfter_ = {};
    return true;
}

bool SerialInterfaceWin32::close() {
    {
        std::lock_guard guard(lock_);
        if (line_ == nullptr) return true;
    }
    Wait_IfMustThenWait();
    std::lock_guard guard(lock_);
    if (line_ == nullptr) return true;
    const bool ok = line_->RestoreAndClose();
    line_.reset();
    return ok;
}

// Sends one request frame. A closed port is reported before the frame is
// built, so it wins over a request that is too long.
template <class Frame>
bool SerialInterfaceWin32::writeFrame(std::uint8_t address, std::uint8_t command, const void* data,
                                      std::uint32_t length) {
    {
        std::lock_guard guard(lock_);
        requireOpen();
    }
    const Frame frame(command, data, length, values_.ownAddress, address);
    Wait_IfMustThenWait();
    std::lock_guard guard(lock_);
    requireOpen();
    const auto bytes = frame.frame();
    platform::WriteTimeouts timeouts;
    const std::size_t written = line_->Write(bytes.data(), bytes.size(), timeouts);
    lineFreeAt_ = Clock::now() + std::chrono::milliseconds(Speed_TimeMsToSend(static_cast<std::uint32_t>(written)));
    trace(Name_Get(), TraceEvent::Direction::Sent, frame, written == bytes.size());
    return written == bytes.size() && !bytes.empty();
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
// dropped, and the response time-out is checked after every byte and every
// frame, so that neither silence nor a stream of noise holds the line longer.
template <class Frame>
bool SerialInterfaceWin32::readFrame(std::uint8_t command, void* reply, std::uint32_t capacity) {
    using Format = typename FormatOf<Frame>::type;
    {
        std::lock_guard guard(lock_);
        requireOpen();
    }
    Frame frame;
    Wait_IfMustThenWait();
    const StopWatch watch;
    // The hunt waits on the data up to the end of the window: one wake-up per
    // byte or per window, not one per 10 ms of silence.
    const auto windowEnd = Clock::now() + std::chrono::milliseconds(values_.responseTimeoutMs + 1);
    std::lock_guard guard(lock_);
    requireOpen();
    platform::ReadTimeouts timeouts;
    std::uint8_t* buf = frame.data();
    bool found = false;
    while (!found) {
        std::uint8_t first = 0;
        platform::ReadTimeouts hunt = timeouts;
        hunt.perCharMs = 0;
        hunt.constantMs = static_cast<std::uint32_t>(
            std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(windowEnd - Clock::now()).count()));
        if (line_->Read(&first, 1, hunt) == 1 && Format::IsStart(first)) {
            buf[0] = first;
            std::uint32_t length = 0;
            std::size_t have = 1;
            if constexpr (Format::kLengthInStartByte) {
                length = Format::LengthOfHeader(first);
            } else {
                std::uint8_t second = 0;
                if (line_->Read(&second, 1, timeouts) == 1) {
                    buf[1] = second;
                    have = 2;
                    length = Format::LengthAfterStart(second);
                }
            }
            if (length > 0) {
                const auto rest = static_cast<std::uint32_t>(length - have);
                // The rest of the frame arrives at the line's speed: sleep for the
                // shortest time the bytes not received yet can take (a start bit,
                // the data bits and a stop bit each), then read them, waiting on
                // the data for any that come slower, with the transmission time as
                // extra allowance. One wake-up instead of one per byte, and never
                // later than the data.
                const auto missing = rest - static_cast<std::uint32_t>(std::min<std::size_t>(line_->Available(), rest));
                if (missing > 1)
                    platform::SleepUntil(Clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(
                                                            minSecondsPerChar_ * 1e6f * static_cast<float>(missing - 1))));
                platform::ReadTimeouts restTimeouts = timeouts;
                restTimeouts.constantMs += Speed_TimeMsToSend(rest);
                const std::size_t got = line_->Read(buf + have, rest, restTimeouts);
                if (got == rest) {
                    found = frame.IsValid(command, values_.ownAddress);
                    trace(Name_Get(), TraceEvent::Direction::Received, frame, found);
                }
            }
        }
        if (!found && watch.IsTimeElapsed(values_.responseTimeoutMs)) break;
    }
    if (!found) return false;
    const std::uint32_t payloadLength = frame.GetLength();
    if (payloadLength > capacity) return false;
    if (payloadLength > 0) std::memcpy(reply, frame.payload().data(), payloadLength);
    return true;
}

bool SerialInterfaceWin32::read(std::uint8_t command, void* reply, std::uint32_t capacity) {
    return readFrame<SCommunicationProtocol>(command, reply, capacity);
}

bool SerialInterfaceWin32::read_P9(std::uint8_t command, void* reply, std::uint32_t capacity) {
    return readFrame<SCommunicationProtocol_P9>(command, reply, capacity);
}

template <class Write, class Read> bool SerialInterfaceWin32::exchange(std::uint32_t baud, Write&& write, Read&& read) {
    Speed_Set(baud);
    // An answer that comes after the last window of a failed exchange answers no
    // request any more. The next request waits until one response time-out has
    // passed since the failure and drops what came meanwhile, so that a late
    // answer is not taken for the answer to the next request.
    if (quietAfter_ != Clock::time_point{}) {
        platform::SleepUntil(quietAfter_);
        std::lock_guard guard(lock_);
        quietAfter_ = {};
        if (line_ != nullptr) line_->PurgeInput();
    }
    // Requests go out before attempts 0 and 2; attempt 1 listens again for a late reply.
    for (std::uint32_t attempt = 0; attempt < values_.attempts; ++attempt) {
        if (attempt % 2 == 0 && !write()) return false;
        if (read()) return true;
    }
    quietAfter_ = Clock::now() + std::chrono::milliseconds(values_.responseTimeoutMs);
    return false;
}

bool SerialInterfaceWin32::send_msg(std::uint8_t address, std::uint8_t command, const void* request,
                                    std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange(
        MainFormatBaud, [&] { return write(address, command, request, requestLength); },
        [&] { return read(command, reply, capacity); });
}

bool SerialInterfaceWin32::send_msg_P9(std::uint8_t address, std::uint8_t command, const void* request,
                                       std::uint32_t requestLength, void* reply, std::uint32_t capacity) {
    return exchange(
        P9FormatBaud, [&] { return write_P9(address, command, request, requestLength); },
        [&] { return read_P9(command, reply, capacity); });
}

std::uint32_t SerialInterfaceWin32::Interfaces_Get(PortNameList& names) {
    names = platform::ListSerialPorts();
    return static_cast<std::uint32_t>(names.size());
}

} // namespace Telvik::IO::CommunicationInterfaces
