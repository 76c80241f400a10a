// One line, answers that come late, and several threads: no reply is ever
// taken for the answer to another request. The test plays a controller that
// handles one request at a time, in the order they arrive, and echoes each
// request's payload, so that every reply names the request it answers.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "portlink/CommunicationList.h"
#include "portlink/SerialInterfaceWin32.h"
#include "support/PtyDevice.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using namespace portlink_test;

constexpr std::uint8_t kAddress = 3;
constexpr std::uint8_t kCommand = 0x44;

// How the controller answers the n-th request it receives: after a delay, or
// not at all.
using Answer = std::optional<milliseconds>;

// Echoes the request's payload from the address the request was for. The
// controller is busy while it waits, as a real one is: requests that arrive
// meanwhile are answered afterwards.
FakeDevice::Responder Echo(std::vector<Answer> answers) {
    return [answers = std::move(answers)](PtyPair& pty, const Bytes& request, int index) {
        const auto i = static_cast<std::size_t>(index);
        const Answer answer = i < answers.size() ? answers[i] : Answer(milliseconds(0));
        if (!answer) return;
        if (answer->count() > 0) std::this_thread::sleep_for(*answer);
        const Bytes payload(request.begin() + 5, request.end() - 1);
        pty.Write(MainReply(request[4], payload, 0x00, request[2]));
    };
}

struct LateCase {
    const char* name;
    std::vector<Answer> answers; // to the copies of request A, then to request B
};

const LateCase kLateCases[] = {
    // A's first copy is answered after the second window, when A has just been
    // sent again; the answer to the second copy follows at once.
    {"SecondCopyAnsweredAtOnce", {milliseconds(650), milliseconds(0)}},
    // ... or late as well, well after A's exchange has ended.
    {"SecondCopyAnsweredLateToo", {milliseconds(650), milliseconds(650)}},
    // The first copy is lost and the second answered at once: nothing is owed.
    {"FirstCopyLost", {std::nullopt, milliseconds(0)}},
    // No answer within A's three windows: A fails, and both answers come later.
    {"AnsweredOnlyAfterTheLastWindow", {milliseconds(950), milliseconds(650)}},
};

class LateAfterTheResend : public ::testing::TestWithParam<LateCase> {
protected:
    PtyPair pty;
    SerialInterfaceWin32 port{Serial, pty.SlavePath()};
};

TEST_P(LateAfterTheResend, TheNextExchangeGetsItsOwnAnswer) {
    ASSERT_TRUE(port.open());
    FakeDevice device(pty, FrameFormat::Main, Echo(GetParam().answers));
    const std::uint8_t a = 0xA1, b = 0xB2;
    std::uint8_t reply = 0;
    const bool first = port.send_msg(kAddress, kCommand, &a, 1, &reply, 1);
    if (first) {
        EXPECT_EQ(reply, a);
    }

    reply = 0;
    const auto start = Clock::now();
    ASSERT_TRUE(port.send_msg(kAddress, kCommand, &b, 1, &reply, 1));
    EXPECT_EQ(reply, b) << "the late answer to A was taken for B's";
    // B waits at most for A's owed answers, never longer.
    EXPECT_LT(Clock::now() - start, milliseconds(port.Values().owedAnswerMs + 3000));
    device.Stop();
    EXPECT_EQ(device.Requests().size(), 3u) << "A went out twice, and B was answered at its first request";
}

INSTANTIATE_TEST_SUITE_P(Cases, LateAfterTheResend, ::testing::ValuesIn(kLateCases),
                         [](const ::testing::TestParamInfo<LateCase>& p) { return std::string(p.param.name); });

// A program that gave up on a request and closed the port leaves its answers
// owed: the next open of the same line (by this program or the next) awaits
// them before a request of that command goes out.
TEST(OwedAnswers, OutliveClosingThePort) {
    PtyPair pty;
    FakeDevice device(pty, FrameFormat::Main, Echo({milliseconds(950), milliseconds(650)}));
    const std::uint8_t a = 0xA1, b = 0xB2;
    std::uint8_t reply = 0;
    {
        SerialInterfaceWin32 port{Serial, pty.SlavePath()};
        ASSERT_TRUE(port.open());
        EXPECT_FALSE(port.send_msg(kAddress, kCommand, &a, 1, &reply, 1)) << "A is answered only after its windows";
        port.close();
    }
    SerialInterfaceWin32 port{Serial, pty.SlavePath()};
    ASSERT_TRUE(port.open());
    reply = 0;
    ASSERT_TRUE(port.send_msg(kAddress, kCommand, &b, 1, &reply, 1));
    EXPECT_EQ(reply, b) << "an answer owed before the port was opened was taken for B's";
    device.Stop();
    EXPECT_EQ(device.Requests().size(), 3u);
}

// Several threads, each with the channel of its own address on one port, all
// at once: every answer a thread takes is the answer to its own request. One
// more thread asks an address nobody answers, so that failed exchanges, and
// what the port notes after them, come between the others.
TEST(SharedPort, ThreadsOnChannelsOfOnePortEachGetTheirOwnAnswers) {
    PtyPair pty;
    CommunicationList::Clear();
    constexpr int Answered = 4;
    constexpr int Exchanges = 40;
    constexpr int SilentExchanges = 3;
    constexpr std::uint8_t Silent = kAddress + Answered;
    std::vector<Envelope> channels;
    for (int t = 0; t <= Answered; ++t)
        channels.push_back(CommunicationList::Channel_Open(pty.SlavePath(), static_cast<std::uint8_t>(kAddress + t)));
    const auto echo = Echo({});
    FakeDevice device(pty, FrameFormat::Main, [&echo](PtyPair& p, const Bytes& request, int index) {
        if (request[2] != Silent) echo(p, request, index);
    });

    std::atomic<int> wrong{0}, failed{0}, silentAnswered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t <= Answered; ++t)
        threads.emplace_back([&, t] {
            CommunicationChannel& channel = *channels[static_cast<std::size_t>(t)]->lpcChannel;
            const bool silent = channel.get_Address() == Silent;
            for (int i = 0; i < (silent ? SilentExchanges : Exchanges); ++i) {
                const std::array<std::uint8_t, 2> request{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i)};
                std::array<std::uint8_t, 2> reply{0xEE, 0xEE};
                const bool ok =
                    channel.Port()->send_msg(channel.get_Address(), kCommand, request.data(), 2, reply.data(), 2);
                if (silent) {
                    if (ok) silentAnswered.fetch_add(1);
                } else if (!ok) {
                    failed.fetch_add(1);
                } else if (reply != request) {
                    wrong.fetch_add(1);
                }
            }
        });
    for (auto& t : threads) t.join();
    device.Stop();
    for (const auto& e : channels) CommunicationList::Channel_Close(e);

    EXPECT_EQ(wrong.load(), 0) << "a thread took another thread's answer";
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(silentAnswered.load(), 0) << "the silent address took another address's answer";
    EXPECT_EQ(device.Requests().size(), static_cast<std::size_t>(Answered * Exchanges + 2 * SilentExchanges));
}

} // namespace
