// Ports behind a serial device server from the Windows build: the Linux
// ctlr-sim serving its line on loopback (raw TCP and RFC 2217, named by
// PORTLINK_TEST_NET_TCP and PORTLINK_TEST_NET_RFC2217; a K40 at 1, a P9 at 5),
// reached through Winsock, directly or through a relay in the test that can
// drop the connection in the middle of an exchange.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "WinTestLine.h"
#include "portlink/CommunicationList.h"
#include "portlink/Exceptions.h"
#include "portlink/SerialInterfaceWin32.h"

namespace {

using namespace portlink_win_test;
namespace cil = Telvik::IO::CommunicationInterfaces;
using cil::CommunicationInterfacesTypes;
using cil::SerialInterfaceWin32;

// Every socket call needs a successful WSAStartup before it, and Winsock counts these, so each
// WSACleanup gives back one. As a fixture member it is constructed before SetUp and destroyed
// after the test body's own sockets and ports.
struct Winsock {
    Winsock() {
        WSADATA d{};
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~Winsock() { WSACleanup(); }
};

// A loopback socket bound to a free port; `listening` or not.
SOCKET boundSocket(bool listening, std::uint16_t& port) {
    // The address is left with port 0, so bind picks a free port and getsockname reads back which
    // one. Without listen the number stays taken but connections to it are refused, which
    // RefusedConnection relies on. On failure `port` is left as it was.
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (listening && ::listen(s, 4) != 0))
        return INVALID_SOCKET;
    int len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

// "scheme://127.0.0.1:PORT" -> PORT
std::uint16_t portOf(const std::string& url) {
    return static_cast<std::uint16_t>(std::stoul(url.substr(url.rfind(':') + 1)));
}

// Relays one connection at a time to the server; Drop() closes the one in
// use as soon as the next request has gone through, before its reply.
class Relay {
public:
    // The listener is bound and port_ filled in before the thread starts, so Port() needs no lock
    // and a client may connect at once: the backlog holds it until run() accepts.
    explicit Relay(std::uint16_t serverPort) : serverPort_(serverPort) {
        listener_ = boundSocket(true, port_);
        thread_ = std::thread([this] { run(); });
    }
    // The thread still uses listener_, so it is joined before the socket is closed. Both loops
    // wait at most 20 ms in select before looking at stop_ again.
    ~Relay() {
        stop_ = true;
        thread_.join();
        ::closesocket(listener_);
    }
    std::uint16_t Port() const { return port_; }
    void Drop() { drop_ = true; }
    int Connections() const { return connections_; }

private:
    // A time-out and an error both give false. The wait goes into the microseconds field alone, so
    // `ms` must stay below 1000; 20 becomes 20000. Winsock ignores select's first argument.
    static bool readable(SOCKET s, int ms) {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(s, &r);
        timeval tv{0, ms * 1000};
        return ::select(0, &r, nullptr, nullptr, &tv) > 0;
    }

    void run() {
        while (!stop_) {
            if (!readable(listener_, 20)) continue;
            SOCKET client = ::accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) continue;
            // Counted on accept, before the server is reached, so a client counts even if the
            // onward connect fails.
            ++connections_;
            SOCKET server = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(serverPort_);
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) relay(client, server);
            ::closesocket(server);
            ::closesocket(client);
        }
    }

    // Returns when either side closes, on a failed or partial send, on a drop or on stop; run()
    // then closes both sockets and can accept the client's next connection.
    void relay(SOCKET client, SOCKET server) {
        char buf[512];
        while (!stop_) {
            // select overwrites the set with the sockets that are ready, so it is filled again on
            // each pass.
            fd_set r;
            FD_ZERO(&r);
            FD_SET(client, &r);
            FD_SET(server, &r);
            timeval tv{0, 20000};
            if (::select(0, &r, nullptr, nullptr, &tv) <= 0) continue;
            for (const auto& [from, to] : {std::pair{client, server}, std::pair{server, client}}) {
                if (!FD_ISSET(from, &r)) continue;
                const int n = ::recv(from, buf, sizeof buf, 0);
                if (n <= 0 || ::send(to, buf, n, 0) != n) return;
                // A request (not the Telnet talk before it) has gone out.
                if (from == client && drop_ && static_cast<unsigned char>(buf[0]) != 0xFF) {
                    // The chunk has already been sent on, so the server has the request and only
                    // its reply is lost. Clearing the flag first lets the next connection run
                    // undisturbed.
                    drop_ = false;
                    return;
                }
            }
        }
    }

