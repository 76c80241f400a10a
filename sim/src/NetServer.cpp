#include "ctlrsim/NetServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "portlink/Telnet.h"

namespace ctlrsim {

namespace tn = Telvik::IO::CommunicationInterfaces::platform::telnet;

namespace {

[[noreturn]] void fail(int code, const char* what) { throw std::system_error(code, std::generic_category(), what); }

struct Rate {
    std::uint32_t baud;
    speed_t code;
};
constexpr Rate kRates[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                           {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

// Gives 0 for a negative descriptor, for one that is no terminal, and for a rate outside the
// table.
std::uint32_t ttyRate(int fd) {
    termios t{};
    if (fd < 0 || tcgetattr(fd, &t) != 0) return 0;
    for (const auto& r : kRates)
        if (r.code == cfgetospeed(&t)) return r.baud;
    return 0;
}

// A rate missing from the table changes nothing: for 14400 no entry matches, tcsetattr is not
// called, and ttyRate() still reports the old rate.
void setTtyRate(int fd, std::uint32_t baud) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    for (const auto& r : kRates)
        if (r.baud == baud) {
            cfsetispeed(&t, r.code);
            cfsetospeed(&t, r.code);
            tcsetattr(fd, TCSANOW, &t);
        }
}

} // namespace

struct NetServer::TelnetState {
    tn::Decoder decoder;
    std::vector<std::uint8_t> toTty, reply;
};

NetServer::NetServer(Line& line, NetServerOptions options)
    : line_(line), options_(std::move(options)), telnet_(std::make_unique<TelnetState>()) {
    // Raw TCP carries no rate: the tty stays as it is, whatever the frame.
    if (!options_.rfc2217) line_.CheckRate(false);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(options_.port);
    if (const int gai = getaddrinfo(options_.host.c_str(), service.c_str(), &hints, &found); gai != 0)
        throw std::runtime_error("cannot listen on " + options_.host + ": " + gai_strerror(gai));
    // Keeps the errno of the last failed attempt, saved before ::close can overwrite it; it is
    // thrown once no address could be used.
    int error = EADDRNOTAVAIL;
    for (addrinfo* a = found; a != nullptr && listen_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        const int one = 1;
        // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
            error = errno;
            ::close(fd);
            continue;
        }
        listen_ = fd;
    }
    freeaddrinfo(found);
    if (listen_ < 0) fail(error, "listen");
    // With port 0 the system picks a free port, so the real number is read back from the socket;
    // Url() prints this one, not the option.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    int pipeFds[2];
    // Both ends must be non-blocking: serve() reads until the pipe is empty, and a full pipe must
    // not hold up Stop or DropConnection. A full pipe wakes the loop anyway, so those writes may
    // fail unnoticed.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        // A constructor that throws never runs the destructor, so the listening socket has to be
        // closed here.
        const int e = errno;
        ::close(listen_);
        fail(e, "pipe");
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
}

NetServer::~NetServer() {
    // The thread must be joined first, because the loop polls the descriptors closed below.
    Stop();
    closeClient();
    if (listen_ >= 0) ::close(listen_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

std::string NetServer::Url() const {
    const bool v6 = options_.host.find(':') != std::string::npos;
    return std::string(options_.rfc2217 ? "rfc2217://" : "tcp://") + (v6 ? "[" + options_.host + "]" : options_.host) +
           ":" + std::to_string(port_);
}

void NetServer::Start() {
    // A second Start while the thread exists does nothing. After Stop has joined it, the server
    // can be started again.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { serve(); });
}

void NetServer::Stop() {
    // The flag is set before the byte is written, so the loop that the byte wakes finds it set.
    stop_ = true;
    const std::uint8_t b = 1;
    [[maybe_unused]] const auto n = ::write(wakeWrite_, &b, 1);
    if (thread_.joinable()) thread_.join();
}

void NetServer::DropConnection() {
    drop_ = true;
    const std::uint8_t b = 1;
    [[maybe_unused]] const auto n = ::write(wakeWrite_, &b, 1);
}

// Can be called with nothing open, since closed descriptors are kept at -1. Resetting the decoder
// keeps one client's Telnet state from reaching the next.
void NetServer::closeClient() {
    if (client_ >= 0) ::close(client_);
    if (tty_ >= 0) ::close(tty_);
    client_ = tty_ = -1;
    telnet_->decoder.Reset();
}

void NetServer::accept() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // The old client goes before the tty is opened, so if that open fails, neither the old nor the
    // new client stays connected.
    closeClient();
    const int tty = ::open(line_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty < 0) {
        ::close(fd);
        return;
    }
    termios t{};
    if (tcgetattr(tty, &t) == 0) {
        // Raw mode stops the tty from echoing or rewriting binary frames; CLOCAL ignores the modem
        // lines and CREAD enables reception. The rate is left as it was.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        tcsetattr(tty, TCSANOW, &t);
    }
    const int one = 1;
    // Sends small replies at once instead of letting the stack hold them back to fill a segment.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    client_ = fd;
    tty_ = tty;
    connections_.fetch_add(1);
}

// Repeats after a partial send until all bytes are out. MSG_NOSIGNAL turns a vanished peer into an
// error instead of a SIGPIPE that would end the process. An empty buffer sends nothing.
void NetServer::sendToClient(const std::uint8_t* data, std::size_t size) {
    std::size_t sent = 0;
    while (sent < size && client_ >= 0) {
        const ssize_t k = ::send(client_, data + sent, size - sent, MSG_NOSIGNAL);
        if (k > 0) sent += static_cast<std::size_t>(k);
        else if (k < 0 && errno == EINTR) continue;
        else break;
    }
}

void NetServer::onSubnegotiation(const std::uint8_t* sub, std::size_t size) {
    if (size < 2 || sub[0] != tn::OptComPort) return;
    const std::uint8_t command = sub[1];
    const std::uint8_t* value = sub + 2;
    const std::size_t valueSize = size - 2;
    auto& reply = telnet_->reply;
    reply.clear();
    switch (command) {
    case tn::SetBaudRate: {
        // Fewer than four value bytes, or a rate of 0, only ask for the current rate. The answer
        // is read back from the tty, so a refused rate is answered with the one still in force.
        const std::uint32_t asked = valueSize >= 4 ? tn::BaudOf(std::span<const std::uint8_t>(value, 4)) : 0;
        if (asked != 0) setTtyRate(tty_, asked);
        tn::AppendComPortBaud(tn::ServerOffset + tn::SetBaudRate, ttyRate(tty_), reply);
        break;
    }
    // The simulated line speaks 8N1 without flow control, whatever is asked.
    case tn::SetDataSize: tn::AppendComPort(tn::ServerOffset + command, 8, reply); break;
    case tn::SetParity: tn::AppendComPort(tn::ServerOffset + command, tn::ParityNone, reply); break;
    case tn::SetStopSize: tn::AppendComPort(tn::ServerOffset + command, tn::StopOne, reply); break;
    case tn::SetControl: {
        // A missing value counts as 0 and is answered with no flow control; other values are
        // echoed, and the tty stays untouched.
        const std::uint8_t v = valueSize > 0 ? value[0] : 0;
        tn::AppendComPort(tn::ServerOffset + command, v == 0 ? tn::ControlNoFlow : v, reply);
        break;
    }
    case tn::PurgeData: {
        const std::uint8_t v = valueSize > 0 ? value[0] : 0;
        // Discards what the tty has received and nobody has read yet. Other values, such as 2, are
        // echoed without a flush.
        if (v == 1 || v == 3) tcflush(tty_, TCIFLUSH);
        tn::AppendComPort(tn::ServerOffset + command, v, reply);
        break;
    }
    default: return;
    }
    sendToClient(reply.data(), reply.size());
}

void NetServer::fromClient() {
    std::uint8_t chunk[512];
    const ssize_t k = ::recv(client_, chunk, sizeof chunk, 0);
    // Zero bytes means the peer has closed. EAGAIN and EINTR are no reason to drop the client.
    if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) {
        closeClient();
        return;
    }
    if (k < 0) return;
    const std::span<const std::uint8_t> bytes(chunk, static_cast<std::size_t>(k));
    auto& toTty = telnet_->toTty;
    toTty.clear();
    if (!options_.rfc2217) {
        toTty.assign(bytes.begin(), bytes.end());
    } else {
        // Options and subnegotiations are answered from these callbacks, while data bytes are only
        // collected; they go to the tty below, once the whole chunk is decoded.
        tn::Decoder::Sink sink{
            [&](std::uint8_t b) { toTty.push_back(b); },
            [&](std::uint8_t verb, std::uint8_t option) {
                const bool known = option == tn::OptBinary || option == tn::OptSuppressGoAhead || option == tn::OptComPort;
                std::vector<std::uint8_t> answer;
                // The com-port option is accepted when the client offers it (WILL gets DO), but
                // refused for this side (DO gets WONT). Other verbs leave the answer empty.
                if (verb == tn::WILL) tn::AppendOption(known ? tn::DO : tn::DONT, option, answer);
                else if (verb == tn::DO) tn::AppendOption(known && option != tn::OptComPort ? tn::WILL : tn::WONT, option, answer);
                sendToClient(answer.data(), answer.size());
            },
            [&](std::span<const std::uint8_t> sub) { onSubnegotiation(sub.data(), sub.size()); },
        };
        telnet_->decoder.Feed(bytes, sink);
    }
    std::size_t written = 0;
    // The tty was opened non-blocking, so a write may take part of the data or report EAGAIN; the
    // loop goes on from where it stopped.
    while (written < toTty.size() && tty_ >= 0) {
        const ssize_t w = ::write(tty_, toTty.data() + written, toTty.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        else if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        else break;
    }
}

void NetServer::fromTty() {
    std::uint8_t chunk[512];
    const ssize_t k = ::read(tty_, chunk, sizeof chunk);
    if (k <= 0) return;
    if (!options_.rfc2217) {
        sendToClient(chunk, static_cast<std::size_t>(k));
        return;
    }
    // Telnet takes 0xFF as the start of a command, so data bytes of that value have to be escaped.
    std::vector<std::uint8_t> escaped;
    tn::AppendEscaped(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(k)), escaped);
    sendToClient(escaped.data(), escaped.size());
}

void NetServer::serve() {
    while (!stop_) {
        if (drop_.exchange(false)) closeClient();
        pollfd p[4] = {{wakeRead_, POLLIN, 0}, {listen_, POLLIN, 0}, {client_, POLLIN, 0}, {tty_, POLLIN, 0}};
        // The client and tty descriptors are set and cleared together, so without a client only
        // the pipe and the listening socket are polled.
        const nfds_t n = client_ >= 0 ? 4 : 2;
        const int r = ::poll(p, n, 1000);
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        // After a wake-up the flags are looked at before anything else. Other events are not lost,
        // as poll reports them again on the next pass.
        if (p[0].revents != 0) {
            std::uint8_t drain[16];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
            continue;
        }
        if (n == 4 && (p[3].revents & POLLIN) != 0) fromTty();
        if (n == 4 && client_ >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) fromClient();
        // Comes last because it replaces client_ and tty_, after which the results in p would
        // belong to closed descriptors.
        if ((p[1].revents & POLLIN) != 0) accept();
    }
}

} // namespace ctlrsim
