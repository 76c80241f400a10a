// The simulator seen from the master's side of a pseudo-terminal: frames are
// built and checked by hand here, not with the simulator's own code.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <memory>
#include <mutex>
#include <thread>

#include "HostSide.h"
#include "ctlrsim/ctlrsim.h"

using namespace ctlrsim;
using namespace simtest;
using namespace std::chrono_literals;

namespace {

// Plays the master on the pseudo-terminal and compares the simulator's replies with bytes worked
// out by hand. The fixture owns the line and starts it with the first use of the host port, so a
// test can add its devices before that and then send requests. The tests go from addressing, clock
// and process to faults, pacing and hang-ups. What arrives on the wire is checked together with
// the counters and reply events inside the simulator, because silence alone does not tell a
// dropped reply from an ignored request.
constexpr auto Silence = 150ms; // no reply within this: the device kept quiet

// Reads four bytes, least significant first: 0x20 0x03 0 0 gives 800. The caller must make sure
// that at + 4 bytes are there.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return v;
}
// Builds the little-endian form and reverses it for big-endian: 0x01020304 gives 04 03 02 01 or 01
// 02 03 04.
Bytes bytesOf(std::uint32_t v, ByteOrder order) {
    Bytes le{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
             static_cast<std::uint8_t>(v >> 24)};
    return order == ByteOrder::Little ? le : Bytes(le.rbegin(), le.rend());
}
// The first argument is a copy, so calls can be nested without changing the caller's bytes.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Starts from the model's own setup and changes only what a test cares about. A serial of 0 means
// "keep the model's number", so 0 itself cannot be asked for.
DeviceSetup setupOf(const char* model, std::uint8_t address, ByteOrder order = ByteOrder::Little,
                    std::uint32_t serial = 0) {
    DeviceSetup s = ModelSetup(model);
    s.address = address;
    s.order = order;
    if (serial) s.serialNumber = serial;
    return s;
}

// Base of the line tests. The host port is declared after the line, so it is closed before the
// line is destroyed.
class SimLine : public ::testing::Test {
protected:
    explicit SimLine(LineOptions options = {}) : line_(std::move(options)) {}

    // The line owns the device; tests keep the reference to read its counters and address.
    CommonDevice& Add(DeviceSetup s) { return line_.Emplace<CommonDevice>(std::move(s)); }
    // Starts the line and opens the port on the first call, then returns the same port. Code that
    // uses host_ directly must have called this, or a helper that does, beforehand.
    HostPort& Host() {
        if (!host_) {
            line_.Start();
            host_ = std::make_unique<HostPort>(line_.SlavePath());
        }
        return *host_;
    }
    // The payload of the main reply to a request, checked for the frame's
    // addresses and command.
    Bytes Ask(std::uint8_t address, std::uint8_t command, const Bytes& payload = {}, std::uint8_t replyFrom = 0) {
        // A missing reply is recorded as a failure and gives an empty payload, so the test goes
        // on; callers check the size before they index into it.
        auto f = Host().Main(MainRequest(address, command, payload));
        if (!f) {
            ADD_FAILURE() << "no reply to command " << int(command) << " at " << int(address);
            return {};
        }
        EXPECT_TRUE(MainIntact(*f));
        EXPECT_EQ((*f)[2], 0x00) << "reply goes to the master";
        // Zero for replyFrom means the address asked. A broadcast needs the real one: a request to
        // 0xFF is answered from 9, for example.
        EXPECT_EQ((*f)[3], replyFrom ? replyFrom : address) << "reply comes from the device";
        EXPECT_EQ((*f)[4], command);
        return MainPayload(*f);
    }
    // Any complete main frame breaks the silence, even one that only carries an error code. A true
    // result takes the whole Silence time.
    bool Silent(const Bytes& request) { return !Host().Main(request, Silence).has_value(); }

    Line line_;
    std::unique_ptr<HostPort> host_;
};

// ---- identification in both byte orders ----

class ByteOrders : public SimLine, public ::testing::WithParamInterface<ByteOrder> {};

