// The socket calls of a line behind a serial device server, on Winsock.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>

#include "../NetworkSocket.h"

namespace Telvik::IO::CommunicationInterfaces::platform::netsock {

namespace {

using ms = std::chrono::milliseconds;

std::string systemText(int code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string s = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

PortOpenFailure systemFailure(int code) {
    PortOpenFailure f;
    f.kind = EPortOpenFailure::Other;
    f.systemCode = code;
    f.systemText = systemText(code);
    return f;
}

// Winsock is started once for the process and left running: other parts of
// a host application may use it too.
int startup() {
    static const int result = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return result;
}

SOCKET sock(Socket s) { return static_cast<SOCKET>(s); }

// The request codes are C casts of unsigned values to long in the system's
// headers: taken once here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
constexpr long kNonBlockingRequest = FIONBIO;
constexpr DWORD kAckFrequencyRequest = SIO_TCP_SET_ACK_FREQUENCY;
#pragma GCC diagnostic pop

timeval leftUntil(Clock::time_point until) {
    const auto left = std::clamp<std::int64_t>(std::chrono::ceil<ms>(until - Clock::now()).count(), 0, 60000);
    timeval tv{};
    tv.tv_sec = static_cast<long>(left / 1000);
    tv.tv_usec = static_cast<long>(left % 1000 * 1000);
    return tv;
}

// select() for one socket: > 0 ready (or failed, in `failed`), 0 timed out, < 0 error.
int selectOne(SOCKET s, bool write, Clock::time_point until, bool* failed = nullptr) {
    fd_set ready, error;
    FD_ZERO(&ready);
    FD_ZERO(&error);
    FD_SET(s, &ready);
    FD_SET(s, &error);
    timeval tv = leftUntil(until);
    const int r = ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, &error, &tv);
    if (failed != nullptr) *failed = r > 0 && FD_ISSET(s, &error);
    return r;
}

} // namespace

Socket Connect(const std::string& host, const std::string& port, Clock::time_point deadline, PortOpenFailure& why) {
    if (const int started = startup(); started != 0) {
        why = systemFailure(started);
        return kNoSocket;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // Name look-ups are the resolver's: a numeric address needs none.
    if (const int gai = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); gai != 0) {
        why = systemFailure(gai);
        why.systemText = "host not found: " + why.systemText;
        return kNoSocket;
    }
    int lastError = WSAETIMEDOUT;
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next) {
        s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            lastError = WSAGetLastError();
            continue;
        }
        u_long nonBlocking = 1;
        int error = 0;
        if (::ioctlsocket(s, kNonBlockingRequest, &nonBlocking) != 0) {
            error = WSAGetLastError();
        } else if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                bool failed = false;
                const int r = selectOne(s, true, deadline, &failed);
                int len = sizeof error;
                if (r == 0) error = WSAETIMEDOUT;
                else if (r < 0) error = WSAGetLastError();
                else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
                    error = WSAGetLastError();
                else if (failed && error == 0) error = WSAECONNREFUSED;
            }
        }
        if (error != 0) {
            lastError = error;
            ::closesocket(s);
            s = INVALID_SOCKET;
            if (Clock::now() >= deadline) break;
        }
    }
    ::freeaddrinfo(found);
    if (s == INVALID_SOCKET) {
        why = systemFailure(lastError);
        return kNoSocket;
    }
    // Frames are small and go at once: no waiting to fill a segment.
    const BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // Every segment acknowledged at once: the system would otherwise hold the
    // acknowledgement back, and a server that waits for it (Nagle) with it.
    // Not every system knows the request; it then changes nothing.
    DWORD frequency = 1, returned = 0;
    ::WSAIoctl(s, kAckFrequencyRequest, &frequency, sizeof frequency, nullptr, 0, &returned, nullptr, nullptr);
    return static_cast<Socket>(s);
}

Wait WaitReadable(Socket s, Clock::time_point until) {
    const int r = selectOne(sock(s), false, until);
    // An error or the end of the stream is Ready too: the call that follows tells which.
    return r == 0 ? Wait::TimedOut : r > 0 ? Wait::Ready : Wait::Failed;
}

Wait WaitWritable(Socket s, Clock::time_point until) {
    const int r = selectOne(sock(s), true, until);
    return r == 0 ? Wait::TimedOut : r > 0 ? Wait::Ready : Wait::Failed;
}

std::ptrdiff_t Receive(Socket s, std::uint8_t* buffer, std::size_t count, PortOpenFailure& why) {
    const int k = ::recv(sock(s), reinterpret_cast<char*>(buffer), static_cast<int>(std::min<std::size_t>(count, INT_MAX)), 0);
    if (k >= 0) return k;
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK || code == WSAEINTR) return kAgain;
    why = systemFailure(code);
    return kFailed;
}

std::ptrdiff_t Send(Socket s, const std::uint8_t* data, std::size_t count, PortOpenFailure& why) {
    const int k = ::send(sock(s), reinterpret_cast<const char*>(data), static_cast<int>(std::min<std::size_t>(count, INT_MAX)), 0);
    if (k >= 0) return k;
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK || code == WSAEINTR) return kAgain;
    why = systemFailure(code);
    return kFailed;
}

void AcknowledgeAtOnce(Socket) {} // set once for the connection

void Close(Socket s) {
    if (s != kNoSocket) ::closesocket(sock(s));
}

} // namespace Telvik::IO::CommunicationInterfaces::platform::netsock
