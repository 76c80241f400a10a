// The fault soak: many exchanges against simulated lines that spoil a share of
// their replies in every way a bad line can, and lines that go away. The host
// must never hang, spin, crash or take a wrong answer for the right one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RunQueue.h"
#include "SoakDevice.h"
#include "ctlrsim/Line.h"
#include "ctlrsim/NetServer.h"
#include "portlink/CommunicationList.h"
#include "portlink/FieldCodec.h"
#include "portlink/SerialInterfaceWin32.h"

namespace soak {
namespace {

using namespace std::chrono_literals;
using Telvik::IO::CommunicationInterfaces::CommunicationChannel;
using Telvik::IO::CommunicationInterfaces::CommunicationList;
using Telvik::IO::CommunicationInterfaces::Envelope;
using Telvik::IO::CommunicationInterfaces::WireRecord;
using Clock = std::chrono::steady_clock;

struct SSoakRequest : WireRecord<RequestSize> {};
struct SSoakReply : WireRecord<ReplySize> {};
struct SSoakReplyP9 : WireRecord<P9ReplySize> {};
static_assert(sizeof(SSoakRequest) == RequestSize && sizeof(SSoakReply) == ReplySize &&
              sizeof(SSoakReplyP9) == P9ReplySize);

// Mixed: main and P9 frames interleaved on one port, each thread alternating.
enum class Format : std::int32_t { Main, P9, Mixed };

constexpr std::uint8_t Address = 1;
// Three reply windows of 300 ms, each of which may end with one last read of
// the rest of a frame (5 + 5 ms per byte + the frame's wire time): about 1.6 s
// for this reply size, and one more window where the port lets a late answer
// to a failed exchange pass first. Generous on top, for sanitizer and valgrind
// builds.
// A request of the same command as one whose answers are still owed first
// waits for those, up to the port's owed-answer time.
constexpr auto ExchangeBound = 2500ms + std::chrono::milliseconds(
    Telvik::IO::CommunicationInterfaces::SerialInterfaceWin32Values{}.owedAnswerMs);
// A spinning exchange burns its whole duration; a sleeping one a few ms.
constexpr auto CpuPerExchangeBound = 100ms;

std::chrono::microseconds threadCpu() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return std::chrono::seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           std::chrono::microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::chrono::microseconds processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return std::chrono::seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           std::chrono::microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

enum class Outcome : std::int32_t { Correct, Failed, Stale, Foreign };

struct Result {
    Outcome outcome = Outcome::Failed;
    Clock::duration wall{};
    // The wall time less the run-queue wait: what the port's waits took.
    // Bounds are checked on it, so that load alone cannot break them.
    Clock::duration own{};
    std::chrono::microseconds cpu{};
    std::uint32_t answered = 0; // the sequence number the accepted payload answers
};

// One exchange asking for `sequence`, classified by what came back.
Result ask(CommunicationChannel& channel, std::uint32_t sequence, Format format = Format::Main) {
    SSoakRequest request{};
    channel.Writer(request).put_u32(0, sequence);
    SSoakReply reply{};
    SSoakReplyP9 replyP9{};
    Result r;
    const auto waited0 = runQueueWait();
    const auto cpu0 = threadCpu();
    const auto t0 = Clock::now();
    const bool ok = format == Format::Main ? channel.SendAndReceive_Data(ReadCommand, &reply, &request)
                                           : channel.SendAndReceive_Data_P9(P9ReadCommand, &replyP9, &request);
    r.wall = Clock::now() - t0;
    r.cpu = threadCpu() - cpu0;
    r.own = r.wall - std::min<Clock::duration>(r.wall, runQueueWait() - waited0);
    if (!ok) return r;
    const auto answers = format == Format::Main ? Answers(reply.bytes) : Answers(replyP9.bytes);
    if (!answers) {
        r.outcome = Outcome::Foreign;
    } else {
        r.answered = *answers;
        r.outcome = *answers == sequence ? Outcome::Correct
                    : (*answers >> 24) == (sequence >> 24) && *answers < sequence ? Outcome::Stale
                                                                                    : Outcome::Foreign;
    }
    return r;
}

struct Tally {
    std::uint64_t correct = 0, failed = 0, stale = 0, foreign = 0, overrun = 0, spin = 0;
    Clock::duration slowest{}, busy{};
    std::chrono::microseconds mostCpu{}, cpu{};
    std::vector<std::string> notes; // the first few wrong answers, for the failure message

