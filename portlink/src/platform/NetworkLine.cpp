// Lines behind a serial device server: a TCP connection that carries the
// line's bytes as they are, or a Telnet connection with the COM-PORT-OPTION
// through which the port sets the line's rate and format and purges the
// server's buffer. Reads keep the time-outs of a local line, each with the
// port's network allowance on top. The socket calls are the system's
// (NetworkSocket.h); the rest is the same on every system.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "NetworkAllowance.h"
#include "NetworkName.h"
#include "NetworkSocket.h"
#include "SerialLine.h"
#include "portlink/Telnet.h"
#include "portlink/Trace.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

namespace {

using ms = std::chrono::milliseconds;
namespace tn = telnet;

PortOpenFailure textFailure(std::string text, EPortOpenFailure kind = EPortOpenFailure::Other) {
    PortOpenFailure f;
    f.kind = kind;
    f.systemText = std::move(text);
    return f;
}

// The settings of the line as the server confirmed them; 0: not known.
struct LineSettings {
    std::uint32_t baud = 0;
    std::uint8_t dataSize = 0, parity = 0, stopSize = 0, control = 0;
};

class NetworkLine final : public SerialLine {
public:
    explicit NetworkLine(NetworkName name)
        : name_(std::move(name)), allowance_(name_.allowanceMs, name_.allowanceFixed), allowanceMs_(allowance_.Ms()) {
        in_.reserve(512);
        out_.reserve(2 * 64 + 32);
    }
    ~NetworkLine() override { RestoreAndClose(); }

    bool Connect(ms limit, PortOpenFailure& why) {
        disconnect();
        const auto deadline = Clock::now() + limit;
        fd_ = netsock::Connect(name_.host, name_.port, deadline, why);
        if (fd_ == netsock::kNoSocket) return false;
        lost_ = false;
        lossReason_ = {};
        if (name_.kind == NetworkKind::Rfc2217 && !negotiate(deadline, why)) {
            disconnect();
            return false;
        }
        return true;
    }

    bool Apply8N1(std::uint32_t baud) override {
        asked_ = baud;
        if (name_.kind == NetworkKind::RawTcp) return true; // the server keeps the rate it was given
        if (fd_ == netsock::kNoSocket || lost_) return false;
        acked_ = {};
        out_.clear();
        tn::AppendComPortBaud(tn::SetBaudRate, baud, out_);
        tn::AppendComPort(tn::SetDataSize, 8, out_);
        tn::AppendComPort(tn::SetParity, tn::ParityNone, out_);
        tn::AppendComPort(tn::SetStopSize, tn::StopOne, out_);
        tn::AppendComPort(tn::SetControl, tn::ControlNoFlow, out_);
        if (!sendAll(out_, Clock::now() + ms(name_.connectMs))) return false;
        awaitUntil([&] { return acked_.baud != 0 && acked_.dataSize && acked_.parity && acked_.stopSize && acked_.control; },
                   Clock::now() + ms(name_.connectMs));
        return acked_.baud == baud && acked_.dataSize == 8 && acked_.parity == tn::ParityNone &&
               acked_.stopSize == tn::StopOne && acked_.control == tn::ControlNoFlow;
    }

    LineFormat FormatInForce() override {
        LineFormat f;
        if (name_.kind == NetworkKind::RawTcp) {
            f.baud = asked_;
            return f;
        }
        f.baud = acked_.baud;
        if (acked_.dataSize >= 5 && acked_.dataSize <= 8) f.dataBits = acked_.dataSize;
        f.stopBits = acked_.stopSize == 2 ? 2 : 1;
        return f;
    }

    std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadTimeouts& t) override {
        const auto start = Clock::now();
        // A read with no time at all takes only what has come already.
        const bool noWait = t.intervalMs == 0 && t.perCharMs == 0 && t.constantMs == 0;
        if (noWait && fd_ != netsock::kNoSocket && !lost_) pump(start);
        const auto allowance = noWait ? ms(0) : ms(allowanceMs_.load(std::memory_order_relaxed));
        const Clock::time_point total =
            start + ms(t.constantMs) + allowance + ms(t.perCharMs) * static_cast<std::int64_t>(count);
        std::size_t got = 0;
        Clock::time_point lastByte{};
        bool waited = false;
        while (got < count) {
            if (inPos_ < in_.size()) {
                const std::size_t n = std::min(count - got, in_.size() - inPos_);
                std::memcpy(buffer + got, in_.data() + inPos_, n);
                inPos_ += n;
                got += n;
                lastByte = Clock::now();
                continue;
            }
            if (got > 0 && !noWait && !awaitingPiece_) {
                // Mid-reply, waiting for the server's next piece.
                awaitingPiece_ = waited = true;
                dryAt_ = Clock::now();
                dryBytes_ = got;
                dryIntervalMs_ = t.intervalMs;
            }
            auto deadline = total;
            if (got > 0) deadline = std::min(deadline, lastByte + ms(t.intervalMs) + allowance);
            if (Clock::now() >= deadline) break;
            if (fd_ == netsock::kNoSocket || lost_) {
                // Like a local line whose far end is gone: the read times out.
                SleepUntil(deadline);
                break;
            }
            pump(deadline);
        }
        if (got == count && !waited && !noWait) {
            allowance_.Whole(count);
            allowanceMs_.store(allowance_.Ms(), std::memory_order_relaxed);
        }
        return got;
    }

