// The serial transport on a Windows COM port, against the devices played on
// its far end: replies heard, the retry pattern with a silent device, late
// and noisy replies, both frame formats and their line speeds, and opening.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "WinTestLine.h"
#include "portlink/Exceptions.h"
#include "portlink/SerialInterfaceWin32.h"

namespace {

using namespace portlink_win_test;
using namespace Telvik::IO::CommunicationInterfaces;

// Holds one decoded answer from the control device. Comparing both fields with what a test sent
// shows how many attempts were made and at which line speed the last one went out.
struct Report {
    unsigned requests = 0;
    std::uint32_t speed = 0; // as the device side saw the line at the last request
};

// Each test gets its own freshly opened port. Without a configured port, the skip in SetUp keeps
// the test body from running, so the bodies may use port_ unchecked.
class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto port = TestPort();
        if (!port) GTEST_SKIP() << "PORTLINK_TEST_COM names no COM port wired to the device side";
        port_ = std::make_unique<SerialInterfaceWin32>(Serial, *port);
        ASSERT_TRUE(port_->open());
        // The result is thrown away on purpose: the call clears whatever earlier tests left in the
        // device's count.
        Heard(); // start counting from here
    }

    // The requests the devices heard since the last call.
    Report Heard() {
        // The report request does not count itself, so one exchange followed by Heard() gives 1.
        // It is a main-format exchange, though, so it leaves the line at 19200.
        std::array<std::uint8_t, 5> r{};
        const bool ok = port_->send_msg(kControl, kReport, nullptr, 0, r.data(), static_cast<std::uint32_t>(r.size()));
        // An ASSERT macro needs a void function, so a failed report is only recorded and the
        // caller goes on with whatever r holds.
        EXPECT_TRUE(ok) << "the device side does not answer its control address";
        Report report;
        report.requests = r[0];
        // The speed comes low byte first: 19200 is 0x4B00 and arrives as 00 4B 00 00.
        report.speed = static_cast<std::uint32_t>(r[1] | r[2] << 8 | r[3] << 16 | r[4] << 24);
        return report;
    }

    std::unique_ptr<SerialInterfaceWin32> port_;
};