TEST_P(ByteOrders, IdentificationFieldsTravelInTheDeviceOrder) {
    const ByteOrder order = GetParam();
    const bool big = order == ByteOrder::Big;
    // Four different bytes, so a wrong order cannot pass by chance.
    auto& dev = Add(setupOf("k40", 7, order, 0x01020304));

    const Bytes v = Ask(7, 0x00);
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(v[0], big ? 1 : 0) << "byte 0 tells the byte order";
    EXPECT_EQ(v[1], 2) << "major";
    EXPECT_EQ(Bytes(v.begin() + 2, v.begin() + 4), big ? Bytes({0, 14}) : Bytes({14, 0})) << "minor";
    // 500 is 0x01F4, hence 01 F4 or F4 01.
    EXPECT_EQ(Bytes(v.begin() + 4, v.begin() + 6), big ? Bytes({0x01, 0xF4}) : Bytes({0xF4, 0x01})) << "family 500";
    // The name is text in a fixed field of eight bytes padded with zeros, the same in both byte
    // orders.
    EXPECT_EQ(Bytes(v.begin() + 9, v.begin() + 17), Bytes({'K', '4', '0', 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(v.begin() + 17, v.end()), Bytes(7, 0));

    const Bytes s = Ask(7, 0x04);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 4), bytesOf(0x01020304, order));

    const Bytes c = Ask(7, 0x02);
    ASSERT_EQ(c.size(), 18u);
    EXPECT_EQ(c[9], 100) << "programs";
    EXPECT_EQ(c[11], 15) << "steps";
    EXPECT_EQ(Bytes(c.begin() + 14, c.end()), bytesOf(115200, order));

    dev.SetDeviceTime(0x0A0B0C0D);
    const Bytes t = Ask(7, 0x60);
    ASSERT_EQ(t.size(), 4u);
    // 0x0A is the most significant byte, so it comes first from a big-endian device and last from
    // a little-endian one.
    EXPECT_EQ(t[big ? 0 : 3], 0x0A);
    EXPECT_EQ(dev.Received(0x00), 1u);
    // The four requests above: version, serial number, capabilities and clock.
    EXPECT_EQ(dev.ReceivedTotal(), 4u);
}

INSTANTIATE_TEST_SUITE_P(, ByteOrders, ::testing::Values(ByteOrder::Little, ByteOrder::Big),
                         [](const auto& i) { return i.param == ByteOrder::Big ? "Big" : "Little"; });

TEST_F(SimLine, P9DeviceAnswersP9FramesOnly) {
    auto& p9 = Add(setupOf("p9", 5));
    // Called only to start the line and open the port, since the next line uses host_ directly.
    Host();
    auto f = host_->P9(P9Request(5, 0x00, {}, 3));
    ASSERT_TRUE(f);
    EXPECT_TRUE(P9Intact(*f));
    // The 9 in the header is the size of this whole frame. The checksum is copied from the reply
    // itself because P9Intact has already checked it.
    EXPECT_EQ(*f, (Bytes{0x49, 0x03, 0xF5, 0x01, 51, 0, 2, 3, f->back()}))
        << "header 0x40|9, to master 3, from 0xF0|5, command + 1, family, variant, minor, major";
    EXPECT_TRUE(Silent(MainRequest(5, 0x00)));
    EXPECT_EQ(p9.Received(0x00, FrameKind::P9), 1u);
    EXPECT_EQ(p9.Received(0x00, FrameKind::Main), 0u);
}

// ---- addresses and hunting ----

