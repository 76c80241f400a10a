// The trace hook: every frame on the line, with the port's name, masked where
// the payload is a secret, and nothing at all when no hook is installed.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "portlink/SerialInterfaceWin32.h"
#include "portlink/Trace.h"
#include "support/PtyDevice.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using namespace portlink_test;

// Runs request and reply exchanges over a pseudo-terminal and compares what the trace hook was
// handed with the bytes that crossed the line. The fixture opens the port on the slave path, and
// Hook() copies each event into a list that the tests check once an exchange is over. FakeDevice
// plays the controller on the master side and keeps the requests it received as the reference for
// sent frames. The hook is installed through static calls and outlives a fixture unless removed,
// so it is cleared before and after each test.
struct Seen {
    Clock::time_point time;
    std::string port;
    TraceEvent::Direction direction;
    Bytes frame;
    bool masked;
    bool valid;
};

class TracePty : public ::testing::Test {
protected:
    // Must stay above port, whose initializer reads the slave path; members are also destroyed in
    // reverse, so the port goes before the terminal.
    PtyPair pty;
    SerialInterfaceWin32 port{Serial, pty.SlavePath()};
    std::vector<Seen> seen;

    void SetUp() override {
        Trace::Clear();
        ASSERT_TRUE(port.open());
    }
    // The installed lambda captures this, so it has to be gone before the fixture is destroyed.
    void TearDown() override { Trace::Clear(); }

    void Hook() {
        Trace::Set([this](const TraceEvent& e) {
            // Name and frame are copied, so a record does not depend on the event's storage after
            // the hook returns.
            seen.push_back({e.time, std::string(e.port), e.direction, Bytes(e.frame.begin(), e.frame.end()),
                            e.masked, e.valid});
        });
    }
};

TEST_F(TracePty, OneSentAndOneReceivedEventPerFrameWithThePortName) {
    Hook();
    EXPECT_TRUE(Trace::Active());
    const Bytes replyFrame = MainReply(0x21, {0x0A, 0x0B});
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(replyFrame));
    const std::array<std::uint8_t, 3> request{1, 2, 3};
    std::array<std::uint8_t, 2> reply{};
    const auto before = Clock::now();
    ASSERT_TRUE(port.send_msg(1, 0x21, request.data(), 3, reply.data(), 2));
    const auto after = Clock::now();
    device.Stop();

    // ASSERT rather than EXPECT, because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].direction, TraceEvent::Direction::Sent);
    EXPECT_EQ(seen[0].frame, device.Requests().at(0)) << "the frame as it went on the line";
    EXPECT_EQ(seen[1].direction, TraceEvent::Direction::Received);
    EXPECT_EQ(seen[1].frame, replyFrame);
    for (const auto& s : seen) {
        EXPECT_EQ(s.port, pty.SlavePath());
        EXPECT_FALSE(s.masked);
        EXPECT_GE(s.time, before);
        EXPECT_LE(s.time, after);
    }
    // Equality is allowed, since two events may fall on the same clock tick.
    EXPECT_LE(seen[0].time, seen[1].time);
}

TEST_F(TracePty, DiscardedFramesAreTracedAsNotValid) {
    Hook();
    Bytes bad = MainReply(0x21, {0x01});
    // Flipping one bit of the last byte, which lies behind the payload, spoils the frame but keeps
    // its length and header.
    bad.back() ^= 0x01;
    const Bytes good = MainReply(0x21, {0x02});
    // Both frames answer a single request, so one send_msg has to drop the first and read on to
    // the second: one sent and two received events.
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(Concat({bad, good})));
    std::uint8_t reply = 0;
    ASSERT_TRUE(port.send_msg(1, 0x21, nullptr, 0, &reply, 1));
    device.Stop();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].direction, TraceEvent::Direction::Sent);
    EXPECT_TRUE(seen[0].valid);
    EXPECT_EQ(seen[1].direction, TraceEvent::Direction::Received);
    EXPECT_EQ(seen[1].frame, bad);
    EXPECT_FALSE(seen[1].valid);
    EXPECT_EQ(seen[2].frame, good);
    EXPECT_TRUE(seen[2].valid);
}

