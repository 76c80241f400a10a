// The service's local socket: the tool's way onto a line the service owns
// ("ctlrd://LINE"). Each client says which line it wants, then sends request
// frames; each goes on the line in the line's turn, and the reply heard (or
// none) goes back. The socket file (0660) decides who may connect; every
// client is checked again by its credentials: the service's own user, root,
// or a member of the socket's group.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ctlrd {

class Service;

class LocalSocket {
public:
    // At most this many clients at once; more are refused.
    static constexpr int MaxClients = 8;

    LocalSocket(Service& service, std::string path);
    ~LocalSocket();
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    // Listens (std::runtime_error when it cannot, or when another service
    // listens there) and registers the local ports of the lines, so that the
    // tool finds the service that owns a port.
    void Start();
    void Stop();
    const std::string& Path() const noexcept { return path_; }
    const std::string& Registration() const noexcept { return registration_; }

private:
    struct Client {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    void serve(Client& client);
    bool allowed(int fd) const;

    Service& service_;
    std::string path_, registration_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    unsigned socketGroup_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Client>> clients_;
};

} // namespace ctlrd
