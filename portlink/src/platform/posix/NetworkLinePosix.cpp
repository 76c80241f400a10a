// Lines behind a serial device server: a TCP connection that carries the
// line's bytes as they are, or a Telnet connection with the COM-PORT-OPTION
// through which the port sets the line's rate and format and purges the
// server's buffer. Reads keep the time-outs of a local line, each with the
// port's network allowance on top.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "../NetworkName.h"
#include "../SerialLine.h"
#include "portlink/Telnet.h"
#include "portlink/Trace.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

namespace {

using ms = std::chrono::milliseconds;
namespace tn = telnet;

PortOpenFailure systemFailure(int code, EPortOpenFailure kind = EPortOpenFailure::Other) {
    PortOpenFailure f;
    f.kind = kind;
    f.systemCode = code;
    f.systemText = std::generic_category().message(code);
    return f;
}

PortOpenFailure textFailure(std::string text, EPortOpenFailure kind = EPortOpenFailure::Other) {
    PortOpenFailure f;
    f.kind = kind;
    f.systemText = std::move(text);
    return f;
}

int pollUntil(int fd, short events, Clock::time_point until) {
    for (;;) {
        const auto left = std::chrono::ceil<ms>(until - Clock::now()).count();
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left, 0, 60000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        return p.revents;
    }
}

// The settings of the line as the server confirmed them; 0: not known.
struct LineSettings {
    std::uint32_t baud = 0;
    std::uint8_t dataSize = 0, parity = 0, stopSize = 0, control = 0;
};

class NetworkLine final : public SerialLine {
public:
    explicit NetworkLine(NetworkName name) : name_(std::move(name)) {
        in_.reserve(512);
        out_.reserve(2 * 64 + 32);
    }
    ~NetworkLine() override { RestoreAndClose(); }

    bool Connect(ms limit, PortOpenFailure& why) {
        disconnect();
        const auto deadline = Clock::now() + limit;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        // Name look-ups are the resolver's: a numeric address needs none.
        const int gai = ::getaddrinfo(name_.host.c_str(), name_.port.c_str(), &hints, &found);
        if (gai != 0) {
            why = gai == EAI_SYSTEM ? systemFailure(errno)
                                    : textFailure(std::string("host not found: ") + ::gai_strerror(gai),
                                                  EPortOpenFailure::Other);
            return false;
        }
        int lastError = ETIMEDOUT;
        for (addrinfo* a = found; a != nullptr && fd_ < 0; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            int error = 0;
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                error = errno;
                if (error == EINPROGRESS) {
                    const int ev = pollUntil(fd, POLLOUT, deadline);
                    socklen_t len = sizeof error;
                    if (ev == 0) error = ETIMEDOUT;
                    else if (ev < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
                }
            }
            if (error != 0) {
                lastError = error;
                ::close(fd);
                if (Clock::now() >= deadline) break;
                continue;
            }
            fd_ = fd;
        }
        ::freeaddrinfo(found);
        if (fd_ < 0) {
            why = systemFailure(lastError);
            return false;
        }
        // Frames are small and go at once: no waiting to fill a segment.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
        if (fd_ < 0 || lost_) return false;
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
        if (noWait && fd_ >= 0 && !lost_) pump(start);
        const auto allowance = noWait ? ms(0) : ms(name_.allowanceMs);
        const Clock::time_point total =
            start + ms(t.constantMs) + allowance + ms(t.perCharMs) * static_cast<std::int64_t>(count);
        std::size_t got = 0;
        Clock::time_point lastByte{};
        while (got < count) {
            if (inPos_ < in_.size()) {
                const std::size_t n = std::min(count - got, in_.size() - inPos_);
                std::memcpy(buffer + got, in_.data() + inPos_, n);
                inPos_ += n;
                got += n;
                lastByte = Clock::now();
                continue;
            }
            auto deadline = total;
            if (got > 0) deadline = std::min(deadline, lastByte + ms(t.intervalMs) + allowance);
            if (Clock::now() >= deadline) break;
            if (fd_ < 0 || lost_) {
                // Like a local line whose far end is gone: the read times out.
                SleepUntil(deadline);
                break;
            }
            pump(deadline);
        }
        return got;
    }

