// Ports behind a serial device server: the simulator's own server in front of
// its line, raw TCP and RFC 2217, with the transport's exchanges on top.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "ctlrsim/NetServer.h"
#include "ctlrsim/ctlrsim.h"
#include "portlink/CommunicationList.h"
#include "portlink/Exceptions.h"
#include "portlink/SerialInterfaceWin32.h"

using namespace ctlrsim;
namespace cil = Telvik::IO::CommunicationInterfaces;
using cil::CommunicationInterfacesTypes;
using cil::SerialInterfaceWin32;
using Clock = std::chrono::steady_clock;

namespace {


// Fixture run once for each kind of server; the parameter is true for RFC 2217. The server works
// on the line by reference, so it is declared after it and is destroyed first.
class NetworkPort : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A serial number and version with 0xFF bytes: they travel doubled over Telnet.
        k40 = &line.Add(MakeDevice("k40", 1, ByteOrder::Little, 0x00FFFFFFu));
        line.Add(MakeDevice("p9", 5));
        line.Start();
        NetServerOptions o;
        o.rfc2217 = GetParam();
        server = std::make_unique<NetServer>(line, o);
        server->Start();
    }

    // Asks device 1 for its serial number and joins the first four reply bytes, least significant
    // first. On a failed exchange it returns false and leaves the output as it was; an exception
    // from an unusable port passes through to the test.
    bool Serial(SerialInterfaceWin32& port, std::uint32_t& serial) {
        std::array<std::uint8_t, 8> reply{};
        if (!port.send_msg(1, 0x04, nullptr, 0, reply.data(), reply.size())) return false;
        // Widened before shifting, since a byte of 0xFF shifted by 24 would not fit a signed int.
        serial = std::uint32_t{reply[0]} | std::uint32_t{reply[1]} << 8 | std::uint32_t{reply[2]} << 16 |
                 std::uint32_t{reply[3]} << 24;
        return true;
    }
    // True only if the P9 device at 5 answers and its reply starts with its family, 51.
    bool P9Version(SerialInterfaceWin32& port) {
        std::array<std::uint8_t, 4> reply{};
        return port.send_msg_P9(5, 0x00, nullptr, 0, reply.data(), reply.size()) && reply[0] == 51;
    }

    Line line;
    Device* k40 = nullptr;
    std::unique_ptr<NetServer> server;
};

TEST_P(NetworkPort, ExchangesBothFormatsWithTheRateSetThroughTheServer) {
    SerialInterfaceWin32 port(CommunicationInterfacesTypes::Serial, server->Url());
    ASSERT_TRUE(port.open());
    std::uint32_t serial = 0;
    ASSERT_TRUE(Serial(port, serial));
    EXPECT_EQ(serial, 0x00FFFFFFu);
    EXPECT_EQ(port.Speed_Get(), 19200u);
    ASSERT_TRUE(P9Version(port));
    // Speed_Get tells the rate the transport has chosen. Over raw TCP it changes too, although the
    // line behind the server never hears of it, as the list of rates below shows.
    EXPECT_EQ(port.Speed_Get(), 9600u);
    ASSERT_TRUE(Serial(port, serial));
    EXPECT_EQ(line.Counters().requests, 3u) << "one request each: no retries on a clean line";

    std::vector<std::uint32_t> rates;
    for (const auto& r : line.RatesSeen()) rates.push_back(r.baud);
    if (GetParam()) {
        EXPECT_EQ(rates, (std::vector<std::uint32_t>{19200, 9600, 19200})) << "the rate follows each format";
        EXPECT_EQ(line.RateInForce(), 19200u);
    } else {
        EXPECT_EQ(rates, (std::vector<std::uint32_t>{19200})) << "a raw server keeps its rate";
    }
    EXPECT_TRUE(port.close());
}