TEST_F(PortTest, HearsTheReplyOnTheFirstAttempt) {
    const std::array<std::uint8_t, 3> request{0x11, 0x22, 0x33};
    std::array<std::uint8_t, 8> reply;
    // The fill value makes bytes that the exchange did not write visible. The reply holds four
    // bytes, a zero and the echoed request, so four of the eight must still be 0xEE.
    reply.fill(0xEE);
    const auto start = Clock::now();
    ASSERT_TRUE(port_->send_msg(kAnswering, 0x20, request.data(), 3, reply.data(), 8));
    EXPECT_LT(MsSince(start), 300);
    const std::array<std::uint8_t, 8> expected{0x00, 0x11, 0x22, 0x33, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(reply, expected) << "payload copied, the rest of the record untouched";
    EXPECT_EQ(port_->Speed_Get(), 19200u);
    const Report heard = Heard();
    EXPECT_EQ(heard.requests, 1u);
    EXPECT_EQ(heard.speed, 19200u);
}

TEST_F(PortTest, ASilentDeviceGetsTwoRequestsAndAboutNineHundredMilliseconds) {
    std::array<std::uint8_t, 4> reply{};
    const auto start = Clock::now();
    EXPECT_FALSE(port_->send_msg(kSilent, 0x20, nullptr, 0, reply.data(), 4));
    const auto took = MsSince(start);
    // The lower bound shows that the waits of both attempts ran out; the upper one leaves room for
    // scheduling delays.
    EXPECT_GE(took, 880);
    EXPECT_LT(took, 1400);
    EXPECT_EQ(Heard().requests, 2u);
}

TEST_F(PortTest, ALateReplyIsHeardWithoutASecondRequest) {
    std::array<std::uint8_t, 4> reply{};
    const auto start = Clock::now();
    ASSERT_TRUE(port_->send_msg(kLate, 0x21, nullptr, 0, reply.data(), 4));
    const auto took = MsSince(start);
    // The reply comes at least 340 ms after the start, yet the count of one shows that the first
    // attempt was still listening then.
    EXPECT_GE(took, 340);
    EXPECT_LT(took, 900);
    EXPECT_EQ(Heard().requests, 1u);
}

TEST_F(PortTest, SkipsNoiseAndABadFrameBeforeTheReply) {
    const std::array<std::uint8_t, 2> request{0x05, 0x06};
    std::array<std::uint8_t, 3> reply{};
    ASSERT_TRUE(port_->send_msg(kNoisy, 0x22, request.data(), 2, reply.data(), 3));
    EXPECT_EQ(reply, (std::array<std::uint8_t, 3>{0x00, 0x05, 0x06}));
    EXPECT_EQ(Heard().requests, 1u);
}

// Checks that the speed follows the frame format of each exchange, in both directions: down to
// 9600 for P9 and up to 19200 for the main format.
TEST_F(PortTest, EachFormatRunsAtItsOwnSpeed) {
    const std::array<std::uint8_t, 2> request{0x42, 0x43};
    std::array<std::uint8_t, 4> reply{};
    ASSERT_TRUE(port_->send_msg_P9(kAnswering, 0x30, request.data(), 2, reply.data(), 4));
    EXPECT_EQ(reply[0], 0x42);
    EXPECT_EQ(reply[1], 0x43);
    // This must be read before Heard(), whose own exchange switches the line back to 19200.
    EXPECT_EQ(port_->Speed_Get(), 9600u);
    Report heard = Heard(); // a main exchange: back at 19200 afterwards
    EXPECT_EQ(heard.requests, 1u);
    EXPECT_EQ(heard.speed, 9600u);
    EXPECT_EQ(port_->Speed_Get(), 19200u);

    ASSERT_TRUE(port_->send_msg(kAnswering, 0x31, nullptr, 0, reply.data(), 4));
    heard = Heard();
    EXPECT_EQ(heard.requests, 1u);
    EXPECT_EQ(heard.speed, 19200u);
}

TEST_F(PortTest, ReopensAndClosesCleanly) {
    ASSERT_TRUE(port_->open(19200)) << "open on an open port reopens it";
    EXPECT_EQ(port_->Speed_Get(), 19200u);
    EXPECT_TRUE(port_->close());
    EXPECT_TRUE(port_->close()) << "close on a closed port";
    std::array<std::uint8_t, 4> reply{};
    // After close, read and write raise instead of returning a failure value, while a repeated
    // close still reports success.
    EXPECT_THROW(port_->read(0x20, reply.data(), 4), CExceptionCommunication_UnusableDevice);
    EXPECT_THROW(port_->write(kAnswering, 0x20, nullptr, 0), CExceptionCommunication_UnusableDevice);
    ASSERT_TRUE(port_->open());
    // A full exchange shows that the reopened port really carries data, not just that open
    // returned true.
    ASSERT_TRUE(port_->send_msg(kAnswering, 0x20, nullptr, 0, reply.data(), 4));
}

// A refusal may come as false or as the exception, so both end up as opened == false.
TEST_F(PortTest, ASecondOpenOfTheSamePortIsRefused) {
    SerialInterfaceWin32 second(Serial, port_->Name_Get());
    bool opened = false;
    try {
        opened = second.open();
    } catch (const CExceptionCommunication_UnusableDevice&) {
        opened = false;
    }
    if (opened && UnderWine()) {
        second.close();
        GTEST_SKIP() << "wine opens a COM port a second time where Windows refuses it";
    }
    EXPECT_FALSE(opened);
}

TEST(PortOpen, APortThatCannotBeOpenedIsUnusable) {
    // This test needs no wired port. NUL covers a name that exists in Windows but is no serial
    // line, and a listed port without its device joins in only if one is configured.
    std::vector<std::string> names{"COM97", "\\\\.\\COM98", "NUL"};
    if (const auto gone = GonePort()) names.push_back(*gone);
    for (const auto& name : names) {
        SerialInterfaceWin32 port(Serial, name);
        EXPECT_THROW(port.open(), CExceptionCommunication_UnusableDevice) << name;
        EXPECT_FALSE(port.IsOpen()) << name;
        // Setting the speed on a port that never opened fails with false, unlike open, which
        // raises.
        EXPECT_FALSE(port.Speed_Set(19200)) << name;
    }
}

} // namespace