TEST_F(SimLine, OnlyTheAddressedDeviceAnswersAndGarbageIsSkipped) {
    auto& a = Add(setupOf("base", 1));
    auto& b = Add(setupOf("base", 2));
    EXPECT_TRUE(Silent(MainRequest(3, 0x00)));
    EXPECT_EQ(a.ReceivedTotal() + b.ReceivedTotal(), 0u);

    Bytes broken = MainRequest(1, 0x00);
    // One flipped bit in the last byte spoils the checksum and leaves the rest of the frame as it
    // was.
    broken.back() ^= 0x40;
    EXPECT_TRUE(Silent(broken)) << "a broken checksum gets no answer";

    // Junk, a false start with a long length, then the real request.
    Host().Write(cat(Bytes{0x55, 0x02, 0x02, 0xF0, 0x13}, MainRequest(2, 0x00)));
    // The false start promises more bytes than ever come, so the simulator must give it up and
    // find the real request among bytes it had already taken for that frame. The longer wait
    // leaves time for this.
    auto f = host_->ReadMainFrame(1000ms);
    ASSERT_TRUE(f);
    EXPECT_EQ((*f)[3], 2);
    EXPECT_EQ(b.Received(0x00), 1u);

    // A request in two pieces with a pause shorter than the frame gap.
    const Bytes r = MainRequest(1, 0x04);
    // Cut after three bytes, so the device has to keep a part of the header until the rest
    // arrives.
    host_->Write(Bytes(r.begin(), r.begin() + 3));
    std::this_thread::sleep_for(2ms);
    host_->Write(Bytes(r.begin() + 3, r.end()));
    ASSERT_TRUE(host_->ReadMainFrame(1000ms));

    // An unknown command is answered with a one-byte error and not with silence, so the master
    // need not wait for a time-out.
    EXPECT_EQ(Ask(1, 0x9C), Bytes{0xFC}) << "a command the model lacks: not implemented";
    EXPECT_GT(line_.Counters().bytesDiscarded, 0u);
}

TEST_F(SimLine, AddressSetOnBroadcastSelectsBySerialInTheDeviceOrder) {
    auto& little = Add(setupOf("base", 1, ByteOrder::Little, 0x11223344));
    auto& big = Add(setupOf("base", 2, ByteOrder::Big, 0x55667788));
    // Payload of the address command: the new address, the serial number in the given order and
    // four zero bytes, nine in all.
    auto setRequest = [](std::uint8_t address, std::uint32_t serial, ByteOrder order) {
        return cat(cat(Bytes{address}, bytesOf(serial, order)), Bytes(4, 0));
    };

    // The reply already comes from the new address, 9, although the request went to 0xFF.
    EXPECT_EQ(Ask(0xFF, 0x07, setRequest(9, 0x11223344, ByteOrder::Little), 9), Bytes{0x00});
    EXPECT_EQ(little.Address(), 9);
    EXPECT_EQ(big.Address(), 2);
    EXPECT_TRUE(Silent(MainRequest(1, 0x00)));
    EXPECT_EQ(Ask(9, 0x00).size(), 24u);

    // The master's first try is least significant byte first: the big-endian
    // device does not recognise itself; the second try reaches it.
    EXPECT_TRUE(Silent(MainRequest(0xFF, 0x07, setRequest(10, 0x55667788, ByteOrder::Little))));
    // Read in the other order the serial is 0x88776655, which matches no device, so nothing
    // changes.
    EXPECT_EQ(big.Address(), 2);
    EXPECT_EQ(Ask(0xFF, 0x07, setRequest(10, 0x55667788, ByteOrder::Big), 10), Bytes{0x00});
    EXPECT_EQ(big.Address(), 10);

    // No device has this serial. None may answer, not even with an error, as every device on the
    // line hears a broadcast.
    EXPECT_TRUE(Silent(MainRequest(0xFF, 0x07, setRequest(11, 0x99999999, ByteOrder::Little))));
    // Sent to address 9 itself and not broadcast, so the refusal can be answered. The next check
    // shows that the old address stays in force.
    EXPECT_EQ(Ask(9, 0x07, setRequest(241, 0x11223344, ByteOrder::Little)), Bytes{0xFD}) << "above 240";
    EXPECT_EQ(little.Address(), 9);

    // Command 0x06 looks a device up by its serial and returns its address as the payload.
    EXPECT_EQ(Ask(0xFF, 0x06, cat(bytesOf(0x11223344, ByteOrder::Little), Bytes(4, 0)), 9), Bytes{9});
    EXPECT_TRUE(Silent(MainRequest(0xFF, 0x06, cat(bytesOf(0x12345678, ByteOrder::Little), Bytes(4, 0)))));
    EXPECT_TRUE(Silent(MainRequest(0xFF, 0x00))) << "only address commands answer a broadcast";
}

