/*
 * Listens on a Unix stream socket and carries request frames from its clients to the plant lines.
 * Start binds the socket, writes a registration file naming it and the line ports, then launches
 * the acceptor thread. That thread checks each peer's credentials and gives an accepted client its
 * own thread, where serve takes one Hello naming a line and then passes Requests to
 * LineWorker::Forward one by one. The client list is shared under the mutex; Stop ends the
 * acceptor first, so that the list can no longer grow while the clients are shut down and joined.
 */
#include "LocalSocket.h"

#include <pthread.h>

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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>

#include "Service.h"
#include "portlink/ServiceRoute.h"

namespace ctlrd {

namespace wire = Telvik::IO::CommunicationInterfaces::service_wire;

namespace {

// Milliseconds to wait for a new client's Hello. The wait begins anew with each part received, so
// it bounds silence, not the whole message.
constexpr int kHelloMs = 5000;

// The length takes two bytes, high byte first: 300 is sent as 1 and 44. A body must therefore stay
// within 65535 bytes.
bool sendMessage(int fd, std::uint8_t kind, const void* body, std::size_t size) {
    std::vector<std::uint8_t> out(wire::HeaderSize + size);
    out[0] = kind;
    out[1] = static_cast<std::uint8_t>(size >> 8);
    out[2] = static_cast<std::uint8_t>(size);
    if (size > 0) std::memcpy(out.data() + wire::HeaderSize, body, size);
    std::size_t sent = 0;
    while (sent < out.size()) {
        // MSG_NOSIGNAL turns a vanished client into an error return; the default SIGPIPE would end
        // the whole service. A send may take only part of the buffer, hence the loop.
        const auto n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The result of the send is dropped, since the callers give up the connection either way.
void refuse(int fd, const std::string& why) { sendMessage(fd, wire::Refused, why.data(), why.size()); }

// Reads exactly `size` bytes, waiting up to `timeoutMs` for each part (-1:
// no limit); false at the end of the connection, an error or the limit.
bool readExactly(int fd, std::uint8_t* into, std::size_t size, int timeoutMs) {
    std::size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const auto n = ::recv(fd, into + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool readMessage(int fd, std::uint8_t& kind, std::vector<std::uint8_t>& body, int timeoutMs) {
    std::uint8_t header[wire::HeaderSize];
    if (!readExactly(fd, header, sizeof header, timeoutMs)) return false;
    kind = header[0];
    const std::size_t size = (std::size_t{header[1]} << 8) | header[2];
    // After a rejected length the stream position no longer matches a message start, so the caller
    // must end the connection on false.
    if (size > wire::MaxBody) return false;
    body.resize(size);
    return size == 0 || readExactly(fd, body.data(), size, timeoutMs);
}

// Registrations of this user's services that ended without removing theirs
// (killed) are removed.
void sweep(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, "ctlrd.", 6) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(e->d_name + 6, &end, 10);
        // The rest of the name must be a whole positive number: "ctlrd.412" gives 412, while
        // "ctlrd.412.bak" stops at the dot and is left alone.
        if (end == nullptr || *end != '\0' || pid <= 0) continue;
        // Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it
        // exists under another user, so its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
        const std::string file = folder + "/" + e->d_name;
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link is not taken for a regular file.
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(file.c_str());
    }
    ::closedir(dir);
}

} // namespace

// The path is made absolute so that the registration and the later unlink still mean the same file
// if the working directory changes. If that fails, the path stays as given.
LocalSocket::LocalSocket(Service& service, std::string path) : service_(service), path_(std::move(path)) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path_, ec);
    if (!ec) path_ = absolute.string();
}

// The threads must be joined before the members go: destroying a joinable std::thread terminates
// the process.
LocalSocket::~LocalSocket() { Stop(); }

void LocalSocket::Start() {
    if (listen_ >= 0) return;
    sockaddr_un addr{};
    // One byte must remain for the closing null: sun_path holds 108 bytes on Linux, so 107
    // characters is the longest path.
    if (path_.size() >= sizeof addr.sun_path) throw std::runtime_error("socket " + path_ + ": the path is too long");
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    // A socket left by a service that ended is taken over; one that answers
    // belongs to a service still running.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) throw std::runtime_error("socket " + path_ + ": a file of another kind is there");
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool running = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) ::close(probe);
        if (running) throw std::runtime_error("socket " + path_ + ": another ctlrd listens there");
        ::unlink(path_.c_str());
    }
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    // Nobody but the service may connect before the mode is set.
    const mode_t mask = ::umask(0177);
    const int bound = ::bind(listen_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int bindError = errno;
    ::umask(mask);
    // The mode is opened to the group only after bind, and connections are refused until listen,
    // so no client gets in before both are done.
    if (bound != 0 || ::chmod(path_.c_str(), 0660) != 0 || ::listen(listen_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        // Picks the error of the step that failed, and reads it before close can overwrite errno.
        const int code = bound != 0 ? bindError : errno;
        ::close(listen_);
        listen_ = -1;
        throw std::runtime_error("socket " + path_ + ": " + std::strerror(code));
    }
    // The group is read from the file itself, because a setgid directory can give it another group
    // than the process has. allowed() compares peers with it.
    if (::stat(path_.c_str(), &st) == 0) socketGroup_ = st.st_gid;

    // The registration: the socket and the local ports of the lines.
    std::string text = "socket " + path_ + "\n";
    // Ports with "://" are no local paths and are left out; a space or newline in a name, or a
    // newline in a port, would break the line-based text.
    for (const auto& line : service_.Options().config.lines)
        if (line.port.find("://") == std::string::npos && line.name.find_first_of(" \n") == std::string::npos &&
            line.port.find('\n') == std::string::npos) {
            std::error_code ec;
            const auto port = std::filesystem::absolute(line.port, ec);
            text += "line " + line.name + " " + (ec ? line.port : port.string()) + "\n";
        }
    // The first folder that takes the whole file wins. If none does, the service still runs, with
    // an empty registration_.
    for (const auto& folder : Telvik::IO::CommunicationInterfaces::ServiceRegistrationFolders()) {
        sweep(folder);
        // The pid in the name lets a later sweep tell whether the owner lives. A leftover under
        // our own pid passes sweep as alive, so it is unlinked here, or O_EXCL would fail.
        const std::string file = folder + "/ctlrd." + std::to_string(::getpid());
        ::unlink(file.c_str());
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) continue;
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::fchmod(fd, 0644);
        ::close(fd);
        if (!written) {
            ::unlink(file.c_str());
            continue;
        }
        registration_ = file;
        break;
    }
    // Started last, because the loop uses listen_ and wake_ without a lock.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void LocalSocket::Stop() {
    if (listen_ < 0) return;
    const char stop = 'x';
    // The byte is never read, so the pipe stays readable and the acceptor sees it whenever it next
    // polls.
    if (::write(wake_[1], &stop, 1) != 1) {
    }
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // shutdown wakes a thread blocked in poll or recv. One waiting in Forward is not woken;
        // its join lasts until that future is settled.
        for (auto& c : clients_) ::shutdown(c->fd, SHUT_RDWR);
    }
    // No lock is needed now: the acceptor is gone and serve never touches the list. Each
    // descriptor is closed after its join, so its number cannot be reused under a running thread.
    for (auto& c : clients_) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
    clients_.clear();
    ::close(listen_);
    listen_ = -1;
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(path_.c_str());
    if (!registration_.empty()) ::unlink(registration_.c_str());
    registration_.clear();
}