    std::size_t Write(const std::uint8_t* data, std::size_t count, const WriteTimeouts& t) override {
        if (fd_ == netsock::kNoSocket || lost_ || count == 0) return 0;
        const auto deadline = Clock::now() + ms(t.constantMs) + ms(NetworkAllowanceMs()) +
                              ms(t.perCharMs) * static_cast<std::int64_t>(count);
        const std::span<const std::uint8_t> bytes(data, count);
        if (name_.kind == NetworkKind::RawTcp) {
            out_.assign(bytes.begin(), bytes.end());
        } else {
            out_.clear();
            tn::AppendEscaped(bytes, out_);
        }
        const std::size_t sent = sendAll(out_, deadline);
        // A password leaves no copy behind in the send buffer.
        if (ScopedTraceSecret::Active()) WipeSecret(out_.data(), out_.size());
        if (sent == out_.size()) return count;
        return name_.kind == NetworkKind::RawTcp ? sent : 0;
    }

    std::size_t Available() override {
        if (fd_ != netsock::kNoSocket && !lost_) pump(Clock::now());
        return in_.size() - inPos_;
    }

    void ClearErrorsAndBreak() override {
        if (name_.kind != NetworkKind::Rfc2217 || fd_ == netsock::kNoSocket || lost_) return;
        out_.clear();
        tn::AppendComPort(tn::SetControl, tn::ControlBreakOff, out_);
        sendAll(out_, Clock::now() + ms(name_.connectMs));
    }

    void PurgeInput() override {
        dropInput();
        if (fd_ == netsock::kNoSocket || lost_) return;
        if (name_.kind == NetworkKind::RawTcp) {
            while (pump(Clock::now()) && in_.size() > inPos_) dropInput();
            dropInput();
            return;
        }
        // The server drops what it holds from the device and confirms; what
        // came before the confirmation is as old as what it dropped.
        out_.clear();
        tn::AppendComPort(tn::PurgeData, tn::PurgeReceived, out_);
        purging_ = true;
        purgeAcked_ = false;
        if (sendAll(out_, Clock::now() + ms(name_.connectMs)) == out_.size())
            awaitUntil([&] { return purgeAcked_; }, Clock::now() + ms(kPurgeWaitMs + NetworkAllowanceMs()));
        purging_ = false;
        dropInput();
    }

    bool RestoreAndClose() override {
        if (fd_ == netsock::kNoSocket) return true;
        if (name_.kind == NetworkKind::Rfc2217 && !lost_ && saved_.baud != 0) {
            // Leave the server's line as it was found.
            out_.clear();
            tn::AppendComPortBaud(tn::SetBaudRate, saved_.baud, out_);
            if (saved_.dataSize) tn::AppendComPort(tn::SetDataSize, saved_.dataSize, out_);
            if (saved_.parity) tn::AppendComPort(tn::SetParity, saved_.parity, out_);
            if (saved_.stopSize) tn::AppendComPort(tn::SetStopSize, saved_.stopSize, out_);
            if (saved_.control) tn::AppendComPort(tn::SetControl, saved_.control, out_);
            sendAll(out_, Clock::now() + ms(name_.connectMs));
        }
        disconnect();
        return true;
    }

    bool Reconnect(ms limit, PortOpenFailure& why) override {
        // A connection the server closed while the line was idle shows only
        // when looked at.
        if (fd_ != netsock::kNoSocket && !lost_) pump(Clock::now());
        if (fd_ != netsock::kNoSocket && !lost_) return true;
        const PortOpenFailure lost = lossReason_;
        if (!Connect(std::min(limit, ms(name_.connectMs)), why)) {
            if (lost) why.systemText = lost.Describe() + "; connecting again: " + why.Describe();
            return false;
        }
        // The rate the transport believes in force must be in force again.
        if (name_.kind == NetworkKind::Rfc2217 && asked_ != 0 && !Apply8N1(asked_)) {
            why = textFailure("the server did not confirm the line settings after connecting again");
            disconnect();
            return false;
        }
        return true;
    }

