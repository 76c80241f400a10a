#pragma once

// The Telnet stream of a serial device server with the COM-PORT-OPTION: data
// bytes with 0xFF doubled, option negotiation, and subnegotiations that set
// and confirm the line's settings. Both ends use it: the port and the
// simulator's server.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Telvik::IO::CommunicationInterfaces::platform::telnet {

constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t OptBinary = 0, OptSuppressGoAhead = 3, OptComPort = 44;

// Commands of the COM-PORT-OPTION as the client sends them; the server's
// answer to each is the same command plus ServerOffset.
enum ComPort : std::uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
constexpr std::uint8_t ServerOffset = 100;
constexpr std::uint8_t ParityNone = 1, StopOne = 1, ControlNoFlow = 1, ControlBreakOff = 6;
constexpr std::uint8_t PurgeReceived = 1; // the server's buffer of data from the device

// Data bytes as they go on the stream.
inline void AppendEscaped(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    for (const std::uint8_t b : data) {
        out.push_back(b);
        if (b == IAC) out.push_back(IAC);
    }
}

inline void AppendOption(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& out) {
    out.insert(out.end(), {IAC, verb, option});
}

// IAC SB COM-PORT-OPTION command value... IAC SE, 0xFF in the value doubled.
inline void AppendComPort(std::uint8_t command, std::span<const std::uint8_t> value, std::vector<std::uint8_t>& out) {
    out.insert(out.end(), {IAC, SB, OptComPort, command});
    AppendEscaped(value, out);
    out.insert(out.end(), {IAC, SE});
}

inline void AppendComPort(std::uint8_t command, std::uint8_t value, std::vector<std::uint8_t>& out) {
    AppendComPort(command, std::span<const std::uint8_t>(&value, 1), out);
}

inline void AppendComPortBaud(std::uint8_t command, std::uint32_t baud, std::vector<std::uint8_t>& out) {
    const std::uint8_t v[4] = {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                               static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
    AppendComPort(command, v, out);
}

inline std::uint32_t BaudOf(std::span<const std::uint8_t> value) {
    if (value.size() < 4) return 0;
    return (std::uint32_t{value[0]} << 24) | (std::uint32_t{value[1]} << 16) | (std::uint32_t{value[2]} << 8) |
           value[3];
}

// Splits the stream as it comes, in pieces of any size, into data bytes and
// the Telnet commands between them.
class Decoder {
public:
    struct Sink {
        std::function<void(std::uint8_t)> data;
        std::function<void(std::uint8_t verb, std::uint8_t option)> option;
        // The bytes between IAC SB and IAC SE, option first, unescaped.
        std::function<void(std::span<const std::uint8_t>)> subnegotiation;
    };

    void Feed(std::span<const std::uint8_t> bytes, const Sink& sink) {
        for (const std::uint8_t b : bytes) {
            switch (state_) {
            case State::Data:
                if (b == IAC) state_ = State::Iac;
                else sink.data(b);
                break;
            case State::Iac:
                if (b == IAC) {
                    sink.data(IAC);
                    state_ = State::Data;
                } else if (b >= WILL) { // WILL, WONT, DO, DONT: the option follows
                    verb_ = b;
                    state_ = State::Verb;
                } else if (b == SB) {
                    sub_.clear();
                    state_ = State::Sub;
                } else {
                    state_ = State::Data; // NOP, GA and the like carry nothing for a line
                }
                break;
            case State::Verb:
                sink.option(verb_, b);
                state_ = State::Data;
                break;
            case State::Sub:
                if (b == IAC) state_ = State::SubIac;
                else if (sub_.size() < kMaxSub) sub_.push_back(b);
                break;
            case State::SubIac:
                if (b == SE) {
                    sink.subnegotiation(sub_);
                    state_ = State::Data;
                } else {
                    // IAC IAC inside: one 0xFF; anything else ends a broken subnegotiation.
                    if (b == IAC && sub_.size() < kMaxSub) sub_.push_back(IAC);
                    state_ = b == IAC ? State::Sub : State::Data;
                }
                break;
            }
        }
    }

    void Reset() {
        state_ = State::Data;
        sub_.clear();
    }

private:
    static constexpr std::size_t kMaxSub = 64; // longer ones are cut: no setting needs more
    enum class State : std::uint8_t { Data, Iac, Verb, Sub, SubIac };
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
};

} // namespace Telvik::IO::CommunicationInterfaces::platform::telnet
