// Lines owned by a running ctlrd, reached through its local socket. Every
// request frame written goes to the service as one message; the service makes
// the exchange on its line in its turn and sends back the reply it heard, or
// an empty reply when none came. Reads wait for the replies of the requests
// sent (with a large allowance for the service's queue); once every request
// is answered nothing more can come, and a read waits out its own time only,
// as on a silent line.

#include "portlink/ServiceRoute.h"

#include "SerialLine.h"

#include <cstdlib>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#endif

namespace Telvik::IO::CommunicationInterfaces {

namespace {
constexpr char kScheme[] = "ctlrd://";
}

// Picks the socket for service names without a socket option. An empty CTLRD_SOCKET counts as
// unset, so clearing the variable brings back the fixed path.
std::string DefaultServiceSocket() {
    if (const char* env = std::getenv("CTLRD_SOCKET"); env != nullptr && *env != '\0') return env;
    return "/run/ctlrd/ctlrd.sock";
}

std::vector<std::string> ServiceRegistrationFolders() { return {"/run/lock", "/tmp"}; }

namespace platform {

// rfind with position 0 can match only at the very start, so a device path that merely contains
// the scheme further on is not taken for a service name.
bool IsServiceName(const std::string& name) { return name.rfind(kScheme, 0) == 0; }

} // namespace platform

#ifdef _WIN32

std::optional<ServiceRoute> FindServiceRoute(const std::string&) { return std::nullopt; }

namespace platform {
std::unique_ptr<SerialLine> OpenServiceLine(const std::string&, PortOpenFailure* failure) {
    if (failure != nullptr) {
        failure->kind = EPortOpenFailure::NotFound;
        failure->systemText = "the service's lines are reached on Linux only";
    }
    return nullptr;
}
} // namespace platform

#else

namespace platform {

namespace {

using ms = std::chrono::milliseconds;
namespace wire = service_wire;

// Time every read allows for the service's queue: the request waits for the
// poll in progress (a whole recording read at worst) and the exchange itself.
constexpr std::uint32_t kQueueAllowanceMs = 5000;

PortOpenFailure failureOf(EPortOpenFailure kind, std::string text, int code = 0) {
    PortOpenFailure f;
    f.kind = kind;
    f.systemCode = code;
    f.systemText = std::move(text);
    return f;
}

struct ServiceName {
    std::string line, socket;
};

std::optional<ServiceName> parseName(const std::string& name, std::string& error) {
    std::string rest = name.substr(sizeof kScheme - 1);
    ServiceName out;
    const auto q = rest.find('?');
    out.line = rest.substr(0, q);
    out.socket = DefaultServiceSocket();
    if (q != std::string::npos) {
        const std::string option = rest.substr(q + 1);
        // Size 7 is "socket=" with no path after it, refused like an unknown option.
        if (option.rfind("socket=", 0) != 0 || option.size() == 7) {
            error = "the only option is socket=PATH";
            return std::nullopt;
        }
        out.socket = option.substr(7);
    }
    if (out.line.empty()) {
        error = "no line named (ctlrd://LINE)";
        return std::nullopt;
    }
    // ">=" because the path needs one byte more for its terminating zero. connectTo would
    // otherwise cut the path short and could reach another socket.
    if (out.socket.size() >= sizeof(sockaddr_un::sun_path)) {
        error = "the socket's path is too long";
        return std::nullopt;
    }
    return out;
}

// A connected stream socket to `path`, or -1 with errno set.
int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // close() may overwrite errno, and the callers read it to tell why the connection failed.
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// Sends one message whole: a kind byte, two size bytes, then the body. After false a part of it
// may already be on the stream, where the next message would be read as its rest; so Write marks
// the line lost and Connect disconnects.
bool sendMessage(int fd, std::uint8_t kind, const std::uint8_t* body, std::size_t size) {
    std::uint8_t buffer[wire::HeaderSize + wire::MaxBody];
    if (size > wire::MaxBody) return false;
    buffer[0] = kind;
    // High byte first, as take() reads it back.
    buffer[1] = static_cast<std::uint8_t>(size >> 8);
    buffer[2] = static_cast<std::uint8_t>(size);
    if (size > 0) std::memcpy(buffer + wire::HeaderSize, body, size);
    std::size_t sent = 0;
    const std::size_t total = wire::HeaderSize + size;
    while (sent < total) {
        // Without MSG_NOSIGNAL, writing to a socket the service has closed would raise SIGPIPE,
        // which by default ends the process; so it comes back as an error instead.
        const auto n = ::send(fd, buffer + sent, total - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            // The second allowed here is for each stall, not for the whole message: any progress
            // starts a new one.
            if (::poll(&p, 1, 1000) <= 0) return false;
            continue;
        }
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The client's end of one connection. Bytes go from the socket into rx_ (pump), whole replies from
// there into in_ (take), and Read hands them out from inPos_ on. No lock guards these members, so
// calls must not overlap.
class ServiceLine final : public SerialLine {
public:
    explicit ServiceLine(ServiceName name) : name_(std::move(name)) {}
    ~ServiceLine() override { RestoreAndClose(); }

    // Does the whole handshake: connect, send Hello with the line's name, then pump until Welcome,
    // a refusal, a hang-up or the limit. On failure the object is left disconnected and `why` says
    // what happened.
    bool Connect(ms limit, PortOpenFailure& why) {
        disconnect();
        fd_ = connectTo(name_.socket);
        if (fd_ < 0) {
            // Kept before the strings below are built, since their allocations may change errno.
            const int code = errno;
            const std::string where = "ctlrd's socket " + name_.socket + ": ";
            if (code == EACCES || code == EPERM)
                why = failureOf(EPortOpenFailure::PermissionDenied, where + "permission denied", code);
            else if (code == ENOENT || code == ECONNREFUSED)
                why = failureOf(EPortOpenFailure::NotFound, where + "no service listens there", code);
            else
                why = failureOf(EPortOpenFailure::Other, where + std::generic_category().message(code), code);
            return false;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        const auto* line = reinterpret_cast<const std::uint8_t*>(name_.line.data());
        // The socket is non-blocking by now, so a full send buffer shows as EAGAIN, which
        // sendMessage waits out.
        if (!sendMessage(fd_, wire::Hello, line, name_.line.size())) {
            why = failureOf(EPortOpenFailure::Other, "ctlrd's socket " + name_.socket + ": the service hung up");
            disconnect();
            return false;
        }
        const auto deadline = Clock::now() + limit;
        while (!welcomed_ && !lost_ && Clock::now() < deadline) pump(deadline);
        if (!welcomed_) {
            // take() fills refusal_ from a Refused message. The service's text is passed on, and
            // exactly "permission denied" is given its own failure kind.
            why = refusal_.empty()
                      ? failureOf(EPortOpenFailure::Other, "ctlrd at " + name_.socket + " does not answer")
                      : failureOf(refusal_ == "permission denied" ? EPortOpenFailure::PermissionDenied
                                                                  : EPortOpenFailure::Other,
                                  "ctlrd at " + name_.socket + ": " + refusal_);
            disconnect();
            return false;
        }
        return true;
    }

    // Nothing is sent and every rate is accepted; the value is only what FormatInForce reports
    // afterwards.
    bool Apply8N1(std::uint32_t baud) override {
        // The service sets its line's rate for each frame's format.
        baud_ = baud;
        return true;
    }
    LineFormat FormatInForce() override { return {baud_, 8, 1}; }

    // `own` is the time the caller asked for: with 100 ms constant, 2 ms per character and 8 bytes
    // wanted, 116 ms. While a request is unanswered the read may last 5000 ms longer, until 5116
    // ms; with nothing pending it ends at 116 ms at the latest.
    std::size_t Read(std::uint8_t* buffer, std::size_t count, const ReadTimeouts& t) override {
        const auto start = Clock::now();
        // All three time-outs at zero ask for what is there already: the pump below drains the
        // socket once and the loop ends when in_ is used up.
        const bool noWait = t.intervalMs == 0 && t.perCharMs == 0 && t.constantMs == 0;
        const auto own = start + ms(t.constantMs) + ms(t.perCharMs) * static_cast<std::int64_t>(count);
        // `start` has already passed, so this takes what has arrived without waiting. It also
        // brings pending_ up to date before the loop relies on it.
        if (fd_ >= 0 && !lost_) pump(start);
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
            if (noWait) break;
            // A short reply ends the read at once: 5 bytes for a count of 8 return 5, without
            // waiting for `own`. An empty reply lowers pending_ but adds no byte, so got stays 0
            // and the full time is slept, as a caller timing a silent line expects.
            if (pending_ == 0 || fd_ < 0 || lost_) {
                // Every request is answered: nothing more comes.
                if (got == 0) SleepUntil(own);
                break;
            }
            auto deadline = own + ms(kQueueAllowanceMs);
            // Once bytes have come, the gap to the next reply is bounded too. The allowance is
            // added here as well, because that reply may still be queued behind other work of the
            // service.
            if (got > 0) deadline = std::min(deadline, lastByte + ms(t.intervalMs) + ms(kQueueAllowanceMs));
            if (Clock::now() >= deadline) break;
            pump(deadline);
        }
        // Rewinds only when everything was handed out; bytes beyond `count` stay for the next
        // Read.
        if (inPos_ == in_.size()) {
            in_.clear();
            inPos_ = 0;
        }
        return got;
    }
    bool ReadWaitsForWholeCount() const override { return true; }

    // All or nothing: returns `count` or 0, and one call makes one request, so a frame must not be
    // split over calls. Success means the socket took the message, not that the line carried it.
    // The time-outs are not used.
    std::size_t Write(const std::uint8_t* data, std::size_t count, const WriteTimeouts&) override {
        if (fd_ < 0 || lost_ || count == 0 || count > wire::MaxBody) return 0;
        if (!sendMessage(fd_, wire::Request, data, count)) {
            // The message may have gone out in part, so the stream cannot be used again; Reconnect
            // starts a fresh one.
            lost_ = true;
            return 0;
        }
        // Each request is owed one Reply, even an empty one; Read waits only while this count is
        // above zero.
        ++pending_;
        return count;
    }

    std::size_t Available() override {
        if (fd_ >= 0 && !lost_) pump(Clock::now());
        return in_.size() - inPos_;
    }

    void ClearErrorsAndBreak() override {}
    // Available() first pulls in replies still waiting in the socket, so that they are counted off
    // pending_ and dropped here instead of turning up in the next Read.
    void PurgeInput() override {
        Available();
        in_.clear();
        inPos_ = 0;
    }
    bool RestoreAndClose() override {
        disconnect();
        return true;
    }

    // A hang-up is noticed only by receiving, hence the pump before the connection is judged. A
    // working one is kept; otherwise a new one gets at most 2000 ms, so a limit of 500 stays 500
    // and 10000 becomes 2000.
    bool Reconnect(ms limit, PortOpenFailure& why) override {
        if (fd_ >= 0 && !lost_) pump(Clock::now());
        if (fd_ >= 0 && !lost_) return true;
        return Connect(std::min(limit, ms(2000)), why);
    }
    // Tells what the last pump or Write found and does not probe the socket itself. It is true as
    // well before Connect and after closing.
    bool Lost() const override { return fd_ < 0 || lost_; }
    bool IsNetwork() const override { return true; }
    std::uint32_t NetworkAllowanceMs() const override { return kQueueAllowanceMs; }

private:
    // Drops what belongs to the old connection. A pending_ left above zero would make Read wait
    // for replies that cannot come over a new socket, and half a message in rx_ would put the new
    // stream out of step.
    void disconnect() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        lost_ = false;
        welcomed_ = false;
        pending_ = 0;
        in_.clear();
        inPos_ = 0;
        rx_.clear();
    }

    // Takes what the service sent, waiting for it until `until`; true when
    // something came.
    bool pump(Clock::time_point until) {
        // Receives until the socket is empty and polls only if nothing has come yet. A time
        // already past therefore means "take what is there".
        bool came = false;
        for (;;) {
            std::uint8_t chunk[1024];
            const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                rx_.insert(rx_.end(), chunk, chunk + n);
                came = true;
                continue;
            }
            // Zero from a stream socket means the service closed its end. Messages received before
            // that are still taken apart below.
            if (n == 0) {
                lost_ = true;
                break;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                lost_ = true;
                break;
            }
            if (came) break;
            // Rounded up: 0.3 ms left becomes 1 ms. Rounded down it would be 0, and callers that
            // loop until their deadline would spin through the last millisecond.
            const auto left = std::chrono::ceil<ms>(until - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            // The cap keeps the value within an int. A longer wait returns after 60 s with
            // nothing, and the callers' loops call again if their deadline allows.
            const int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 60000)));
            if (r < 0 && errno != EINTR) {
                lost_ = true;
                break;
            }
            if (r == 0) break;
        }
        take();
        return came;
    }