    std::size_t Write(const std::uint8_t* data, std::size_t count, const WriteTimeouts& t) override {
        if (fd_ < 0 || lost_ || count == 0) return 0;
        const auto deadline = Clock::now() + ms(t.constantMs) + ms(name_.allowanceMs) +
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
        if (fd_ >= 0 && !lost_) pump(Clock::now());
        return in_.size() - inPos_;
    }

    void ClearErrorsAndBreak() override {
        if (name_.kind != NetworkKind::Rfc2217 || fd_ < 0 || lost_) return;
        out_.clear();
        tn::AppendComPort(tn::SetControl, tn::ControlBreakOff, out_);
        sendAll(out_, Clock::now() + ms(name_.connectMs));
    }

    void PurgeInput() override {
        dropInput();
        if (fd_ < 0 || lost_) return;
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
            awaitUntil([&] { return purgeAcked_; }, Clock::now() + ms(kPurgeWaitMs + name_.allowanceMs));
        purging_ = false;
        dropInput();
    }

    bool RestoreAndClose() override {
        if (fd_ < 0) return true;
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
        if (fd_ >= 0 && !lost_) pump(Clock::now());
        if (fd_ >= 0 && !lost_) return true;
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

    bool Lost() const override { return fd_ < 0 || lost_; }
    bool IsNetwork() const override { return true; }
    std::uint32_t NetworkAllowanceMs() const override { return name_.allowanceMs; }

private:
    static constexpr std::uint32_t kPurgeWaitMs = 100; // a server that does not confirm purges costs no more

    void disconnect() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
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
        const int ev = pollUntil(fd_, POLLIN, until);
        if (ev <= 0) return ev == 0;
        std::uint8_t chunk[512];
        const ssize_t k = ::recv(fd_, chunk, sizeof chunk, 0);
#ifdef TCP_QUICKACK
        // The system falls back to delayed acknowledgements after a while; a
        // server that waits for our acknowledgement before it sends the rest
        // of a reply (Nagle) would wait for it each time.
        if (k > 0) {
            const int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
#endif
        if (k > 0) {
            take(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(k)));
            return true;
        }
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        markLost(k == 0 ? textFailure("the server closed the connection") : systemFailure(errno));
        return false;
    }

    void take(std::span<const std::uint8_t> bytes) {
        if (inPos_ == in_.size()) dropInput();
        if (name_.kind == NetworkKind::RawTcp) {
            in_.insert(in_.end(), bytes.begin(), bytes.end());
            return;
        }
        decoder_.Feed(bytes, sink_);
    }

    std::size_t sendAll(const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) {
        std::size_t sent = 0;
        while (sent < bytes.size() && fd_ >= 0 && !lost_) {
            const ssize_t k = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (k > 0) {
                sent += static_cast<std::size_t>(k);
                continue;
            }
            if (k < 0 && errno == EINTR) continue;
            if (k < 0 && errno == EAGAIN) {
                const int ev = pollUntil(fd_, POLLOUT, deadline);
                if (ev <= 0 || (ev & (POLLERR | POLLHUP)) != 0) break;
                continue;
            }
            markLost(systemFailure(errno));
        }
        return sent;
    }

    template <class Done> bool awaitUntil(Done done, Clock::time_point deadline) {
        while (!done()) {
            if (fd_ < 0 || lost_ || Clock::now() >= deadline) return false;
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
    int fd_ = -1;
    bool lost_ = false;
    PortOpenFailure lossReason_;
    std::vector<std::uint8_t> in_; // data received and not read yet, from inPos_
    std::size_t inPos_ = 0;
    std::vector<std::uint8_t> out_;
    std::uint32_t asked_ = 0; // the rate last asked for
    LineSettings acked_, saved_;
    bool comPortAccepted_ = false, comPortRefused_ = false, purging_ = false, purgeAcked_ = false;
    std::vector<std::uint16_t> refusedOptions_;
    tn::Decoder decoder_;
    tn::Decoder::Sink sink_{
        [this](std::uint8_t b) {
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