// ---- clock ----

TEST_F(SimLine, ClockKeepsTimeFromTheMomentItWasSet) {
    Add(setupOf("base", 1));
    // 2024-03-15 10:20:30: 8840 days and 37230 seconds after 2000-01-01.
    constexpr std::uint32_t set = 8840u * 86400u + 37230u;
    // The fields are seconds, minutes, hours, day, month and year after 2000, so this is 10:20:30
    // on 15 March 2024.
    EXPECT_EQ(Ask(1, 0x61, {30, 20, 10, 15, 3, 24}), Bytes{0x00});
    const std::uint32_t first = le32(Ask(1, 0x60), 0);
    // The device clock keeps running between the two requests, so up to 2 s more is accepted.
    EXPECT_GE(first, set);
    EXPECT_LE(first, set + 2);

    // Moves the simulated clock by an hour without waiting; real time still adds to it, hence the
    // ranges.
    line_.Clock().Advance(3600s);
    const std::uint32_t later = le32(Ask(1, 0x60), 0);
    EXPECT_GE(later, first + 3600);
    EXPECT_LE(later, first + 3602);

    EXPECT_EQ(Ask(1, 0x61, {0, 0, 0, 30, 2, 24}), Bytes{0xFB}) << "30 February";
    EXPECT_EQ(Ask(1, 0x61, {0, 60, 0, 1, 1, 24}), Bytes{0xFB}) << "minute 60";
    EXPECT_EQ(Ask(1, 0x61, {0, 0, 0, 29, 2, 28}), Bytes{0x00}) << "2028 is a leap year";
}

// ---- process ----

TEST_F(SimLine, ProcessRunsStagesAndMovesValuesTowardsTargets) {
    DeviceSetup s = setupOf("base", 1);
    s.process.stages = 3;
    s.process.stageSeconds = 60;
    // The first band is active with one decimal place and goes from 200 to 800, which reads as
    // 20.0 to 80.0. The second is inactive and has to show as such in the values.
    s.process.bands = {BandSetup{true, 1, 200, 800, 10.0}, BandSetup{false, 2, 0, 0, 1.0}};
    Add(s);
    // Builds the 14-byte process command: byte 0 is the action (1 start, 2 stop, 3 go to a stage),
    // byte 2 the program and byte 3 the stage, the last two counted from 0.
    auto command = [](std::uint8_t cmd, std::uint8_t number, std::uint8_t stage = 0) {
        Bytes r(14, 0);
        r[0] = cmd;
        r[2] = number;
        r[3] = stage;
        return r;
    };
    auto state = [&] { return Ask(1, 0x10); };

    EXPECT_EQ(Ask(1, 0x11, command(2, 0)), Bytes{0x82}) << "stop with nothing running";
    // Ten programs are numbered 0 to 9, so 10 is the first number refused.
    EXPECT_EQ(Ask(1, 0x11, command(1, 10)), Bytes{0x84}) << "program 10 of 10 does not exist";
    EXPECT_EQ(Ask(1, 0x11, command(1, 3)), Bytes{0x00});
    EXPECT_EQ(Ask(1, 0x11, command(1, 4)), Bytes{0x81}) << "another process is running";

    line_.Clock().Advance(65s);
    Bytes st = state();
    ASSERT_EQ(st.size(), 14u);
    EXPECT_EQ(st[0], 1) << "command";
    EXPECT_EQ(st[2], 3) << "process number";
    EXPECT_EQ(st[3], 1) << "second stage after 65 s of 60 s stages";
    // Bytes 6 to 9 hold the time since the start and bytes 10 to 13 the time in the current stage:
    // 65 s in all is 60 s of the first stage plus 5 s of the second.
    EXPECT_GE(le32(st, 6), 65u);
    EXPECT_LE(le32(st, 6), 67u);
    EXPECT_GE(le32(st, 10), 5u);
    EXPECT_LE(le32(st, 10), 7u);

    Bytes pv = Ask(1, 0x12);
    ASSERT_EQ(pv.size(), 200u);
    EXPECT_EQ(pv[5], 1) << "running";
    EXPECT_EQ(pv[6], 3);
    EXPECT_EQ(pv[7], 2) << "bands";
    // 0x20 0x03 is 0x0320, or 800, least significant byte first.
    EXPECT_EQ((Bytes{pv[8], pv[9], pv[10], pv[11], pv[12], pv[13]}), (Bytes{1, 1, 0x20, 0x03, 0x20, 0x03}))
        << "active, 1 place, measured reached its target 80.0, target 80.0";
    // Each band starts six bytes after the one before, so the second begins at 8 + 6 = 14.
    EXPECT_EQ(pv[14], 0) << "second band inactive";

    // Stages count from 0, so 2 is the third.
    EXPECT_EQ(Ask(1, 0x11, command(3, 3, 2)), Bytes{0x00}) << "go to the third stage";
    EXPECT_EQ(Ask(1, 0x11, command(2, 3)), Bytes{0x00});
    st = state();
    EXPECT_EQ(st[0], 2);
    const std::uint32_t stopped = le32(st, 6);
    line_.Clock().Advance(30s);
    EXPECT_EQ(le32(state(), 6), stopped) << "times stand still after a stop";
    // Together with the 30 s above, a minute has passed since the stop. The process times stood
    // still, but the measured value went on moving back to 200.
    line_.Clock().Advance(30s);
    pv = Ask(1, 0x12);
    EXPECT_EQ(pv[5], 0);
    EXPECT_EQ(pv[10] | pv[11] << 8, 200) << "back at its idle value";

    // A program runs to its end: stage 0xFF, total time of all stages.
    EXPECT_EQ(Ask(1, 0x11, command(1, 0)), Bytes{0x00});
    // Far beyond the program's 3 × 60 s, so the total below must stop at 180 and not follow the
    // clock to 600.
    line_.Clock().Advance(600s);
    st = state();
    EXPECT_EQ(st[3], 0xFF);
    EXPECT_EQ(le32(st, 6), 180u);
}