    // Every whole message received.
    void take() {
        // Offset of the first message not handled yet. An incomplete one stays in rx_ until a
        // later pump brings the rest.
        std::size_t at = 0;
        while (rx_.size() - at >= wire::HeaderSize) {
            const std::uint8_t kind = rx_[at];
            // High byte first: 1 and 44 give 256 + 44 = 300.
            const std::size_t size = (std::size_t{rx_[at + 1]} << 8) | rx_[at + 2];
            // Nothing in the stream marks where a message starts, so after an impossible size
            // there is no way back into step.
            if (size > wire::MaxBody) {
                lost_ = true;
                break;
            }
            if (rx_.size() - at < wire::HeaderSize + size) break;
            const auto body = rx_.begin() + static_cast<std::ptrdiff_t>(at + wire::HeaderSize);
            if (kind == wire::Reply) {
                // The count is unsigned: a reply nobody asked for would otherwise wrap it to
                // 4294967295 and keep Read waiting.
                if (pending_ > 0) --pending_;
                in_.insert(in_.end(), body, body + static_cast<std::ptrdiff_t>(size));
            } else if (kind == wire::Welcome) {
                welcomed_ = true;
            } else if (kind == wire::Refused) {
                refusal_.assign(body, body + static_cast<std::ptrdiff_t>(size));
                // Ends the wait in Connect, which then reports the text.
                lost_ = true;
            }
            // Messages of other kinds are stepped over by their size.
            at += wire::HeaderSize + size;
        }
        rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    ServiceName name_;
    int fd_ = -1;
    bool lost_ = false, welcomed_ = false;
    std::string refusal_;
    std::uint32_t baud_ = 9600;
    std::uint32_t pending_ = 0; // requests sent and not answered yet
    std::vector<std::uint8_t> rx_; // received, not taken apart yet
    std::vector<std::uint8_t> in_; // reply bytes not read yet, from inPos_
    std::size_t inPos_ = 0;
};

// Signal 0 is not delivered; it only checks that the process exists. EPERM means it does but
// belongs to someone else. Zero and negative values are kept out because kill() takes them for
// process groups.
bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The process at the other end of the socket at `path`, 0 when none.
std::uint32_t socketOwner(const std::string& path) {
    // Makes a short-lived connection just to ask the kernel who is at the other end, so the answer
    // does not depend on what the peer claims.
    const int fd = connectTo(path);
    if (fd < 0) return 0;
    ucred cred{};
    socklen_t size = sizeof cred;
    const bool ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0;
    ::close(fd);
    return ok ? static_cast<std::uint32_t>(cred.pid) : 0;
}

} // namespace

// `failure` may be null. When given it is cleared first, so it holds no old failure after a
// success.
std::unique_ptr<SerialLine> OpenServiceLine(const std::string& name, PortOpenFailure* failure) {
    PortOpenFailure ignored;
    PortOpenFailure& why = failure ? *failure : ignored;
    why = {};
    std::string error;
    auto parsed = parseName(name, error);
    if (!parsed) {
        why = failureOf(EPortOpenFailure::NotFound, "not a usable service port name: " + error);
        return nullptr;
    }
    auto line = std::make_unique<ServiceLine>(std::move(*parsed));
    if (!line->Connect(ms(2000), why)) return nullptr;
    return line;
}

} // namespace platform