    void add(const Result& r, std::uint32_t sequence, Clock::duration bound = ExchangeBound) {
        switch (r.outcome) {
        case Outcome::Correct: ++correct; break;
        case Outcome::Failed: ++failed; break;
        case Outcome::Stale: ++stale; break;
        case Outcome::Foreign: ++foreign; break;
        }
        if (r.outcome == Outcome::Stale || r.outcome == Outcome::Foreign) {
            if (notes.size() < 5)
                notes.push_back("line " + std::to_string(sequence >> 24) + ": request " + std::to_string(sequence & 0xFFFFFF) + " accepted the answer to " +
                                (r.outcome == Outcome::Stale ? std::to_string(r.answered & 0xFFFFFF) : "nothing sent"));
        }
        if (r.own > bound) ++overrun;
        if (r.cpu > CpuPerExchangeBound) ++spin;
        slowest = std::max(slowest, r.wall);
        mostCpu = std::max(mostCpu, r.cpu);
        busy += r.wall;
        cpu += r.cpu;
    }
    void add(const Tally& t) {
        correct += t.correct;
        failed += t.failed;
        stale += t.stale;
        foreign += t.foreign;
        overrun += t.overrun;
        spin += t.spin;
        slowest = std::max(slowest, t.slowest);
        mostCpu = std::max(mostCpu, t.mostCpu);
        busy += t.busy;
        cpu += t.cpu;
        for (const auto& n : t.notes)
            if (notes.size() < 5) notes.push_back(n);
    }
    std::uint64_t total() const { return correct + failed + stale + foreign; }
};

// The faults a reply can suffer, as the line records them.
constexpr std::array<std::pair<ctlrsim::Fault, const char*>, 10> FaultNames{{
    {ctlrsim::Fault::Noise, "noise before the start byte"},
    {ctlrsim::Fault::CorruptChecksum, "corrupted checksum"},
    {ctlrsim::Fault::WrongCommand, "wrong command code"},
    {ctlrsim::Fault::WrongDestination, "wrong destination"},
    {ctlrsim::Fault::Truncate, "truncated frame"},
    {ctlrsim::Fault::TooLong, "reply too long for the record"},
    {ctlrsim::Fault::Late, "late reply"},
    {ctlrsim::Fault::Drop, "no reply"},
    {ctlrsim::Fault::StartNoise, "start bytes in the noise"},
    {ctlrsim::Fault::HangUp, "line hung up"},
}};

struct FaultCounts {
    std::array<std::atomic<std::uint64_t>, FaultNames.size()> hits{};
    std::atomic<std::uint64_t> replies{0}, spoiled{0};