// ---- faults ----

struct FaultCase {
    const char* name;
    // Plain function pointers are enough because the lambdas in the table capture nothing.
    void (*set)(Faults&);
    // Checks what arrived for a version request to device 1 (junk before the
    // frame in `skipped`, the frame itself if any).
    void (*check)(const std::optional<Bytes>& frame, const Bytes& skipped);
    // The fault the line itself must report for the reply, checked apart from what the host
    // received.
    FaultSet expected;
};

const FaultCase faultCases[] = {
    {"Drop", [](Faults& f) { f.drop = FaultRule::Always(); },
     [](const std::optional<Bytes>& f, const Bytes&) { EXPECT_FALSE(f); }, static_cast<FaultSet>(Fault::Drop)},
    {"CorruptChecksum", [](Faults& f) { f.corruptChecksum = FaultRule::Always(); },
     [](const std::optional<Bytes>& f, const Bytes&) {
         ASSERT_TRUE(f);
         // The 24-byte payload and 6 bytes of frame: the size is right and only the checksum is
         // wrong.
         EXPECT_EQ(f->size(), 30u);
         EXPECT_FALSE(MainIntact(*f));
     },
     static_cast<FaultSet>(Fault::CorruptChecksum)},
    {"Noise", [](Faults& f) { f.noise = FaultRule::Always(); },
     [](const std::optional<Bytes>& f, const Bytes& skipped) {
         ASSERT_TRUE(f);
         EXPECT_TRUE(MainIntact(*f));
         EXPECT_GE(skipped.size(), 1u);
         EXPECT_LE(skipped.size(), 8u);
     },
     static_cast<FaultSet>(Fault::Noise)},
    {"WrongCommand", [](Faults& f) { f.wrongCommand = FaultRule::Always(); },
     [](const std::optional<Bytes>& f, const Bytes&) {
         ASSERT_TRUE(f);
         EXPECT_TRUE(MainIntact(*f));
         // The checksum fits the changed command, so a master can only notice this fault by
         // comparing the command.
         EXPECT_NE((*f)[4], 0x00);
     },
     static_cast<FaultSet>(Fault::WrongCommand)},
    {"WrongDestination", [](Faults& f) { f.wrongDestination = FaultRule::Always(); },
     [](const std::optional<Bytes>& f, const Bytes&) {
         ASSERT_TRUE(f);
         EXPECT_TRUE(MainIntact(*f));
         EXPECT_NE((*f)[2], 0x00);
         // Neither the master's address nor the broadcast address, so the frame is clearly meant
         // for someone else.
         EXPECT_NE((*f)[2], 0xFF);
     },
     static_cast<FaultSet>(Fault::WrongDestination)},
    {"Truncate", [](Faults& f) { f.truncate = FaultRule::Always(); },
     [](const std::optional<Bytes>& f, const Bytes&) { EXPECT_FALSE(f) << "never complete"; },
     static_cast<FaultSet>(Fault::Truncate)},
    {"TooLong", [](Faults& f) { f.tooLong = FaultRule::Always(); },
     [](const std::optional<Bytes>& f, const Bytes&) {
         ASSERT_TRUE(f);
         EXPECT_TRUE(MainIntact(*f));
         // 16 extra bytes with a matching checksum: only a check of the expected length finds
         // them.
         EXPECT_EQ(MainPayload(*f).size(), 24u + 16u);
     },
     static_cast<FaultSet>(Fault::TooLong)},
};