    std::uint16_t serverPort_, port_ = 0;
    SOCKET listener_ = INVALID_SOCKET;
    // Set by the test's thread and read by the relay's, hence atomic.
    std::atomic<bool> stop_{false}, drop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// The parameter picks the server: true for RFC 2217, false for raw TCP.
class NetworkPortWin32 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const auto url = Env(GetParam() ? "PORTLINK_TEST_NET_RFC2217" : "PORTLINK_TEST_NET_TCP");
        if (!url) GTEST_SKIP() << "no simulated line served on the network (PORTLINK_TEST_NET_*)";
        url_ = *url;
    }

    static bool Serial(SerialInterfaceWin32& port, std::uint32_t& serial) {
        std::array<std::uint8_t, 8> reply{};
        if (!port.send_msg(1, 0x04, nullptr, 0, reply.data(), reply.size())) return false;
        // The number is the first four reply bytes, lowest first: 39 30 00 00 in hex is 0x3039, or
        // 12345. Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of
        // an int.
        serial = std::uint32_t{reply[0]} | std::uint32_t{reply[1]} << 8 | std::uint32_t{reply[2]} << 16 |
                 std::uint32_t{reply[3]} << 24;
        return true;
    }
    static bool P9Version(SerialInterfaceWin32& port) {
        std::array<std::uint8_t, 4> reply{};
        return port.send_msg_P9(5, 0x00, nullptr, 0, reply.data(), reply.size()) && reply[0] == 51;
    }

    Winsock winsock_;
    std::string url_;
};

// Main format, P9, then main again, so the port has to change its settings and change them back.
// The rate is checked only over RFC 2217.
TEST_P(NetworkPortWin32, ExchangesBothFormats) {
    SerialInterfaceWin32 port(CommunicationInterfacesTypes::Serial, url_);
    ASSERT_TRUE(port.open()) << port.OpenFailure_Get().Describe();
    std::uint32_t serial = 0, again = 0;
    ASSERT_TRUE(Serial(port, serial));
    EXPECT_NE(serial, 0u);
    ASSERT_TRUE(P9Version(port));
    if (GetParam()) {
        EXPECT_EQ(port.Speed_Get(), 9600u) << "the P9's rate, set through the server";
    }
    ASSERT_TRUE(Serial(port, again));
    EXPECT_EQ(again, serial);
    if (GetParam()) {
        EXPECT_EQ(port.Speed_Get(), 19200u);
    }
    EXPECT_TRUE(port.close());
}

TEST_P(NetworkPortWin32, ConnectsAgainInsideTheExchange) {
    Relay relay(portOf(url_));
    const std::string through = url_.substr(0, url_.find("://") + 3) + "127.0.0.1:" + std::to_string(relay.Port());
    SerialInterfaceWin32 port(CommunicationInterfacesTypes::Serial, through);
    ASSERT_TRUE(port.open()) << port.OpenFailure_Get().Describe();
    std::uint32_t serial = 0, again = 0;
    ASSERT_TRUE(Serial(port, serial));
    // The connection goes down with the request on its way: the exchange
    // connects again and asks again.
    relay.Drop();
    ASSERT_TRUE(Serial(port, again));
    EXPECT_EQ(again, serial);
    // The first connection plus exactly one more; a further retry would show here.
    EXPECT_EQ(relay.Connections(), 2);
    ASSERT_TRUE(P9Version(port)) << "the line settings are made again on the new connection";
    EXPECT_TRUE(port.close());
}

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, NetworkPortWin32, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Rfc2217" : "RawTcp"; });

// Nothing listens: the registry refuses the port with Winsock's reason, at once.
TEST(NetworkPortWin32Failures, RefusedConnection) {
    Winsock winsock;
    std::uint16_t number = 0;
    // Held open until after the attempt, so no other process can start listening on the number
    // meanwhile.
    const SOCKET holder = boundSocket(false, number);
    ASSERT_NE(holder, INVALID_SOCKET);
    const std::string name = "tcp://127.0.0.1:" + std::to_string(number);
    try {
        cil::CommunicationList::Channel_Open(name, 1);
        FAIL() << "opened a port nobody listens on";
    } catch (const cil::ExceptionCommunication_UnusableDevice& e) {
        EXPECT_EQ(e.Reason().systemCode, WSAECONNREFUSED) << e.Reason().Describe();
    }
    ::closesocket(holder);

    // An address without a port number: open() throws, and the reason can still be read from the
    // object afterwards.
    SerialInterfaceWin32 malformed(CommunicationInterfacesTypes::Serial, "rfc2217://127.0.0.1");
    EXPECT_THROW(malformed.open(), cil::CExceptionCommunication_UnusableDevice);
    EXPECT_NE(malformed.OpenFailure_Get().Describe().find("host:port"), std::string::npos);
}

} // namespace
