#pragma once

// Ports reached over the network through a serial device server, named like
// local ports: "tcp://host:port" (raw TCP, the server already set to the
// line's rate; "socket://" means the same) and "rfc2217://host:port" (Telnet
// with the COM-PORT-OPTION: the port sets the rate, 8N1, no flow control and
// purges through the server). Options follow a '?', joined by '&':
//   allowance=MS  extra time every read allows for the network, kept as
//                 given (without it, learnt from the server's delivery,
//                 from 60 ms, within 5 to 200 ms)
//   connect=MS    limit for connecting and for the server's confirmations
//                 (default 900, the three reply windows of an exchange)

#include <cstdint>
#include <optional>
#include <string>

namespace Telvik::IO::CommunicationInterfaces::platform {

enum class NetworkKind : std::uint8_t { RawTcp, Rfc2217 };

struct NetworkName {
    NetworkKind kind = NetworkKind::RawTcp;
    std::string host;                // without the brackets of an IPv6 address
    std::string port;                // decimal, 1 to 65535
    // Added to every read's time-outs for the network on the way. A device
    // server may hand one reply over in pieces: a default one splits replies
    // over 64 bytes into two, about 48 ms apart, which this covers.
    // Without `allowance=` in the name, the start of a learnt value.
    std::uint32_t allowanceMs = kDefaultAllowanceMs;
    static constexpr std::uint32_t kDefaultAllowanceMs = 60;
    bool allowanceFixed = false; // given in the name: not learnt
    std::uint32_t connectMs = 900;
};

// True when the name asks for a network port (a known scheme), well formed or not.
bool IsNetworkName(const std::string& name);
// The parts of a network name; nullopt with the reason in `error` when it is malformed.
std::optional<NetworkName> ParseNetworkName(const std::string& name, std::string* error = nullptr);

} // namespace Telvik::IO::CommunicationInterfaces::platform