class Faulty : public SimLine, public ::testing::WithParamInterface<FaultCase> {};

// Sets one fault, sends one version request and checks both sides: the bytes that reached the host
// and the event that the line recorded.
TEST_P(Faulty, ReplyIsSpoiledAsAsked) {
    Add(setupOf("base", 1));
    std::mutex m;
    std::vector<ReplyEvent> events;
    line_.SetObserver([&](const ReplyEvent& e) {
        // The observer can run on the line's own thread while the test reads the events, so both
        // sides take the mutex.
        std::lock_guard lock(m);
        events.push_back(e);
    });
    Faults f;
    GetParam().set(f);
    line_.SetFaults(f);
    Host().Write(MainRequest(1, 0x00));
    Bytes skipped;
    const auto frame = host_->ReadMainFrame(Silence, &skipped);
    GetParam().check(frame, skipped);

    std::lock_guard lock(m);
    // One event even for a dropped reply, which the host never sees.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].faults, GetParam().expected);
    // Events carry the payload from before the fault, so the size stays 24 even where the frame
    // was made longer or cut off.
    EXPECT_EQ(events[0].payload.size(), 24u) << "what the device meant to send";
    EXPECT_EQ(events[0].command, 0x00);
}

INSTANTIATE_TEST_SUITE_P(, Faulty, ::testing::ValuesIn(faultCases), [](const auto& i) { return i.param.name; });

// A false start before the frame, and writes refused by command code, as the
// line records them (what it put on the line).
TEST_F(SimLine, StartBytesInTheNoiseAndRefusedWrites) {
    Device& dev = Add(setupOf("base", 1));
    std::mutex m;
    std::vector<ReplyEvent> events;
    line_.SetObserver([&](const ReplyEvent& e) {
        std::lock_guard lock(m);
        events.push_back(e);
    });
    Faults f;
    f.startNoise = FaultRule::Always();
    line_.SetFaults(f);
    Host().Write(MainRequest(1, 0x00));
    // Read as plain bytes, because a frame reader could take the false start for the real one.
    const Bytes answered = host_->ReadFor(Silence); // the false start and the frame, read off the line
    EXPECT_GT(answered.size(), 30u);

    // Every other clock write refused with "locked", the others carried out.
    f = Faults{};
    // Command, rule and error code: of the four writes below, the second and fourth are answered
    // with 0xFA.
    f.refusals.push_back({0x61, FaultRule::Every(2), 0xFA});
    line_.SetFaults(f);
    const Bytes clock{0, 0, 12, 1, 6, 26};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Host().Main(MainRequest(1, 0x61, clock), Silence));

    std::lock_guard lock(m);
    // One version reply and four clock replies; a refusal is a reply too.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].faults, static_cast<FaultSet>(Fault::StartNoise));
    const Bytes& wire = events[0].wire;
    ASSERT_GT(wire.size(), 30u);
    EXPECT_TRUE(wire[0] == 0x02 || (wire[0] & 0xF0) == 0x40) << "a start byte of either format first";
    // The last 30 bytes are the whole version reply, 24 bytes of payload and 6 of frame.
    EXPECT_TRUE(MainIntact(Bytes(wire.end() - 30, wire.end()))) << "the real frame after the false start";
    for (std::size_t i = 1; i < events.size(); ++i) {
        // Event 0 is the version reply, so the clock writes are events 1 to 4 and the refused ones
        // are 2 and 4.
        const bool refused = i % 2 == 0;
        EXPECT_EQ(events[i].faults, refused ? static_cast<FaultSet>(Fault::Refused) : 0u) << i;
        if (refused) {
            EXPECT_EQ(events[i].payload, Bytes{0xFA}) << i;
        }
    }
    EXPECT_EQ(dev.Received(0x61), 2u) << "a refused write never reaches the device";
}

