#pragma once

// The simulator behind a serial device server of its own: a TCP listener that
// carries the bytes of a connection to the line's tty and back, raw or as
// Telnet with the COM-PORT-OPTION (the client sets the tty's rate and purges
// through it). One connection at a time; a new one takes the place of the old.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ctlrsim/Line.h"

namespace ctlrsim {

struct NetServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0; // 0: any free port, see Port()
    bool rfc2217 = false;
};

class NetServer {
public:
    // Binds and listens (std::system_error when that fails); serving begins with Start.
    NetServer(Line& line, NetServerOptions options);
    ~NetServer();
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    std::uint16_t Port() const noexcept { return port_; }
    // What a port opens: "tcp://127.0.0.1:4001" or "rfc2217://127.0.0.1:4001".
    std::string Url() const;

    void Start();
    void Stop();
    // Closes the connection in use, if any, as a server that loses it would.
    void DropConnection();
    std::uint64_t Connections() const noexcept { return connections_.load(); }

private:
    void serve();
    void accept();
    void closeClient();
    void fromClient();
    void fromTty();
    void onSubnegotiation(const std::uint8_t* sub, std::size_t size);
    void sendToClient(const std::uint8_t* data, std::size_t size);

    Line& line_;
    NetServerOptions options_;
    int listen_ = -1, client_ = -1, tty_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false}, drop_{false};
    std::atomic<std::uint64_t> connections_{0};
    std::thread thread_;
    struct TelnetState;
    std::unique_ptr<TelnetState> telnet_;
};

} // namespace ctlrsim
