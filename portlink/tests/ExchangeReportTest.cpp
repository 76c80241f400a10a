// What a failed exchange leaves behind: the cause, readable from the channel
// and from the calling thread, with the bytes sent and heard.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "portlink/CommunicationList.h"
#include "portlink/ExchangeReport.h"
#include "portlink/SerialInterfaceWin32.h"
#include "support/PtyDevice.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using namespace portlink_test;

// Requests carry this byte at index 4, and the reply frames are built with it. The OtherCommand
// case answers with 0x43, one more than the request's command, so nothing but the command differs
// from a good reply.
constexpr std::uint8_t kCommand = 0x42;

struct CauseCase {
    const char* name;
    // An empty reply stands for a silent device: the test then picks FakeDevice::Silent() instead
    // of Always().
    Bytes reply; // what the device sends to every request
    EExchangeFailure failure;
    // Expected number of frames from another address. OtherSource expects 2 because the request
    // goes out twice and each copy draws one such frame.
    std::uint32_t foreign;
};

// Works on its own copy and flips one bit of the last byte, so every earlier byte stays as it was.
// The frame must not be empty, since back() on an empty vector is undefined.
Bytes Spoilt(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

// Each row departs from a good answer in one way. OtherSource replies as address 5 while the
// channel asks address 1, and TooLong returns 8 data bytes for a 2-byte reply buffer.
const CauseCase kCauses[] = {
    {"Silent", {}, EExchangeFailure::NoAnswer, 0},
    {"BadChecksum", Spoilt(MainReply(kCommand, {1, 2})), EExchangeFailure::BadChecksum, 0},
    {"Noise", {0x11, 0x22, 0x33}, EExchangeFailure::BadFrame, 0},
    {"OtherSource", MainReply(kCommand, {1, 2}, 0x00, 0x05), EExchangeFailure::OtherSource, 2},
    {"OtherCommand", MainReply(kCommand + 1, {1, 2}), EExchangeFailure::WrongCommand, 0},
    {"TooLong", MainReply(kCommand, Bytes(8, 0x77)), EExchangeFailure::TooLong, 0},
};

// The instantiated cases run under the suite name Cases/ExchangeCause, so they stay apart from the
// plain TEST that uses the name ExchangeCause below.
class ExchangeCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(ExchangeCause, TheChannelAndTheThreadKeepWhyItFailed) {
    const auto& c = GetParam();
    PtyPair pty;
    CommunicationList::Clear();
    FakeDevice device(pty, FrameFormat::Main,
                      c.reply.empty() ? FakeDevice::Silent() : FakeDevice::Always(c.reply));
    const Envelope e = CommunicationList::Channel_Open(pty.SlavePath(), 1);
    std::array<std::uint8_t, 2> reply{};
    // The counter runs on across exchanges, so the test compares a difference. That keeps each
    // case independent of the failures counted before it.
    const std::uint64_t before = FailedExchangeCount();
    EXPECT_FALSE(e->lpcChannel->SendAndReceive_Data(kCommand, &reply));
    EXPECT_EQ(FailedExchangeCount(), before + 1);

    const ExchangeReport r = e->lpcChannel->LastExchange();
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.failure, c.failure) << r.Describe();
    EXPECT_EQ(r.address, 1);
    EXPECT_EQ(r.command, kCommand);
    // A failed exchange sends its request twice before giving up, yet it raises the failure count
    // by one only.
    EXPECT_EQ(r.requestsSent, 2u);
    EXPECT_EQ(r.foreign, c.foreign);
    // One six-byte frame is expected, not both copies sent. The last byte is 0xA5 XORed with the
    // bytes before it, here 0xE2; the 0x00 byte is left out of the expression because XOR with
    // zero changes nothing.
    EXPECT_EQ(r.sent, (Bytes{0x02, 0x06, 0x01, 0x00, kCommand, static_cast<std::uint8_t>(0xA5 ^ 0x02 ^ 0x06 ^ 0x01 ^ kCommand)}));
    if (c.failure != EExchangeFailure::NoAnswer) {
        EXPECT_FALSE(r.received.empty());
    }
    EXPECT_EQ(LastFailedExchangeReport().failure, c.failure);
    EXPECT_NE(r.Describe().find(ExchangeFailure_Text(c.failure)), std::string::npos) << r.Describe();
    device.Stop();
    CommunicationList::Channel_Close(e);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeCause, ::testing::ValuesIn(kCauses),
                         [](const ::testing::TestParamInfo<CauseCase>& p) { return std::string(p.param.name); });

TEST(ExchangeCause, AClosedPortAndAnAnswerAreToldApart) {
    PtyPair pty;
    CommunicationList::Clear();
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(kCommand, {9})));
    const Envelope e = CommunicationList::Channel_Open(pty.SlavePath(), 1);
    std::array<std::uint8_t, 1> reply{};
    ASSERT_TRUE(e->lpcChannel->SendAndReceive_Data(kCommand, &reply));
    EXPECT_FALSE(e->lpcChannel->LastExchange().Failed());
    // On success the report holds the complete reply frame, not just the data byte that was copied
    // out to the caller.
    EXPECT_EQ(e->lpcChannel->LastExchange().received, MainReply(kCommand, {9}));

    CommunicationChannel copy = *e->lpcChannel;
    ASSERT_TRUE(copy.close());
    EXPECT_FALSE(copy.SendAndReceive_Data(kCommand, &reply));
    // The device still runs and would answer, so the cause must come from the closed port and not
    // from a silent line.
    EXPECT_EQ(copy.LastExchange().failure, EExchangeFailure::PortClosed);
    device.Stop();
    CommunicationList::Clear();
}

// Threads open and close channels of one port at once and exchange on them.
TEST(RegistryThreads, OpeningClosingAndExchangingFromSeveralThreads) {
    PtyPair pty;
    CommunicationList::Clear();
    // The asked address goes back both as the source and as the data byte, so a reply that reached
    // the wrong thread's channel would show in reply[0].
    FakeDevice device(pty, FrameFormat::Main, [](PtyPair& p, const Bytes& request, int) {
        p.Write(MainReply(request[4], {request[2]}, 0x00, request[2]));
    });
    const std::string path = pty.SlavePath();
    // One channel stays open throughout, so that the port stays the same.
    const Envelope keeper = CommunicationList::Channel_Open(path, 100);
    // Workers only count into these atomics; the expectations run on the main thread after the
    // joins.
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> threads;
    // The threads use addresses 1 to 4 and the keeper uses 100. Each thread closes its channel
    // before it opens the next, so no address is ever requested twice at once and any exception
    // counts as a failure.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const auto address = static_cast<std::uint8_t>(1 + t);
                Envelope e;
                // An exception that leaves a thread function ends the whole process, so it is
                // caught and counted here. There is no envelope to close in that case, hence the
                // continue.
                try {
                    e = CommunicationList::Channel_Open(path, address);
                } catch (...) {
                    ++failed;
                    continue;
                }
                std::array<std::uint8_t, 1> reply{};
                if (!e->lpcChannel->SendAndReceive_Data(0x31, &reply)) ++failed;
                else if (reply[0] != address) ++wrong;
                CommunicationList::Channel_Close(e);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(CommunicationList::PortCount(), 1u);
    // The keeper is the last device channel by now, so closing it must also remove the port.
    CommunicationList::Channel_Close(keeper);
    EXPECT_EQ(CommunicationList::PortCount(), 0u);
    device.Stop();
}

} // namespace