TEST_F(SimLine, FaultsEveryNthAndByShareAreRepeatable) {
    Add(setupOf("base", 1));
    Faults f;
    f.drop = FaultRule::Every(3);
    line_.SetFaults(f);
    std::string pattern;
    for (int i = 0; i < 6; ++i) pattern += Host().Main(MainRequest(1, 0x00), Silence) ? 'a' : '-';
    // Counting starts at 1, so the third and the sixth reply are dropped.
    EXPECT_EQ(pattern, "aa-aa-");
    EXPECT_EQ(line_.Counters().dropped, 2u);

    // The same seed gives the same drops on a second line.
    auto run = [](std::uint64_t seed) {
        LineOptions o;
        o.seed = seed;
        o.faults.drop = FaultRule::Share(0.5);
        Line line(o);
        line.Add(MakeDevice("base", 1));
        line.Start();
        HostPort host(line.SlavePath());
        std::string p;
        // A shorter wait than Silence, since each dropped reply costs the whole of it.
        for (int i = 0; i < 12; ++i) p += host.Main(MainRequest(1, 0x00), 60ms) ? 'a' : '-';
        return p;
    };
    const std::string first = run(42);
    EXPECT_EQ(run(42), first);
    // With both signs present, the equal patterns cannot come from a fault that always or never
    // strikes.
    EXPECT_NE(first.find('a'), std::string::npos);
    EXPECT_NE(first.find('-'), std::string::npos);
}

TEST_F(SimLine, PacedLineTakesTheWireTimeOfBothFrames) {
    Add(setupOf("base", 1));
    Faults f;
    f.pace = true;
    line_.SetFaults(f);
    Host();
    // Request 6 bytes, reply 206 bytes: 212 * 11 / 19200 s = 121 ms on the wire.
    const auto wire = Line::WireTime(212, 19200);
    const auto start = std::chrono::steady_clock::now();
    host_->Write(MainRequest(1, 0x12));
    std::this_thread::sleep_for(30ms);
    // In 30 ms at most about 52 bytes fit on the wire at 19200 baud and 11 bits a byte, far from
    // the full 206.
    EXPECT_LT(host_->Available(), 206u) << "bytes leave one by one";
    auto frame = host_->ReadMainFrame(2000ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 206u);
    // A tenth is allowed for timing on the short side, and a whole second on the long side for a
    // busy machine.
    EXPECT_GE(took, wire * 9 / 10);
    EXPECT_LT(took, wire + 1s);

    f.pace = false;
    f.late = FaultRule::Always();
    f.lateBy = 200ms;
    line_.SetFaults(f);
    const auto lateStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(host_->Main(MainRequest(1, 0x00), 100ms)) << "not there yet";
    // The late reply is not lost: it arrives after the master has given up, as an answer that
    // nobody is waiting for any more.
    EXPECT_TRUE(host_->ReadMainFrame(1000ms)) << "but later";
    EXPECT_GE(std::chrono::steady_clock::now() - lateStart, 180ms);
}

