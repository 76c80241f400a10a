#pragma once

// The few socket calls a line behind a serial device server needs, one small
// implementation per system (BSD sockets, Winsock); everything above them
// (Telnet, time-outs, reconnecting, the allowance) is shared.

#include <cstddef>
#include <cstdint>
#include <string>

#include "SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces::platform::netsock {

using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// A non-blocking TCP connection to the first address of `host` that accepts
// before `deadline`, with Nagle's delay off. kNoSocket with the reason in
// `why` otherwise (the last address's, or a time-out).
Socket Connect(const std::string& host, const std::string& port, Clock::time_point deadline, PortOpenFailure& why);

enum class Wait : std::uint8_t { TimedOut, Ready, Failed };
// Until the socket can be read (data, or the end of the stream) or written.
Wait WaitReadable(Socket s, Clock::time_point until);
Wait WaitWritable(Socket s, Clock::time_point until);

// What arrived: > 0 bytes, 0 the server closed the connection, kAgain nothing
// yet, kFailed the connection is broken (reason in `why`).
constexpr std::ptrdiff_t kAgain = -1, kFailed = -2;
std::ptrdiff_t Receive(Socket s, std::uint8_t* buffer, std::size_t count, PortOpenFailure& why);
// Bytes taken by the system: > 0, kAgain when its buffer is full, kFailed.
std::ptrdiff_t Send(Socket s, const std::uint8_t* data, std::size_t count, PortOpenFailure& why);

// After data came in: acknowledge at once where the system would delay it (a
// server that waits for our acknowledgement before it sends the rest of a
// reply, by Nagle's rule, would wait each time).
void AcknowledgeAtOnce(Socket s);

void Close(Socket s);

} // namespace Telvik::IO::CommunicationInterfaces::platform::netsock