    void observe(const ctlrsim::ReplyEvent& e) {
        replies.fetch_add(1);
        if (e.faults & ~static_cast<ctlrsim::FaultSet>(ctlrsim::Fault::Noise)) spoiled.fetch_add(1);
        for (std::size_t i = 0; i < FaultNames.size(); ++i)
            if (ctlrsim::Has(e.faults, FaultNames[i].first)) hits[i].fetch_add(1);
    }
};

// ---- the soak ----

// Ten lines served at once, each driven from its own thread: the line's own
// waits (5 ms per clean exchange, 0.3 to 0.9 s per spoiled one) dominate, so
// lines in parallel keep the run near a minute. The lines are not paced. The
// last two lines speak the P9 format.
constexpr int Lines = 10;
constexpr int P9Lines = 2;
constexpr int ExchangesPerLine = 1000;

ctlrsim::Faults badLine() {
    ctlrsim::Faults f;
    f.noise = ctlrsim::FaultRule::Share(0.10); // costs nothing: the hunt skips it
    // Each of these costs the host one or two 300 ms windows.
    f.corruptChecksum = ctlrsim::FaultRule::Share(0.01);
    f.wrongCommand = ctlrsim::FaultRule::Share(0.01);
    f.wrongDestination = ctlrsim::FaultRule::Share(0.01);
    f.truncate = ctlrsim::FaultRule::Share(0.01);
    f.tooLong = ctlrsim::FaultRule::Share(0.01);
    f.late = ctlrsim::FaultRule::Share(0.01);
    f.drop = ctlrsim::FaultRule::Share(0.01);
    return f;
}

TEST(FaultSoak, TenThousandExchangesOnABadLine) {
    FaultCounts faults;
    std::vector<std::unique_ptr<ctlrsim::Line>> lines;
    std::vector<Envelope> channels;
    for (int l = 0; l < Lines; ++l) {
        ctlrsim::LineOptions o;
        o.seed = 1000 + static_cast<std::uint64_t>(l);
        o.faults = badLine();
        auto line = std::make_unique<ctlrsim::Line>(o);
        line->Emplace<SoakDevice>(Address);
        line->SetObserver([&faults](const ctlrsim::ReplyEvent& e) { faults.observe(e); });
        line->Start();
        channels.push_back(CommunicationList::Channel_Open(line->SlavePath(), Address));
        ASSERT_NE(channels.back()->lpcChannel, nullptr);
        lines.push_back(std::move(line));
    }

    std::vector<Tally> tallies(Lines);
    const auto cpu0 = processCpu();
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int l = 0; l < Lines; ++l)
        threads.emplace_back([&, l] {
            CommunicationChannel& channel = *channels[static_cast<std::size_t>(l)]->lpcChannel;
            const Format format = l >= Lines - P9Lines ? Format::P9 : Format::Main;
            for (std::uint32_t i = 1; i <= ExchangesPerLine; ++i) {
                const std::uint32_t sequence = static_cast<std::uint32_t>(l + 1) << 24 | i;
                tallies[static_cast<std::size_t>(l)].add(ask(channel, sequence, format), sequence);
            }
        });
    for (auto& t : threads) t.join();
    const auto duration = Clock::now() - t0;
    const auto cpu = processCpu() - cpu0;

    for (const auto& e : channels) CommunicationList::Channel_Close(e);
    std::uint64_t wrongRate = 0;
    for (auto& line : lines) {
        line->Stop();
        wrongRate += line->Counters().wrongRate;
    }

    Tally all;
    for (const auto& t : tallies) all.add(t);
    std::printf("soak: %llu exchanges on %d lines (%d of them P9) in %.1f s: %llu correct, %llu failed, %llu stale, "
                "%llu foreign\n",
                static_cast<unsigned long long>(all.total()), Lines, P9Lines, seconds(duration),
                static_cast<unsigned long long>(all.correct), static_cast<unsigned long long>(all.failed),
                static_cast<unsigned long long>(all.stale), static_cast<unsigned long long>(all.foreign));
    std::printf("soak: slowest exchange %.0f ms (bound %lld ms); most CPU in one exchange %.2f ms; host threads' CPU "
                "%.2f%% of their time; whole process %.1f s CPU\n",
                millis(all.slowest), static_cast<long long>(ExchangeBound.count()),
                static_cast<double>(all.mostCpu.count()) / 1000.0,
                100.0 * std::chrono::duration<double>(all.cpu).count() / seconds(all.busy),
                std::chrono::duration<double>(cpu).count());
    std::printf("soak: %llu replies, %llu spoiled beyond noise; faults applied:\n",
                static_cast<unsigned long long>(faults.replies.load()), static_cast<unsigned long long>(faults.spoiled.load()));
    for (std::size_t i = 0; i < FaultNames.size(); ++i)
        std::printf("  %-32s %llu\n", FaultNames[i].second, static_cast<unsigned long long>(faults.hits[i].load()));
    for (const auto& n : all.notes) std::printf("  wrong answer: %s\n", n.c_str());