    bool Lost() const override { return fd_ == netsock::kNoSocket || lost_; }
    bool IsNetwork() const override { return true; }
    std::uint32_t NetworkAllowanceMs() const override { return allowanceMs_.load(std::memory_order_relaxed); }

private:
    static constexpr std::uint32_t kPurgeWaitMs = 100; // a server that does not confirm purges costs no more

    // Data came in: the gap since the read ran dry mid-reply is the server's.
    // A piece later than any allowance would wait for is another matter (a
    // device that broke off), and teaches nothing.
    void delivered() {
        if (!awaitingPiece_) return;
        awaitingPiece_ = false;
        const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - dryAt_);
        if (gap > 2 * ms(static_cast<std::int64_t>(NetworkAllowance::kHighestMs))) return;
        allowance_.Gap(gap, dryBytes_, gap > ms(dryIntervalMs_));
        allowanceMs_.store(allowance_.Ms(), std::memory_order_relaxed);
    }

    void disconnect() {
        awaitingPiece_ = false;
        netsock::Close(fd_);
        fd_ = netsock::kNoSocket;
        dropInput();
        decoder_.Reset();
        refusedOptions_.clear();
    }

    void dropInput() {
        in_.clear();
        inPos_ = 0;
    }

    void markLost(PortOpenFailure reason) {
        lost_ = true;
        lossReason_ = std::move(reason);
    }

    // Waits for bytes up to `until` and takes in what has come; false when the
    // connection is lost.
    bool pump(Clock::time_point until) {
        const netsock::Wait w = netsock::WaitReadable(fd_, until);
        if (w == netsock::Wait::TimedOut) return true;
        std::uint8_t chunk[512];
        PortOpenFailure why;
        const std::ptrdiff_t k = w == netsock::Wait::Ready ? netsock::Receive(fd_, chunk, sizeof chunk, why)
                                                           : netsock::kFailed;
        if (k > 0) {
            netsock::AcknowledgeAtOnce(fd_);
            take(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(k)));
            return true;
        }
        if (k == netsock::kAgain) return true;
        if (k == 0) why = textFailure("the server closed the connection");
        else if (!why) why = textFailure("the connection is broken");
        markLost(std::move(why));
        return false;
    }

    void take(std::span<const std::uint8_t> bytes) {
        if (inPos_ == in_.size()) dropInput();
        if (name_.kind == NetworkKind::RawTcp) {
            in_.insert(in_.end(), bytes.begin(), bytes.end());
            delivered();
            return;
        }
        const std::uint64_t before = dataBytes_;
        decoder_.Feed(bytes, sink_);
        if (dataBytes_ != before) delivered();
    }

    std::size_t sendAll(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) {
        std::size_t sent = 0;
        while (sent < bytes.size() && fd_ != netsock::kNoSocket && !lost_) {
            PortOpenFailure why;
            const std::ptrdiff_t k = netsock::Send(fd_, bytes.data() + sent, bytes.size() - sent, why);
            if (k > 0) {
                sent += static_cast<std::size_t>(k);
                continue;
            }
            if (k == 0 || k == netsock::kAgain) {
                if (netsock::WaitWritable(fd_, deadline) != netsock::Wait::Ready) break;
                continue;
            }
            markLost(std::move(why));
        }
        return sent;
    }

    template <class Done> bool awaitUntil(Done done, Clock::time_point deadline) {
        while (!done()) {
            if (fd_ == netsock::kNoSocket || lost_ || Clock::now() >= deadline) return false;
            pump(deadline);
        }
        return true;
    }

    void onOption(std::uint8_t verb, std::uint8_t option) {
        const bool ours = option == tn::OptBinary || option == tn::OptSuppressGoAhead || option == tn::OptComPort;
        if (verb == tn::DO && option == tn::OptComPort) comPortAccepted_ = true;
        if (verb == tn::DONT && option == tn::OptComPort) comPortRefused_ = true;
        if (ours || verb == tn::WONT || verb == tn::DONT) return;
        // Anything else the server offers or asks for is declined, once.
        const std::uint16_t key = static_cast<std::uint16_t>(verb << 8 | option);
        if (std::find(refusedOptions_.begin(), refusedOptions_.end(), key) != refusedOptions_.end()) return;
        refusedOptions_.push_back(key);
        std::vector<std::uint8_t> answer;
        tn::AppendOption(verb == tn::DO ? tn::WONT : tn::DONT, option, answer);
        sendAll(answer, Clock::now() + ms(name_.connectMs));
    }

    void onSubnegotiation(std::span<const std::uint8_t> sub) {
        if (sub.size() < 2 || sub[0] != tn::OptComPort) return;
        const std::span<const std::uint8_t> value = sub.subspan(2);
        const std::uint8_t v = value.empty() ? 0 : value[0];
        switch (sub[1]) {
        case tn::ServerOffset + tn::SetBaudRate: acked_.baud = tn::BaudOf(value); break;
        case tn::ServerOffset + tn::SetDataSize: acked_.dataSize = v; break;
        case tn::ServerOffset + tn::SetParity: acked_.parity = v; break;
        case tn::ServerOffset + tn::SetStopSize: acked_.stopSize = v; break;
        case tn::ServerOffset + tn::SetControl:
            // Answers about the break and the modem lines are not about flow control.
            if (v < 4 || (v >= 14 && v <= 19)) acked_.control = v;
            break;
        case tn::ServerOffset + tn::PurgeData: purgeAcked_ = true; break;
        default: break; // line and modem state notifications: nothing to act on
        }
    }

    bool negotiate(Clock::time_point deadline, PortOpenFailure& why) {
        comPortAccepted_ = comPortRefused_ = false;
        out_.clear();
        tn::AppendOption(tn::WILL, tn::OptBinary, out_);
        tn::AppendOption(tn::DO, tn::OptBinary, out_);
        tn::AppendOption(tn::WILL, tn::OptSuppressGoAhead, out_);
        tn::AppendOption(tn::DO, tn::OptSuppressGoAhead, out_);
        tn::AppendOption(tn::WILL, tn::OptComPort, out_);
        if (sendAll(out_, deadline) != out_.size() ||
            !awaitUntil([&] { return comPortAccepted_ || comPortRefused_; }, deadline)) {
            why = lost_ ? lossReason_ : textFailure("the server does not answer the COM-PORT-OPTION");
            return false;
        }
        if (comPortRefused_) {
            why = textFailure("the server refuses the COM-PORT-OPTION (no RFC 2217 on that port)");
            return false;
        }
        // Value 0 asks for the setting in force: kept, to be restored at closing.
        acked_ = {};
        out_.clear();
        tn::AppendComPortBaud(tn::SetBaudRate, 0, out_);
        tn::AppendComPort(tn::SetDataSize, 0, out_);
        tn::AppendComPort(tn::SetParity, 0, out_);
        tn::AppendComPort(tn::SetStopSize, 0, out_);
        tn::AppendComPort(tn::SetControl, 0, out_);
        if (saved_.baud == 0 && sendAll(out_, deadline) == out_.size()) {
            awaitUntil([&] { return acked_.baud != 0 && acked_.dataSize && acked_.parity && acked_.stopSize && acked_.control; },
                       deadline);
            saved_ = acked_;
        }
        return true;
    }

    NetworkName name_;
    netsock::Socket fd_ = netsock::kNoSocket;
    bool lost_ = false;
    PortOpenFailure lossReason_;
    std::vector<std::uint8_t> in_; // data received and not read yet, from inPos_
    std::size_t inPos_ = 0;
    std::vector<std::uint8_t> out_;
    std::uint32_t asked_ = 0; // the rate last asked for
    LineSettings acked_, saved_;
    bool comPortAccepted_ = false, comPortRefused_ = false, purging_ = false, purgeAcked_ = false;
    std::vector<std::uint16_t> refusedOptions_;
    NetworkAllowance allowance_;
    std::atomic<std::uint32_t> allowanceMs_; // allowance_ as the engine's trace reads it
    bool awaitingPiece_ = false;             // a read ran dry mid-reply at dryAt_, dryBytes_ into it
    Clock::time_point dryAt_{};
    std::size_t dryBytes_ = 0;
    std::uint32_t dryIntervalMs_ = 0;
    std::uint64_t dataBytes_ = 0; // device data received over Telnet, purged or not
    tn::Decoder decoder_;
    tn::Decoder::Sink sink_{
        [this](std::uint8_t b) {
            ++dataBytes_;
            if (!purging_) in_.push_back(b);
        },
        [this](std::uint8_t verb, std::uint8_t option) { onOption(verb, option); },
        [this](std::span<const std::uint8_t> sub) { onSubnegotiation(sub); },
    };
};

} // namespace

std::unique_ptr<SerialLine> OpenLineByName(const std::string& name, PortOpenFailure* failure) {
    if (IsServiceName(name)) return OpenServiceLine(name, failure);
    if (!IsNetworkName(name)) return SerialLine::Open(name, failure);
    PortOpenFailure ignored;
    PortOpenFailure& why = failure ? *failure : ignored;
    why = {};
    std::string error;
    auto parsed = ParseNetworkName(name, &error);
    if (!parsed) {
        why = textFailure("not a usable network port name: " + error);
        return nullptr;
    }
    const ms limit(parsed->connectMs);
    auto line = std::make_unique<NetworkLine>(std::move(*parsed));
    if (!line->Connect(limit, why)) return nullptr;
    return line;
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
