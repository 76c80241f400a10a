#pragma once

// Lines owned by a running ctlrd, reached through its local socket: a port
// named "ctlrd://LINE" (or "ctlrd://LINE?socket=PATH") sends every request
// frame to the service, which puts it on the line between its own polls and
// hands the reply back. Without socket=, the socket is $CTLRD_SOCKET, else
// /run/ctlrd/ctlrd.sock. Who may use it is decided by the socket file's
// permissions (and checked again by the service against the peer's
// credentials).
//
// A service that owns local ports registers them in a file of its own
// (ctlrd.PID in /run/lock, or in /tmp where /run/lock cannot be written):
// "socket PATH" and one "line NAME PORT" per line. FindServiceRoute reads
// them to find the service that owns a port.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "portlink/Export.h"

namespace Telvik::IO::CommunicationInterfaces {

struct ServiceRoute {
    std::string port;   // "ctlrd://LINE?socket=PATH": the name to open instead
    std::string line;   // the service's name of the line
    std::string socket; // its socket
    std::uint32_t pid = 0;
};

// When a running service owns the local port `portName` (a registration names
// a port that is the same device, and the process behind the registered
// socket is the one that registered it): how to reach the line through it.
// Nothing for network ports, service ports and ports no service owns.
PORTLINK_API std::optional<ServiceRoute> FindServiceRoute(const std::string& portName);

// The socket of "ctlrd://LINE" names without socket=.
PORTLINK_API std::string DefaultServiceSocket();

// The folders where services register, the first writable one is used.
PORTLINK_API std::vector<std::string> ServiceRegistrationFolders();

// The messages on the socket, both ways: one byte of kind, the body's length
// in two bytes (most significant first), the body.
namespace service_wire {
constexpr std::uint8_t Hello = 'H';    // client: the line's name
constexpr std::uint8_t Welcome = 'W';  // service: the line is there and the client may use it
constexpr std::uint8_t Refused = 'X';  // service: why not (text); the connection ends
constexpr std::uint8_t Request = 'F';  // client: one request frame, as it would go on the line
constexpr std::uint8_t Reply = 'R';    // service: the reply frame heard, or empty: none came
constexpr std::size_t MaxBody = 512;
constexpr std::size_t HeaderSize = 3;
} // namespace service_wire

} // namespace Telvik::IO::CommunicationInterfaces