    EXPECT_EQ(all.total(), static_cast<std::uint64_t>(Lines) * ExchangesPerLine);
    EXPECT_EQ(all.foreign, 0u) << "a payload the device never meant for any request was accepted";
    EXPECT_EQ(all.stale, 0u) << "the answer to an earlier request was accepted for a later one";
    EXPECT_EQ(all.overrun, 0u) << "an exchange outlasted the retry pattern";
    EXPECT_EQ(all.spin, 0u) << "an exchange burnt CPU while waiting";
    EXPECT_EQ(wrongRate, 0u) << "a frame went out at the other format's rate";
    // Every fault kind came up often enough to mean something, and the line
    // still answered most requests.
    for (std::size_t i = 0; i + 2 < FaultNames.size(); ++i)
        EXPECT_GE(faults.hits[i].load(), 20u) << FaultNames[i].second;
    EXPECT_GT(all.correct, all.total() * 9 / 10);
    EXPECT_LT(std::chrono::duration<double>(all.cpu).count(), 0.2 * seconds(all.busy)) << "host threads spin";
}

// ---- the cases that take an answer for another ----

// Each case runs a few lines at once; on each line one thread per device
// address, each with its own channel from the registry, so that the threads
// of a line share one port. Every request carries its thread's number in the
// top byte of its sequence number: an answer to another thread's request
// counts as foreign, an answer to an earlier request of the same thread as
// stale.
struct SoakCase {
    const char* name;
    int lines;
    int devicesPerLine;
    int exchangesPerThread;
    Format format;
    void (*setFaults)(ctlrsim::Faults&);
    double correctShareMin; // of all exchanges
    // After a hang-up: the thread closes its channel and opens it again
    // through the registry; otherwise it keeps it, and the port must recover.
    bool reopenAfterHangUp = true;
};

void lateAcrossAddresses(ctlrsim::Faults& f) {
    // Far later than every window: the exchange has failed, and the next
    // ones (to this device and to the others) run while the answer is due.
    f.late = ctlrsim::FaultRule::Share(0.3);
    f.lateBy = 1300ms;
    f.lateByMax = 4000ms;
}

void hangUpThenBack(ctlrsim::Faults& f) {
    f.hangUp = ctlrsim::FaultRule::Every(20);
    f.reconnectAfter = 200ms;
}

void lateAfterTheResend(ctlrsim::Faults& f) {
    // Later than the second window: the request has been sent again when the
    // answer to the first one comes, and the answer to the second may be late
    // as well.
    f.late = ctlrsim::FaultRule::Share(0.08);
    f.lateBy = 600ms;
    f.lateByMax = 1000ms;
}

void startBytesInTheNoise(ctlrsim::Faults& f) {
    f.startNoise = ctlrsim::FaultRule::Share(0.10);
    f.noise = ctlrsim::FaultRule::Share(0.05);
    f.late = ctlrsim::FaultRule::Share(0.02);
    f.lateBy = 650ms;
}

void hangUpsAmongTheOtherFaults(ctlrsim::Faults& f) {
    f = badLine();
    f.startNoise = ctlrsim::FaultRule::Share(0.02);
    f.late = ctlrsim::FaultRule::Share(0.03);
    f.lateBy = 350ms;
    f.lateByMax = 900ms;
    f.hangUp = ctlrsim::FaultRule::Share(0.01);
    f.reconnectAfter = 150ms;
}

void severalThreadsOnOnePort(ctlrsim::Faults& f) {
    f = badLine();
    f.late = ctlrsim::FaultRule::Share(0.03);
    f.lateBy = 350ms;
    f.lateByMax = 800ms;
}

const SoakCase kSoakCases[] = {
    {"LateAfterTheResend", 3, 1, 250, Format::Main, lateAfterTheResend, 0.80},
    {"LateAfterTheResendP9", 1, 1, 150, Format::P9, lateAfterTheResend, 0.80},
    {"StartBytesInTheNoise", 3, 1, 400, Format::Main, startBytesInTheNoise, 0.80},
    {"HangUpsAmongTheOtherFaults", 3, 1, 300, Format::Main, hangUpsAmongTheOtherFaults, 0.75},
    {"SeveralThreadsOnOnePort", 2, 3, 200, Format::Main, severalThreadsOnOnePort, 0.80},
    {"MixedFormatsOnOnePort", 3, 3, 200, Format::Mixed, severalThreadsOnOnePort, 0.80},
    {"MixedFormatsLateAfterTheResend", 2, 2, 150, Format::Mixed, lateAfterTheResend, 0.75},
    {"LateAcrossAddressesAndThreads", 1, 4, 25, Format::Mixed, lateAcrossAddresses, 0.3},
    {"HangUpThenTheLineBack", 1, 2, 60, Format::Main, hangUpThenBack, 0.8, false},
};

// One round of a case; rounds after the first draw other faults.
void RunSoakCase(const SoakCase& c, int round) {
    ctlrsim::Faults faults;
    c.setFaults(faults);
    const bool hangUps = faults.hangUp.Enabled();
    FaultCounts counts;

    struct LineUnderTest {
        std::unique_ptr<ctlrsim::Line> line;
        std::string path; // the link when the line may hang up, so that it can be opened again
    };
    std::vector<LineUnderTest> lines;
    for (int l = 0; l < c.lines; ++l) {
        ctlrsim::LineOptions o;
        o.seed = 7000 + 100 * static_cast<std::uint64_t>(round) + static_cast<std::uint64_t>(l);
        o.faults = faults;
        if (hangUps)
            o.linkPath = ::testing::TempDir() + "soak-" + c.name + "-" + std::to_string(::getpid()) + "-" +
                         std::to_string(round) + "-" + std::to_string(l);
        auto line = std::make_unique<ctlrsim::Line>(o);
        for (int d = 0; d < c.devicesPerLine; ++d) line->Emplace<SoakDevice>(static_cast<std::uint8_t>(Address + d));
        line->SetObserver([&counts](const ctlrsim::ReplyEvent& e) { counts.observe(e); });
        line->Start();
        const std::string path = hangUps ? o.linkPath : line->SlavePath();
        lines.push_back({std::move(line), path});
    }

    const int threadsCount = c.lines * c.devicesPerLine;
    std::vector<Tally> tallies(static_cast<std::size_t>(threadsCount));
    // The registry is the host's to use from one thread at a time.
    std::mutex registry;
    std::vector<Envelope> channels;
    for (int t = 0; t < threadsCount; ++t)
        channels.push_back(CommunicationList::Channel_Open(lines[static_cast<std::size_t>(t / c.devicesPerLine)].path,
                                                           static_cast<std::uint8_t>(Address + t % c.devicesPerLine)));
    // A thread may wait for the other threads' exchanges on its port.
    const auto bound = ExchangeBound * c.devicesPerLine;
    std::atomic<int> reopened{0};
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < threadsCount; ++t)
        threads.emplace_back([&, t] {
            LineUnderTest& l = lines[static_cast<std::size_t>(t / c.devicesPerLine)];
            const auto address = static_cast<std::uint8_t>(Address + t % c.devicesPerLine);
            Envelope channel = channels[static_cast<std::size_t>(t)];
            std::uint64_t hangUpsSeen = l.line->Counters().hangUps;
            Tally& tally = tallies[static_cast<std::size_t>(t)];
            for (std::uint32_t i = 1; i <= static_cast<std::uint32_t>(c.exchangesPerThread); ++i) {
                const std::uint32_t sequence = static_cast<std::uint32_t>(t + 1) << 24 | i;
                // Mixed: neighbouring threads of a port start in different formats.
                const Format format = c.format != Format::Mixed ? c.format
                                      : (i + static_cast<std::uint32_t>(t)) % 2 == 0 ? Format::Main
                                                                                      : Format::P9;
                const Result r = ask(*channel->lpcChannel, sequence, format);
                tally.add(r, sequence, bound);
                if (hangUps && c.reopenAfterHangUp && r.outcome == Outcome::Failed &&
                    l.line->Counters().hangUps != hangUpsSeen) {
                    // The line went away: wait for it to come back and open it again.
                    const auto until = Clock::now() + 5s;
                    while (!l.line->Connected() && Clock::now() < until) std::this_thread::sleep_for(20ms);
                    const std::lock_guard lock(registry);
                    CommunicationList::Channel_Close(channel);
                    hangUpsSeen = l.line->Counters().hangUps;
                    channel = CommunicationList::Channel_Open(l.path, address);
                    reopened.fetch_add(1);
                }
            }
            channels[static_cast<std::size_t>(t)] = channel;
        });
    for (auto& t : threads) t.join();
    const auto duration = Clock::now() - t0;
    for (const auto& e : channels) CommunicationList::Channel_Close(e);
    std::uint64_t wrongRate = 0;
    for (auto& l : lines) {
        l.line->Stop();
        wrongRate += l.line->Counters().wrongRate;
    }