// Finds out whether a running service holds the device `portName` leads to. Registrations are
// files named ctlrd.PID with lines such as "socket /run/x.sock" and "line A /dev/ttyS0"; the first
// that matches and is confirmed wins.
std::optional<ServiceRoute> FindServiceRoute(const std::string& portName) {
    if (portName.empty() || portName.find("://") != std::string::npos) return std::nullopt;
    struct stat wanted {};
    if (::stat(portName.c_str(), &wanted) != 0 || !S_ISCHR(wanted.st_mode)) return std::nullopt;
    for (const auto& folder : ServiceRegistrationFolders()) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, "ctlrd.", 6) == 0) names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const auto& file : names) {
            char* end = nullptr;
            const long pid = std::strtol(file.c_str() + 6, &end, 10);
            // The rest of the name must be a number: "ctlrd.sock" stops at the "s" and is skipped,
            // and "ctlrd." alone gives 0, which processAlive refuses.
            if (end == nullptr || *end != '\0' || !platform::processAlive(static_cast<pid_t>(pid))) continue;
            std::ifstream in(folder + "/" + file);
            std::string text, socket;
            std::vector<std::pair<std::string, std::string>> lines;
            while (std::getline(in, text)) {
                if (text.rfind("socket ", 0) == 0) socket = text.substr(7);
                if (text.rfind("line ", 0) != 0) continue;
                // The search starts behind "line ". In "line A /dev/ttyS0" the space is at 6, so
                // the name is "A" and the port everything from 7 on, further spaces included.
                const auto space = text.find(' ', 5);
                if (space != std::string::npos) lines.emplace_back(text.substr(5, space - 5), text.substr(space + 1));
            }
            // Done after the whole file is read, so the socket line may stand after the lines it
            // serves.
            for (const auto& [line, port] : lines) {
                struct stat st {};
                // Compares device numbers, not paths, so a by-id link and the node it leads to
                // count as the same port.
                if (::stat(port.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != wanted.st_rdev) continue;
                // The registration is believed only when the service behind
                // the socket is the process that wrote it.
                if (socket.empty() || platform::socketOwner(socket) != static_cast<std::uint32_t>(pid)) continue;
                return ServiceRoute{std::string(kScheme) + line + "?socket=" + socket, line, socket,
                                    static_cast<std::uint32_t>(pid)};
            }
        }
    }
    return std::nullopt;
}

#endif

} // namespace Telvik::IO::CommunicationInterfaces