TEST_F(TracePty, P9FramesAreTracedToo) {
    Hook();
    const Bytes replyFrame = P9Reply(0x30, {0x55});
    FakeDevice device(pty, FrameFormat::P9, FakeDevice::Always(replyFrame));
    std::uint8_t reply = 0;
    ASSERT_TRUE(port.send_msg_P9(1, 0x30, nullptr, 0, &reply, 1));
    device.Stop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].direction, TraceEvent::Direction::Sent);
    EXPECT_EQ(seen[0].frame, device.Requests().at(0));
    EXPECT_EQ(seen[1].direction, TraceEvent::Direction::Received);
    EXPECT_EQ(seen[1].frame, replyFrame);
}

TEST_F(TracePty, SecretPayloadsReachTheHookMaskedButTheLineUnmasked) {
    Hook();
    const Bytes replyFrame = MainReply(0x50, {0x70, 0x71, 0x72});
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(replyFrame));
    const std::array<std::uint8_t, 4> password{'p', 'w', '1', '2'};
    std::array<std::uint8_t, 3> reply{};
    {
        ScopedTraceSecret secret;
        EXPECT_TRUE(ScopedTraceSecret::Active());
        ASSERT_TRUE(port.send_msg(1, 0x50, password.data(), 4, reply.data(), 3));
    }
    EXPECT_FALSE(ScopedTraceSecret::Active());
    EXPECT_EQ(reply, (std::array<std::uint8_t, 3>{0x70, 0x71, 0x72})) << "the caller gets the real reply";
    const Bytes onLine = device.Requests().at(0);
    EXPECT_EQ(Bytes(onLine.begin() + 5, onLine.end() - 1), Bytes(password.begin(), password.end()));

    ASSERT_EQ(seen.size(), 2u);
    // Same order as seen: request first, then reply. onLine is a local copy because Requests()
    // returns by value and a pointer needs something that lasts.
    const Bytes* frames[] = {&onLine, &replyFrame};
    for (int i = 0; i < 2; ++i) {
        const Bytes& traced = seen[static_cast<std::size_t>(i)].frame;
        const Bytes& real = *frames[i];
        EXPECT_TRUE(seen[static_cast<std::size_t>(i)].masked);
        ASSERT_EQ(traced.size(), real.size());
        EXPECT_EQ(Bytes(traced.begin(), traced.begin() + 5), Bytes(real.begin(), real.begin() + 5))
            << "the header stays readable";
        // The last byte is left out of the check. The request has 5 header bytes, 4 of payload and
        // 1 behind them, so indexes 5 to 8 are compared and 9 is not.
        for (std::size_t k = 5; k + 1 < traced.size(); ++k) EXPECT_EQ(traced[k], 0x2A) << "payload byte " << k;
    }

    // Outside the scope the next exchange is traced in clear.
    seen.clear();
    ASSERT_TRUE(port.send_msg(1, 0x50, password.data(), 4, reply.data(), 3));
    // Stopped only now, because the same controller had to answer both exchanges; the second
    // request is at index 1.
    device.Stop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].masked);
    EXPECT_EQ(seen[0].frame, device.Requests().at(1));
}

// Leaving the inner scope must not end masking while the outer one lives, which a plain flag reset
// on destruction would do.
TEST_F(TracePty, SecretScopesNest) {
    {
        ScopedTraceSecret outer;
        {
            ScopedTraceSecret inner;
        }
        EXPECT_TRUE(ScopedTraceSecret::Active());
    }
    EXPECT_FALSE(ScopedTraceSecret::Active());
}

TEST_F(TracePty, NothingReachesAHookOnceCleared) {
    Hook();
    Trace::Clear();
    EXPECT_FALSE(Trace::Active());
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(0x21, {1})));
    std::uint8_t reply = 0;
    ASSERT_TRUE(port.send_msg(1, 0x21, nullptr, 0, &reply, 1));
    EXPECT_TRUE(seen.empty());

    // Installed again so that Set(nullptr) has a hook to remove; after the Clear above, Active()
    // would be false anyway.
    Hook();
    Trace::Set(nullptr);
    EXPECT_FALSE(Trace::Active()) << "an empty hook is no hook";
    ASSERT_TRUE(port.send_msg(1, 0x21, nullptr, 0, &reply, 1));
    EXPECT_TRUE(seen.empty());
}

} // namespace