    Tally all;
    for (const auto& t : tallies) all.add(t);
    std::printf("soak %s, round %d: %llu exchanges, %d threads on %d lines, in %.1f s: %llu correct, %llu failed, "
                "%llu stale, %llu foreign; slowest %.0f ms; %d reopened after a hang-up\n",
                c.name, round, static_cast<unsigned long long>(all.total()), threadsCount, c.lines, seconds(duration),
                static_cast<unsigned long long>(all.correct), static_cast<unsigned long long>(all.failed),
                static_cast<unsigned long long>(all.stale), static_cast<unsigned long long>(all.foreign),
                millis(all.slowest), reopened.load());
    std::printf("soak %s: %llu replies; faults applied:", c.name, static_cast<unsigned long long>(counts.replies.load()));
    for (std::size_t i = 0; i < FaultNames.size(); ++i)
        if (counts.hits[i].load() > 0)
            std::printf(" %s %llu;", FaultNames[i].second, static_cast<unsigned long long>(counts.hits[i].load()));
    std::printf("\n");
    std::printf("soak %s: %llu frames at the wrong rate\n", c.name, static_cast<unsigned long long>(wrongRate));
    for (const auto& n : all.notes) std::printf("  wrong answer: %s\n", n.c_str());

    EXPECT_EQ(all.total(), static_cast<std::uint64_t>(threadsCount) * static_cast<std::uint64_t>(c.exchangesPerThread));
    EXPECT_EQ(all.foreign, 0u) << "a payload the device never meant for this request was accepted";
    EXPECT_EQ(all.stale, 0u) << "the answer to an earlier request was accepted for a later one";
    EXPECT_EQ(all.overrun, 0u) << "an exchange outlasted the retry pattern";
    EXPECT_EQ(all.spin, 0u) << "an exchange burnt CPU while waiting";
    EXPECT_EQ(wrongRate, 0u) << "a frame went out at the other format's rate";
    EXPECT_GE(static_cast<double>(all.correct), c.correctShareMin * static_cast<double>(all.total()));
}

