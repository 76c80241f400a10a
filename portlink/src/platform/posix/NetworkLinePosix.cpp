// The socket calls of a line behind a serial device server, on BSD sockets.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "../NetworkSocket.h"

namespace Telvik::IO::CommunicationInterfaces::platform::netsock {

namespace {

using ms = std::chrono::milliseconds;

PortOpenFailure systemFailure(int code) {
    PortOpenFailure f;
    f.kind = EPortOpenFailure::Other;
    f.systemCode = code;
    f.systemText = std::generic_category().message(code);
    return f;
}

// Returns 0 when the time ran out, a negative value when poll failed, and otherwise the events
// seen. An interrupted poll starts again with the time still left.
int pollUntil(int fd, short events, Clock::time_point until) {
    for (;;) {
        const auto left = std::chrono::ceil<ms>(until - Clock::now()).count();
        pollfd p{fd, events, 0};
        // The lower bound matters: poll takes a negative time-out as "wait for ever", while a
        // deadline already past must give one look without waiting.
        const int r = ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left, 0, 60000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        return p.revents;
    }
}

Wait waitFor(Socket s, short events, Clock::time_point until) {
    const int ev = pollUntil(static_cast<int>(s), events, until);
    if (ev == 0) return Wait::TimedOut;
    // An error or a hang-up is Ready too: the call that follows tells which.
    return ev < 0 || (ev & POLLNVAL) != 0 ? Wait::Failed : Wait::Ready;
}

} // namespace

// Tries the addresses found in the resolver's order until one connects; the waits for them share
// one deadline. The socket returned is non-blocking, which is why Receive and Send can answer
// kAgain and are paired with WaitReadable and WaitWritable.
Socket Connect(const std::string& host, const std::string& port, Clock::time_point deadline, PortOpenFailure& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // Name look-ups are the resolver's: a numeric address needs none.
    const int gai = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (gai != 0) {
        // Only for EAI_SYSTEM does errno hold the cause; other codes have their own texts.
        if (gai == EAI_SYSTEM) {
            why = systemFailure(errno);
        } else {
            why = {};
            why.kind = EPortOpenFailure::Other;
            why.systemText = std::string("host not found: ") + ::gai_strerror(gai);
        }
        return kNoSocket;
    }
    int lastError = ETIMEDOUT, fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // A non-blocking connect goes on in the background, and the socket turns writable
                // when it has ended, well or badly. SO_ERROR then tells which, replacing
                // EINPROGRESS in `error` with 0 on success.
                const int ev = pollUntil(fd, POLLOUT, deadline);
                socklen_t len = sizeof error;
                if (ev == 0) error = ETIMEDOUT;
                else if (ev < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
            }
        }
        if (error != 0) {
            lastError = error;
            ::close(fd);
            fd = -1;
            // An address that refuses early leaves its remaining time to the next one; once the
            // deadline has passed no other is tried.
            if (Clock::now() >= deadline) break;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        // With several addresses, the failure reported is that of the last one tried.
        why = systemFailure(lastError);
        return kNoSocket;
    }
    // Frames are small and go at once: no waiting to fill a segment.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

Wait WaitReadable(Socket s, Clock::time_point until) { return waitFor(s, POLLIN, until); }
Wait WaitWritable(Socket s, Clock::time_point until) { return waitFor(s, POLLOUT, until); }

// Zero is passed on as it is: for a non-zero count it means the other end closed the connection.
// `why` is written only with kFailed, so after kAgain it holds nothing new.
std::ptrdiff_t Receive(Socket s, std::uint8_t* buffer, std::size_t count, PortOpenFailure& why) {
    const ssize_t k = ::recv(static_cast<int>(s), buffer, count, 0);
    if (k >= 0) return k;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kAgain;
    why = systemFailure(errno);
    return kFailed;
}

// May take fewer bytes than `count`; the caller has to send the rest.
std::ptrdiff_t Send(Socket s, const std::uint8_t* data, std::size_t count, PortOpenFailure& why) {
    const ssize_t k = ::send(static_cast<int>(s), data, count, MSG_NOSIGNAL);
    if (k >= 0) return k;
    // An interrupted call counts as "try again" too, so a signal does not end the connection.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return kAgain;
    why = systemFailure(errno);
    return kFailed;
}

void AcknowledgeAtOnce(Socket s) {
#ifdef TCP_QUICKACK
    // The system falls back to delayed acknowledgements after a while: set
    // again after every receive.
    const int one = 1;
    ::setsockopt(static_cast<int>(s), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
    (void)s;
#endif
}

void Close(Socket s) {
    // Accepts kNoSocket, so the result of a failed Connect can be passed here.
    if (s != kNoSocket) ::close(static_cast<int>(s));
}

} // namespace Telvik::IO::CommunicationInterfaces::platform::netsock