bool LocalSocket::allowed(int fd) const {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
    if (cred.uid == 0 || cred.uid == ::geteuid() || cred.gid == socketGroup_) return true;
    gid_t groups[256];
    // Passed in as bytes of room and returned as bytes used: 12 bytes are 3 groups of 4. A peer
    // with more than 256 groups makes the call fail and is refused.
    socklen_t length = sizeof groups;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &length) != 0) return false;
    const auto count = length / sizeof(gid_t);
    return std::find(groups, groups + count, static_cast<gid_t>(socketGroup_)) != groups + count;
}

void LocalSocket::acceptLoop() {
    ::pthread_setname_np(::pthread_self(), "ctlrd-socket");
    for (;;) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The one-second limit lets ended clients be collected even when nobody connects.
        const int r = ::poll(p, 2, 1000);
        if (r < 0 && errno != EINTR) return;
        if (p[1].revents != 0) return;
        {
            // Clients that ended are taken off the list.
            std::lock_guard lock(mutex_);
            for (auto it = clients_.begin(); it != clients_.end();) {
                // done is the last thing a client thread sets, so this join hardly waits while the
                // mutex is held.
                if ((*it)->done) {
                    (*it)->thread.join();
                    ::close((*it)->fd);
                    it = clients_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        if (r <= 0 || (p[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        if (!allowed(fd)) {
            refuse(fd, "permission denied");
            ::close(fd);
            continue;
        }
        std::lock_guard lock(mutex_);
        if (static_cast<int>(clients_.size()) >= MaxClients) {
            refuse(fd, "too many clients");
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->fd = fd;
        // The Client lives on the heap, so this reference stays valid when the vector grows or
        // moves its pointers.
        Client& c = *client;
        clients_.push_back(std::move(client));
        c.thread = std::thread([this, &c] {
            serve(c);
            c.done = true;
        });
    }
}

// Returning is how a conversation ends; the descriptor is closed by the acceptor or Stop, after
// the join.
void LocalSocket::serve(Client& client) {
    const int fd = client.fd;
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> body;
    if (!readMessage(fd, kind, body, kHelloMs) || kind != wire::Hello) return;
    const std::string name(body.begin(), body.end());
    LineWorker* line = nullptr;
    std::string names;
    // Goes through all lines even after a match, since a refusal lists every name.
    for (const auto& l : service_.Lines()) {
        if (l->Name() == name) line = l.get();
        names += (names.empty() ? "" : ", ") + l->Name();
    }
    if (line == nullptr) {
        refuse(fd, "no line " + name + " (lines: " + names + ")");
        return;
    }
    if (!sendMessage(fd, wire::Welcome, nullptr, 0)) return;
    // A welcomed client may stay idle without limit; a message of another kind ends the
    // connection.
    while (readMessage(fd, kind, body, -1) && kind == wire::Request) {
        std::vector<std::uint8_t> reply;
        try {
            reply = line->Forward(body).get();
        } catch (const std::future_error&) {
            // The service stops: the frame was not sent.
        }
        // An empty reply is sent too, so each request gets one answer even when no frame was
        // heard.
        if (!sendMessage(fd, wire::Reply, reply.data(), reply.size())) return;
    }
}

} // namespace ctlrd