// SOAK_MINUTES (scripts/soak.sh): rounds until that long has passed; one
// round otherwise.
void RunSoakCase(const char* name) {
    const SoakCase* c = nullptr;
    for (const auto& k : kSoakCases)
        if (std::string(k.name) == name) c = &k;
    ASSERT_NE(c, nullptr) << name;
    const char* minutes = std::getenv("SOAK_MINUTES");
    const auto until = Clock::now() + std::chrono::duration<double, std::ratio<60>>(minutes ? std::atof(minutes) : 0.0);
    int round = 0;
    do {
        RunSoakCase(*c, round++);
    } while (Clock::now() < until && !::testing::Test::HasFailure());
}

// One test each, so that ctest knows them by name (label and time-out).
TEST(FaultSoakCases, LateAfterTheResend) { RunSoakCase("LateAfterTheResend"); }
TEST(FaultSoakCases, LateAfterTheResendP9) { RunSoakCase("LateAfterTheResendP9"); }
TEST(FaultSoakCases, StartBytesInTheNoise) { RunSoakCase("StartBytesInTheNoise"); }
TEST(FaultSoakCases, HangUpsAmongTheOtherFaults) { RunSoakCase("HangUpsAmongTheOtherFaults"); }
TEST(FaultSoakCases, SeveralThreadsOnOnePort) { RunSoakCase("SeveralThreadsOnOnePort"); }
TEST(FaultSoakCases, MixedFormatsOnOnePort) { RunSoakCase("MixedFormatsOnOnePort"); }
TEST(FaultSoakCases, MixedFormatsLateAfterTheResend) { RunSoakCase("MixedFormatsLateAfterTheResend"); }
TEST(FaultSoakCases, LateAcrossAddressesAndThreads) { RunSoakCase("LateAcrossAddressesAndThreads"); }
TEST(FaultSoakCases, HangUpThenTheLineBack) { RunSoakCase("HangUpThenTheLineBack"); }