TEST_P(NetworkPort, ConnectsAgainOnTheNextExchangeAfterADrop) {
    SerialInterfaceWin32 port(CommunicationInterfacesTypes::Serial, server->Url());
    ASSERT_TRUE(port.open());
    std::uint32_t serial = 0;
    ASSERT_TRUE(Serial(port, serial));

    // Dropped while idle: noticed before the request goes out.
    server->DropConnection();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Serial(port, serial));
    EXPECT_EQ(server->Connections(), 2u);

    // Dropped in the middle of an exchange: the port connects again within
    // the exchange's attempts and sends the request again.
    Faults f;
    f.replyDelay = std::chrono::milliseconds(150);
    line.SetFaults(f);
    auto pending = std::async(std::launch::async, [&] {
        const auto start = Clock::now();
        std::uint32_t s = 0;
        const bool ok = Serial(port, s);
        return std::make_pair(ok, Clock::now() - start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    server->DropConnection();
    const auto [ok, took] = pending.get();
    EXPECT_TRUE(ok);
    EXPECT_LT(took, std::chrono::seconds(3));
    line.SetFaults(Faults{});
    ASSERT_TRUE(Serial(port, serial));
    EXPECT_EQ(serial, 0x00FFFFFFu);
    EXPECT_EQ(server->Connections(), 3u);
    if (GetParam()) {
        EXPECT_EQ(line.RateInForce(), 19200u) << "the rate is set again on the new connection";
    }

    // The server gone for good: the port says why, with the transport's exception.
    // The port number stays bound here (not listening), so that a server of
    // another test running beside this one cannot take it over and answer.
    const std::uint16_t number = server->Port();
    server->Stop();
    server.reset();
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    const int on = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(number);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        ::close(holder);
        GTEST_SKIP() << "port " << number << " was taken by another program as soon as it was free";
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{holder};
    try {
        Serial(port, serial);
        FAIL() << "an exchange on a port whose server is gone";
    } catch (const cil::CExceptionCommunication_UnusableDevice& e) {
        EXPECT_EQ(e.Reason().systemCode, ECONNREFUSED) << e.Reason().Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(RawAndRfc2217, NetworkPort, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Rfc2217" : "RawTcp"; });

// A port on which nothing listens: the registry refuses it with the system's reason.
TEST(NetworkPortFailures, RefusedAndSilentServers) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port number is zero here, so the system picks a free one, which getsockname then reads
    // back.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string port = std::to_string(ntohs(a.sin_port));

    // Bound but not listening: connections are refused.
    const std::string refused = "tcp://127.0.0.1:" + port;
    try {
        cil::CommunicationList::Channel_Open(refused, 1);
        FAIL() << "opened a port nobody listens on";
    } catch (const cil::ExceptionCommunication_UnusableDevice& e) {
        // The registry's own exception carries the port name as its text and the cause separately
        // in Reason.
        EXPECT_EQ(std::string(e.what()), refused);
        EXPECT_EQ(e.Reason().systemCode, ECONNREFUSED);
    }
    // A failed open must leave no entry behind in the registry.
    EXPECT_EQ(cil::CommunicationList::PortCount(), 0u);

    // Listening, accepting, but no Telnet: the open gives up at its limit.
    ASSERT_EQ(::listen(fd, 1), 0);
    // Nobody calls accept, but the system completes connections for a listening socket by itself.
    // The connection therefore succeeds, and it is the missing negotiation that runs into the 200
    // ms limit.
    SerialInterfaceWin32 silent(CommunicationInterfacesTypes::Serial, "rfc2217://127.0.0.1:" + port + "?connect=200");
    const auto start = Clock::now();
    try {
        silent.open();
        FAIL() << "opened an RFC 2217 port on a server that never negotiates";
    } catch (const cil::CExceptionCommunication_UnusableDevice& e) {
        EXPECT_NE(e.Reason().Describe().find("COM-PORT-OPTION"), std::string::npos) << e.Reason().Describe();
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    ::close(fd);

    SerialInterfaceWin32 malformed(CommunicationInterfacesTypes::Serial, "tcp://127.0.0.1");
    // The constructor takes a malformed name without complaint; open throws, and the reason can
    // still be read from the port afterwards.
    EXPECT_THROW(malformed.open(), cil::CExceptionCommunication_UnusableDevice);
    EXPECT_NE(malformed.OpenFailure_Get().Describe().find("host:port"), std::string::npos);
}

} // namespace