TEST_F(SimLine, HangUpAndStopArePromptEvenInTheMiddleOfALongWait) {
    Add(setupOf("base", 1));
    Faults f;
    f.replyDelay = 10s;
    line_.SetFaults(f);
    Host().Write(MainRequest(1, 0x00));
    // Lets the line take the request and enter its 10 s wait, so that the hang-up has something to
    // interrupt.
    std::this_thread::sleep_for(20ms);
    auto start = std::chrono::steady_clock::now();
    line_.HangUp();
    // Well under the 10 s delay, so it passes only if the wait is cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(line_.Connected());

    line_.Reconnect();
    // The earlier port belonged to the line that hung up, so a new one is opened on the current
    // path.
    HostPort again(line_.SlavePath());
    again.Write(MainRequest(1, 0x00));
    std::this_thread::sleep_for(20ms);
    start = std::chrono::steady_clock::now();
    // The 10 s delay is still set, so Stop too has to break into a wait.
    line_.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(line_.Running());
}

// ---- hang-up ----

class LinkedLine : public SimLine {
protected:
    // Static because it runs as an argument to the base constructor, before the object exists.
    // Each test gets a directory of its own, so runs side by side do not meet on one link.
    static LineOptions options() {
        LineOptions o;
        char dir[] = "/tmp/ctlrsim-test-XXXXXX";
        // mkdtemp writes the final name into the array, which is why it cannot be a string
        // literal.
        if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp");
        o.linkPath = std::string(dir) + "/ttySIM";
        return o;
    }
    LinkedLine() : SimLine(options()) {}
    // Runs before the base's members are destroyed, so line_ can still be asked for its link. The
    // link goes first, since rmdir only removes an empty directory.
    ~LinkedLine() override {
        const std::string dir = line_.LinkPath().substr(0, line_.LinkPath().rfind('/'));
        unlink(line_.LinkPath().c_str());
        rmdir(dir.c_str());
    }
    // Where the link points now, or an empty string if it cannot be read. readlink adds no
    // terminator, so the length it returns is used.
    std::string LinkTarget() const {
        char target[PATH_MAX] = {};
        const ssize_t n = readlink(line_.LinkPath().c_str(), target, sizeof target - 1);
        return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
    }
};

TEST_F(LinkedLine, HangUpClosesTheLineAndReconnectBringsItBackUnderTheLink) {
    Add(setupOf("base", 1));
    // The link is in place before the line is started.
    EXPECT_EQ(LinkTarget(), line_.SlavePath());
    {
        HostPort viaLink(line_.LinkPath());
        line_.Start();
        ASSERT_TRUE(viaLink.Main(MainRequest(1, 0x00)));
        line_.HangUp();
        EXPECT_FALSE(line_.Connected());
        EXPECT_TRUE(viaLink.SeesHangUp(1000ms));
    }
    line_.Reconnect();
    ASSERT_TRUE(line_.Connected());
    // Compared again because the line may come back under another terminal name; hosts that open
    // the link need not know it.
    EXPECT_EQ(LinkTarget(), line_.SlavePath());
    HostPort again(line_.LinkPath());
    EXPECT_TRUE(again.Main(MainRequest(1, 0x00)));

    // A hang-up as a fault, with the line back after a while.
    Faults f;
    f.hangUp = FaultRule::Always();
    f.reconnectAfter = 100ms;
    line_.SetFaults(f);
    EXPECT_FALSE(again.Main(MainRequest(1, 0x00), Silence));
    EXPECT_TRUE(again.SeesHangUp(1000ms));
    // The line returns by itself after 100 ms; polling with a 2 s limit avoids relying on an exact
    // moment.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!line_.Connected() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(line_.Connected());
    // Without this the next request would hang the line up again.
    line_.SetFaults({});
    HostPort back(line_.LinkPath());
    EXPECT_TRUE(back.Main(MainRequest(1, 0x00)));
    // The explicit HangUp and the one made by the fault both count.
    EXPECT_EQ(line_.Counters().hangUps, 2u);
}

} // namespace