// ---- lines that go away ----

// A line whose far end hangs up instead of answering: the exchange in flight
// and those after it fail promptly without spinning; once the line is back,
// closing the channel and opening it again through the registry works.
TEST(FaultSoak, UnpluggedLineFailsPromptlyAndComesBack) {
    ctlrsim::LineOptions o;
    o.linkPath = ::testing::TempDir() + "soak-line-" + std::to_string(::getpid());
    ctlrsim::Line line(o);
    line.Emplace<SoakDevice>(Address);
    line.Start();
    Envelope envelope = CommunicationList::Channel_Open(o.linkPath, Address);
    ASSERT_NE(envelope->lpcChannel, nullptr);
    std::uint32_t sequence = 0;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(ask(*envelope->lpcChannel, ++sequence).outcome, Outcome::Correct);

    // The request arrives, and the line goes away instead of answering.
    ctlrsim::Faults f;
    f.hangUp = ctlrsim::FaultRule::Always();
    line.SetFaults(f);
    const auto cpu0 = processCpu();
    const auto t0 = Clock::now();
    const Result inFlight = ask(*envelope->lpcChannel, ++sequence);
    EXPECT_EQ(inFlight.outcome, Outcome::Failed);
    EXPECT_LT(inFlight.own, ExchangeBound);
    EXPECT_LT(inFlight.cpu, CpuPerExchangeBound);
    EXPECT_FALSE(line.Connected());

    // Unplugged: every exchange fails within its own time-outs, trying to
    // open the line again meanwhile without spinning.
    Clock::duration slowest{};
    for (int i = 0; i < 5; ++i) {
        const Result r = ask(*envelope->lpcChannel, ++sequence);
        EXPECT_EQ(r.outcome, Outcome::Failed);
        slowest = std::max(slowest, r.own);
    }
    const auto unpluggedFor = Clock::now() - t0;
    const auto cpu = processCpu() - cpu0;
    std::printf("unplugged: exchange in flight failed after %.0f ms (%.2f ms CPU); 5 more failed, slowest %.1f ms; "
                "process CPU %.1f ms over %.0f ms\n",
                millis(inFlight.wall), static_cast<double>(inFlight.cpu.count()) / 1000.0, millis(slowest),
                static_cast<double>(cpu.count()) / 1000.0, millis(unpluggedFor));
    EXPECT_LT(slowest, ExchangeBound);
    EXPECT_LT(std::chrono::duration<double>(cpu).count(), 0.2 * seconds(unpluggedFor) + 0.05) << "spinning";

    // The line comes back on a new pseudo-terminal behind the same name: the
    // channel kept open works again, the port having opened the line anew.
    line.SetFaults({});
    line.Reconnect();
    ASSERT_TRUE(line.Connected());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ask(*envelope->lpcChannel, ++sequence).outcome, Outcome::Correct);
    CommunicationList::Channel_Close(envelope);
    line.Stop();
}

// The far end closes in the middle of a reply frame: the port sees the rest
// of the frame never come and the line hang up.
TEST(FaultSoak, LineClosedMidFrame) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    char name[128] = {};
    ASSERT_EQ(ptsname_r(master, name, sizeof name), 0);
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);

    Envelope envelope = CommunicationList::Channel_Open(name, Address);
    ASSERT_NE(envelope->lpcChannel, nullptr);
    std::thread device([master] {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 2000) == 1) {
            std::uint8_t request[64];
            [[maybe_unused]] const ssize_t n = ::read(master, request, sizeof request);
            // 15 bytes of a 38-byte reply, then the adapter is pulled.
            const std::uint8_t part[15] = {0x02, 38, 0x00, Address, ReadCommand, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            [[maybe_unused]] const ssize_t w = ::write(master, part, sizeof part);
        }
        ::close(master);
    });
    const auto cpu0 = processCpu();
    const Result cut = ask(*envelope->lpcChannel, 1);
    device.join();
    const Result after = ask(*envelope->lpcChannel, 2);
    const auto cpu = processCpu() - cpu0;
    std::printf("closed mid-frame: exchange failed after %.0f ms (%.2f ms CPU), the next after %.1f ms; process CPU "
                "%.1f ms\n",
                millis(cut.wall), static_cast<double>(cut.cpu.count()) / 1000.0, millis(after.wall),
                static_cast<double>(cpu.count()) / 1000.0);
    EXPECT_EQ(cut.outcome, Outcome::Failed);
    EXPECT_LT(cut.own, ExchangeBound);
    EXPECT_LT(cut.cpu, CpuPerExchangeBound);
    EXPECT_EQ(after.outcome, Outcome::Failed);
    EXPECT_LT(after.own, ExchangeBound);
    EXPECT_LT(cpu, CpuPerExchangeBound * 2);
    CommunicationList::Channel_Close(envelope);
}

// ---- lines behind a serial device server ----

// The bad line behind the simulator's server, raw TCP and RFC 2217, with the
// connection dropped every few hundred milliseconds, mostly in the middle of
// an exchange: the exchange in flight fails within its bound, the next one
// connects again, and no answer is ever taken for another, although answers
// to requests of the lost connection reach the new one.
TEST(FaultSoak, TcpLineDroppedMidExchange) {
    constexpr auto RunFor = 15s;
    for (const bool rfc2217 : {false, true}) {
        SCOPED_TRACE(rfc2217 ? "rfc2217" : "raw TCP");
        ctlrsim::LineOptions o;
        o.seed = rfc2217 ? 77 : 78;
        o.faults = badLine();
        o.faults.late = ctlrsim::FaultRule::Share(0.03);
        o.faults.lateBy = 350ms;
        o.faults.lateByMax = 900ms;
        ctlrsim::Line line(o);
        line.Emplace<SoakDevice>(Address);
        line.Start();
        ctlrsim::NetServerOptions so;
        so.rfc2217 = rfc2217;
        ctlrsim::NetServer server(line, so);
        server.Start();
        Envelope envelope = CommunicationList::Channel_Open(server.Url(), Address);
        ASSERT_NE(envelope->lpcChannel, nullptr);

        // Exchanges follow each other without a pause: a drop lands in one.
        std::atomic<bool> done{false};
        std::thread dropper([&] {
            for (std::uint64_t n = 0; !done.load(); ++n) {
                const auto until = Clock::now() + std::chrono::milliseconds(1500 + (n * 331) % 1500);
                while (!done.load() && Clock::now() < until) std::this_thread::sleep_for(10ms);
                if (!done.load()) server.DropConnection();
            }
        });
        Tally tally;
        const auto end = Clock::now() + RunFor;
        for (std::uint32_t i = 1; Clock::now() < end; ++i) tally.add(ask(*envelope->lpcChannel, 1u << 24 | i), 1u << 24 | i);
        done = true;
        dropper.join();
        const auto connections = server.Connections();
        CommunicationList::Channel_Close(envelope);
        server.Stop();
        line.Stop();

        std::printf("%s line dropped %llu times: %llu exchanges, %llu correct, %llu failed, %llu stale, %llu foreign; "
                    "slowest %.0f ms, most CPU in one %.2f ms\n",
                    rfc2217 ? "RFC 2217" : "raw TCP", static_cast<unsigned long long>(connections - 1),
                    static_cast<unsigned long long>(tally.total()), static_cast<unsigned long long>(tally.correct),
                    static_cast<unsigned long long>(tally.failed), static_cast<unsigned long long>(tally.stale),
                    static_cast<unsigned long long>(tally.foreign), millis(tally.slowest),
                    static_cast<double>(tally.mostCpu.count()) / 1000.0);
        for (const auto& n : tally.notes) std::printf("  wrong answer: %s\n", n.c_str());
        EXPECT_GT(connections, 4u) << "the connection was dropped often";
        EXPECT_EQ(tally.foreign, 0u);
        EXPECT_EQ(tally.stale, 0u) << "an answer sent on a lost connection was taken on the new one";
        EXPECT_EQ(tally.overrun, 0u) << "an exchange outlasted its time-outs";
        EXPECT_EQ(tally.spin, 0u);
        EXPECT_GT(tally.correct, tally.total() * 7 / 10);
    }
}

} // namespace
} // namespace soak
