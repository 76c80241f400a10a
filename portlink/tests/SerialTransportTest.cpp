// The serial transport on real pseudo-terminals: the test plays the controller
// on the master side of the pair, the port under test opens the slave.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "portlink/Exceptions.h"
#include "portlink/Frames.h"
#include "portlink/SerialInterfaceWin32.h"
#include "support/PtyDevice.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using namespace portlink_test;
using std::chrono::duration_cast;

// Checks the frames, timing, line settings and failure reports of the serial port by comparing
// what the caller gets with what a scripted far end saw. A typical exchange test opens the port,
// sets up a FakeDevice with a canned answer, sends through Exchange, stops the device and then
// examines the reply, the elapsed time and the recorded requests. Time and request count together
// show how the port got there: one request and under 250 ms means the first listening window, one
// request and a longer wait means the second, two requests mean a resend. SerialPty supplies the
// terminal pair and the port, and two table-driven fixtures extend it. The tests near the end do
// without a terminal pair and cover refused paths, interface kinds, discovery and the stop watch.
constexpr std::uint8_t kAddress = 1; // the fake device answers from address 1
constexpr std::uint8_t kCommand = 0x42;

// The cast drops the fraction, so 249.9 ms counts as 249, and a lower bound of 800 is met after
// 800 full milliseconds.
long long MsSince(Clock::time_point start) {
    return duration_cast<milliseconds>(Clock::now() - start).count();
}

// Folds the bytes with XOR from the seed 0xA5, worked out here independently of the port so that
// the two can be compared. For 02 07 01 00 80 05 the running value goes A7, A0, A1, A1, 21 and
// ends at 24, the byte expected last on the line.
std::uint8_t MainChecksum(const Bytes& frameWithoutChecksum) {
    std::uint8_t c = 0xA5;
    for (auto b : frameWithoutChecksum) c = static_cast<std::uint8_t>(c ^ b);
    return c;
}

class SerialPty : public ::testing::Test {
protected:
    // Declared in this order so that the port closes before the master does.
    PtyPair pty;
    // The initializer reads pty.SlavePath(), so pty must also be constructed first, not just
    // destroyed last. Constructing the port does not open it; tests that need the line call Open()
    // themselves.
    SerialInterfaceWin32 port{Serial, pty.SlavePath()};

    // Opens at the default rate. The return type has to stay void because a fatal googletest
    // assertion returns from the function it stands in.
    void Open() { ASSERT_TRUE(port.open()); }

    // Sends one request with the fixed address and command and hands back the port's verdict, so
    // the same test body can run for both frame formats. It does not touch the reply buffer
    // itself, which lets callers fill it with a pattern and see whether the port wrote to it.
    bool Exchange(FrameFormat format, const Bytes& request, std::uint8_t* reply, std::uint32_t capacity) {
        // data() of an empty vector may be any pointer, so an empty request is passed as an
        // explicit null with length 0.
        const void* data = request.empty() ? nullptr : request.data();
        const auto length = static_cast<std::uint32_t>(request.size());
        return format == FrameFormat::Main ? port.send_msg(kAddress, kCommand, data, length, reply, capacity)
                                           : port.send_msg_P9(kAddress, kCommand, data, length, reply, capacity);
    }
};

// ---- request frames and the first attempt ----

TEST_F(SerialPty, AnsweringDeviceIsHeardOnFirstAttemptWithExactRequestFrame) {
    Open();
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(0x80, {1, 2, 3, 4})));
    const std::uint8_t request = 5;
    std::array<std::uint8_t, 4> reply{};
    const auto start = Clock::now();
    ASSERT_TRUE(port.send_msg(kAddress, 0x80, &request, 1, reply.data(), 4));
    // The bound lies below the 300 ms that the late-reply test demands as a minimum, so an answer
    // picked up by a later window would fail here.
    EXPECT_LT(MsSince(start), 250) << "an immediate answer is heard in the first window";
    device.Stop();

    EXPECT_EQ(reply, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    // The second byte counts the whole frame, checksum included: six bytes of framing and one of
    // payload make 7.
    Bytes expected{0x02, 0x07, kAddress, 0x00, 0x80, 0x05};
    expected.push_back(MainChecksum(expected));
    ASSERT_EQ(device.Requests().size(), 1u);
    // Requests() holds the frames the device recognised and Raw() the bytes it received. Comparing
    // both catches stray bytes around a correct frame.
    EXPECT_EQ(device.Requests()[0], expected);
    EXPECT_EQ(device.Raw(), expected) << "nothing else goes on the line";
}

TEST_F(SerialPty, P9RequestFrameAndReplyOnFirstAttempt) {
    Open();
    FakeDevice device(pty, FrameFormat::P9, FakeDevice::Always(P9Reply(0x10, {9, 8, 7})));
    const std::array<std::uint8_t, 2> request{0xAA, 0xBB};
    std::array<std::uint8_t, 3> reply{};
    ASSERT_TRUE(port.send_msg_P9(1, 0x10, request.data(), 2, reply.data(), 3));
    device.Stop();

    EXPECT_EQ(reply, (std::array<std::uint8_t, 3>{9, 8, 7}));
    // The P9 header carries the total length in its low nibble: four bytes before the payload, two
    // of payload and one checksum make 7, hence 0x27.
    Bytes expected{0x27, 0x01, 0xF0, 0x10, 0xAA, 0xBB};
    // This format seeds its XOR with zero, unlike the 0xA5 of the main format. The six bytes above
    // fold to 0xD7.
    std::uint8_t x = 0;
    for (auto b : expected) x = static_cast<std::uint8_t>(x ^ b);
    expected.push_back(x);
    ASSERT_EQ(device.Requests().size(), 1u);
    EXPECT_EQ(device.Requests()[0], expected);
}

TEST_F(SerialPty, LateReplyIsHeardInSecondWindowWithoutSecondRequest) {
    Open();
    // The 350 ms delay puts the answer past the first window but well before the 800 ms that a
    // failed exchange takes at least. The single request checked at the end separates listening
    // again from sending again.
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(kCommand, {0x5A}), milliseconds(350)));
    std::uint8_t reply = 0;
    const auto start = Clock::now();
    ASSERT_TRUE(Exchange(FrameFormat::Main, {}, &reply, 1));
    const auto elapsed = MsSince(start);
    device.Stop();
    EXPECT_EQ(reply, 0x5A);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 800);
    EXPECT_EQ(device.Requests().size(), 1u) << "the second window listens without resending";
}

// Pins the whole retry pattern: send, listen, listen again, send the same frame once more, listen
// a last time and give up. The limits of 800 and 1300 ms bracket the three windows with room for a
// slow machine.
TEST_F(SerialPty, SilentDeviceGetsTwoRequestsAndExchangeFailsAfterThreeWindows) {
    Open();
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Silent());
    // The 0xEE pattern makes a write into the caller's buffer visible. After a failed exchange all
    // three bytes must still hold it.
    std::array<std::uint8_t, 3> reply{0xEE, 0xEE, 0xEE};
    const Bytes request{0x01};
    const auto start = Clock::now();
    EXPECT_FALSE(Exchange(FrameFormat::Main, request, reply.data(), 3));
    const auto elapsed = MsSince(start);
    device.Stop(milliseconds(50));
    EXPECT_GE(elapsed, 800);
    EXPECT_LE(elapsed, 1300);
    const auto requests = device.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The resend has to be byte for byte the same frame, not a rebuilt variant.
    EXPECT_EQ(requests[0], requests[1]);
    EXPECT_EQ(reply, (std::array<std::uint8_t, 3>{0xEE, 0xEE, 0xEE}));
}

TEST_F(SerialPty, P9DeviceAnsweringOnlyBadFramesTimesOutAfterTwoRequests) {
    Open();
    Bytes bad = P9Reply(kCommand, {0x01});
    // Changing one bit of the last byte, the checksum, leaves a frame with a plausible header that
    // must still be refused.
    bad.back() ^= 0x40;
    FakeDevice device(pty, FrameFormat::P9, FakeDevice::Always(bad));
    std::uint8_t reply = 0xEE;
    const auto start = Clock::now();
    EXPECT_FALSE(Exchange(FrameFormat::P9, {}, &reply, 1));
    const auto elapsed = MsSince(start);
    device.Stop(milliseconds(50));
    // The same bounds as for a silent device: bad frames neither end the exchange early nor
    // prolong it beyond the usual windows.
    EXPECT_GE(elapsed, 800);
    EXPECT_LE(elapsed, 1300);
    EXPECT_EQ(device.Requests().size(), 2u);
    EXPECT_EQ(reply, 0xEE);
}

// ---- what the hunt skips and what it accepts ----

struct LineCase {
    // Becomes the suffix of the test name, so it must be unique within the table and consist of
    // letters, digits and underscores.
    const char* name;
    FrameFormat format;
    Bytes line; // what the device sends after the request
    Bytes payload; // the payload the port must deliver
};

// Both payloads are two bytes long, so a junk frame would fit the caller's buffer and show up in
// the result if the port took it by mistake. They must stay above the table, because objects in
// one source file are initialised in order and the table copies them.
const Bytes kGood{0x60, 0x0D};
const Bytes kJunk{0xBA, 0xD0};

// Spoils the checksum, the last byte, in its own copy of the frame. The frame must not be empty,
// since back() needs an element.
Bytes WithChecksumBitFlipped(Bytes frame) {
    frame.back() ^= 0x01;
    return frame;
}

// googletest finds this overload through the namespace of the argument, so it has to stay beside
// the type. Without it a failure would print the structure as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Apart from the two broadcast rows, each row puts something unacceptable in front of a good
// reply, and the payload delivered tells which one was taken. After start byte 0x02, a length of 3
// is below the six bytes of an empty frame, while 248 and 255 exceed 247, the longest frame the
// port itself will write. A hunt that trusted such a length would swallow the good reply behind
// it. The broadcast rows send a single frame, so refusing it would fail the exchange.
const LineCase kLineCases[] = {
    {"NoiseBeforeStartByte", FrameFormat::Main,
     Concat({{0x00, 0xFF, 0x55, 0xA5, 0x03, 0x40}, MainReply(kCommand, kGood)}), kGood},
    {"StartByteWithTooShortLength", FrameFormat::Main, Concat({{0x02, 0x03}, MainReply(kCommand, kGood)}), kGood},
    {"StartByteWithLengthBeyondBuffer", FrameFormat::Main, Concat({{0x02, 0xFF}, MainReply(kCommand, kGood)}),
     kGood},
    {"StartByteWithLength248", FrameFormat::Main, Concat({{0x02, 0xF8}, MainReply(kCommand, kGood)}), kGood},
    {"BadChecksumIgnored", FrameFormat::Main,
     Concat({WithChecksumBitFlipped(MainReply(kCommand, kJunk)), MainReply(kCommand, kGood)}), kGood},
    {"OtherCommandIgnored", FrameFormat::Main,
     Concat({MainReply(kCommand + 1, kJunk), MainReply(kCommand, kGood)}), kGood},
    {"OtherDestinationIgnored", FrameFormat::Main,
     Concat({MainReply(kCommand, kJunk, kAddress), MainReply(kCommand, kGood)}), kGood},
    {"BroadcastDestinationAccepted", FrameFormat::Main, MainReply(kCommand, kGood, 0xFF), kGood},
    {"OtherSourceIgnored", FrameFormat::Main,
     Concat({MainReply(kCommand, kJunk, 0x00, 0x99), MainReply(kCommand, kGood)}), kGood},
    {"P9OtherNibbleIgnored", FrameFormat::P9,
     Concat({P9Reply(kCommand, kJunk, 0x00, 0x02), P9Reply(kCommand, kGood)}), kGood},
    {"P9NoiseBeforeHeader", FrameFormat::P9,
     Concat({{0x00, 0xFF, 0x25, 0xA5, 0x02, 0x43}, P9Reply(kCommand, kGood)}), kGood},
    {"P9BadChecksumIgnored", FrameFormat::P9,
     Concat({WithChecksumBitFlipped(P9Reply(kCommand, kJunk)), P9Reply(kCommand, kGood)}), kGood},
    {"P9SameCommandCodeIgnored", FrameFormat::P9,
     Concat({P9Reply(kCommand - 1, kJunk), P9Reply(kCommand, kGood)}), kGood},
    {"P9OtherDestinationIgnored", FrameFormat::P9,
     Concat({P9Reply(kCommand, kJunk, kAddress), P9Reply(kCommand, kGood)}), kGood},
    {"P9BroadcastDestinationAccepted", FrameFormat::P9, P9Reply(kCommand, kGood, 0xF0), kGood},
};

// SerialPty already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SerialLine : public SerialPty, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SerialLine, HuntSkipsJunkAndTakesTheValidReplyInFirstWindow) {
    const LineCase& c = GetParam();
    Open();
    FakeDevice device(pty, c.format, FakeDevice::Always(c.line));
    std::array<std::uint8_t, 2> reply{};
    const auto start = Clock::now();
    ASSERT_TRUE(Exchange(c.format, {}, reply.data(), 2));
    // The junk and the good reply arrive as one answer to one request. A port that threw away the
    // rest of its input after a bad frame would have to wait and resend, and would then miss this
    // bound or the request count below.
    EXPECT_LT(MsSince(start), 250);
    device.Stop();
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), c.payload);
    EXPECT_EQ(device.Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- reply length against the caller's capacity ----

struct CapacityCase {
    const char* name;
    FrameFormat format;
    // Must not exceed the 16 bytes of the test's buffer, as the port is told it may write this
    // many.
    std::uint32_t capacity;
    std::size_t payloadSize;
    // Decides the return value, the expected buffer content and the number of requests.
    bool accepted;
};

void PrintTo(const CapacityCase& c, std::ostream* os) { *os << c.name; }

// The refused rows are one byte over, 5 into 4 and 3 into 2, and the exact rows fill all 8, so a
// comparison off by one fails on one side or the other. An empty reply is a success that delivers
// nothing.
const CapacityCase kCapacityCases[] = {
    {"ShortReply", FrameFormat::Main, 8, 3, true},
    {"EmptyReply", FrameFormat::Main, 8, 0, true},
    {"ExactReply", FrameFormat::Main, 8, 8, true},
    {"OversizedReply", FrameFormat::Main, 4, 5, false},
    {"P9ShortReply", FrameFormat::P9, 8, 2, true},
    {"P9ExactReply", FrameFormat::P9, 8, 8, true},
    {"P9OversizedReply", FrameFormat::P9, 2, 3, false},
};

class SerialCapacity : public SerialPty, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(SerialCapacity, PayloadIsCopiedOnlyWhenItFitsAndTheTailIsUntouched) {
    const CapacityCase& c = GetParam();
    Open();
    Bytes payload(c.payloadSize);
    // The largest payload has 8 bytes, so the values run from 0x10 to 0x17 and cannot be mistaken
    // for the 0xEE fill.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(0x10 + i);
    const Bytes frame = c.format == FrameFormat::Main ? MainReply(kCommand, payload) : P9Reply(kCommand, payload);
    FakeDevice device(pty, c.format, FakeDevice::Always(frame));

    // The buffer is larger than every capacity in the table, so a write past the capacity lands in
    // bytes the test owns and is reported instead of damaging the stack.
    std::array<std::uint8_t, 16> buffer{};
    buffer.fill(0xEE);
    EXPECT_EQ(Exchange(c.format, {}, buffer.data(), c.capacity), c.accepted);
    device.Stop();

    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // For a refused reply this is false at every index: not even the part that would have
        // fitted may be copied. For ShortReply bytes 0 to 2 carry the payload, and bytes 3 to 15
        // keep the fill.
        const bool copied = c.accepted && i < payload.size();
        EXPECT_EQ(buffer[i], copied ? payload[i] : 0xEE) << "byte " << i;
    }
    // A refused reply counts as no reply: the pattern of two requests follows.
    EXPECT_EQ(device.Requests().size(), c.accepted ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialCapacity, ::testing::ValuesIn(kCapacityCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a reply read at once after the sleep for it ----

TEST_F(SerialPty, ReplyComingInPiecesSlowerThanTheLineIsReadWhole) {
    Open();
    Bytes payload(32);
    // The values rise from 1 to 94 without repeating, so a piece that is lost, doubled or out of
    // place changes the comparison.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(3 * i + 1);
    const Bytes frame = MainReply(kCommand, payload);
    // Pieces 15 ms apart: under the time-out between characters, but the
    // whole frame takes four times its line time.
    FakeDevice device(pty, FrameFormat::Main, [frame](PtyPair& p, const Bytes&, int) {
        // The frame is 32 + 6 = 38 bytes, which makes six pieces of 6 and a last one of 2. The six
        // pauses add up to 90 ms, against about 22 ms for 38 characters of 11 bits at 19200 baud.
        // A port that sized its wait by line time alone would cut the frame off.
        for (std::size_t at = 0; at < frame.size(); at += 6) {
            if (at > 0) std::this_thread::sleep_for(milliseconds(15));
            // The minimum keeps the last piece inside the frame: at offset 36 just 2 bytes are
            // left, and asking subspan for 6 would be out of range.
            p.Write(std::span<const std::uint8_t>(frame).subspan(at, std::min<std::size_t>(6, frame.size() - at)));
        }
    });
    Bytes reply(32);
    ASSERT_TRUE(Exchange(FrameFormat::Main, {}, reply.data(), 32));
    device.Stop();
    EXPECT_EQ(reply, payload);
    EXPECT_EQ(device.Requests().size(), 1u);
}

TEST_F(SerialPty, ShortRepliesToALargeRecordAreSoonHeardOnceTheDeviceIsKnown) {
    Open();
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(kCommand, {0x77})));
    // The longest reply the record takes would need some 110 ms of line; this
    // one needs 4 ms. The first exchange may wait for the longest; later ones
    // learn that the device is done sooner.
    std::array<std::uint8_t, 200> record{};
    long long last = 0;
    for (int i = 0; i < 16; ++i) {
        const auto start = Clock::now();
        ASSERT_TRUE(Exchange(FrameFormat::Main, {}, record.data(), 200)) << "exchange " << i;
        // Overwritten on every pass, so the check after the loop sees the sixteenth exchange, when
        // the port has had fifteen replies to learn from.
        last = MsSince(start);
    }
    device.Stop();
    EXPECT_EQ(record[0], 0x77);
    EXPECT_EQ(device.Requests().size(), 16u);
    // The bound lies between the 4 ms this reply needs and the 110 ms of the longest one, leaving
    // room for scheduling delays.
    EXPECT_LT(last, 60) << "the sixteenth exchange still waits for the longest reply";
}

TEST_F(SerialPty, LargestRecordsOfTheSystemTravelBothWays) {
    Open();
    Bytes replyPayload(200);
    // The product wraps at 256, for instance 37 * 7 = 259 becomes 3, so the payload runs through
    // high and low byte values, with start bytes among them.
    for (std::size_t i = 0; i < replyPayload.size(); ++i) replyPayload[i] = static_cast<std::uint8_t>(i * 7);
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(kCommand, replyPayload)));
    Bytes request(128);
    for (std::size_t i = 0; i < request.size(); ++i) request[i] = static_cast<std::uint8_t>(255 - i);
    std::array<std::uint8_t, 200> reply{};
    ASSERT_TRUE(Exchange(FrameFormat::Main, request, reply.data(), 200));
    device.Stop();
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), replyPayload);
    ASSERT_EQ(device.Requests().size(), 1u);
    const Bytes sent = device.Requests()[0];
    // 128 bytes of payload and six of framing. The next check strips the five bytes in front and
    // the checksum behind to get the payload back.
    ASSERT_EQ(sent.size(), 134u);
    EXPECT_EQ(Bytes(sent.begin() + 5, sent.end() - 1), request);
}

// ---- line settings ----

TEST_F(SerialPty, LineRunsAt19200AfterMainExchangeAnd9600AfterP9Exchange) {
    Open();
    // Each exchange sets the rate its format needs, so the port moves from 9600 to 19200, back to
    // 9600 and up again. The rate is checked twice, as the port reports it and as the terminal
    // really has it.
    EXPECT_EQ(port.Speed_Get(), 9600u) << "open() uses the default rate";
    termios t = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B9600);

    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(kCommand, {1})));
    std::uint8_t reply = 0;
    ASSERT_TRUE(Exchange(FrameFormat::Main, {}, &reply, 1));
    // The three devices answer 1, 2 and 3, so a value left over from an earlier exchange cannot
    // pass for a new reply.
    EXPECT_EQ(reply, 1);
    EXPECT_EQ(port.Speed_Get(), 19200u);
    // The structure is a snapshot, so it has to be fetched again after each exchange.
    t = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    device.Stop();

    // The first device is stopped before this one is set up, because both work on the same master
    // side.
    FakeDevice p9(pty, FrameFormat::P9, FakeDevice::Always(P9Reply(kCommand, {2})));
    ASSERT_TRUE(Exchange(FrameFormat::P9, {}, &reply, 1));
    EXPECT_EQ(reply, 2);
    EXPECT_EQ(port.Speed_Get(), 9600u);
    t = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    p9.Stop();

    FakeDevice again(pty, FrameFormat::Main, FakeDevice::Always(MainReply(kCommand, {3})));
    ASSERT_TRUE(Exchange(FrameFormat::Main, {}, &reply, 1));
    EXPECT_EQ(reply, 3);
    EXPECT_EQ(port.Speed_Get(), 19200u);
}

TEST_F(SerialPty, OpenPutsTheLineInRaw8N1AndCloseRestoresTheSettingsFound) {
    pty.SetSlaveTermios(CookedAt38400(pty.SlaveTermios()));
    const termios found = pty.SlaveTermios();
    // Makes sure the line really starts in canonical mode. If it were raw already, the comparison
    // after close would prove nothing.
    ASSERT_TRUE(found.c_lflag & ICANON);

    ASSERT_TRUE(port.open(19200));
    EXPECT_EQ(port.Speed_Get(), 19200u);
    const termios raw = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&raw), B19200);
    // ICANON would hold input back until a line end, ECHO would send replies back to the device,
    // and ISIG and IEXTEN would give some byte values a special meaning.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // These flags would translate or drop carriage returns and line feeds, strip the eighth bit,
    // or take 0x11 and 0x13 as flow control.
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(raw.c_cflag & CLOCAL, 0u);
    EXPECT_NE(raw.c_cflag & CREAD, 0u);

    // A second open closes first, so it saves the settings found, not its own.
    ASSERT_TRUE(port.open());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.close());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.close()) << "closing a closed port succeeds";

    const termios after = pty.SlaveTermios();
    // By now the port has opened at 19200, reopened at 9600 and closed. Had the second open saved
    // the raw state, ICANON would be missing from c_lflag and the speed would not be 38400.
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), B38400);
    EXPECT_EQ(port.Speed_Get(), 9600u) << "the last rate in force stays reported after close";
}

TEST_F(SerialPty, RawModeCarriesControlBytesIntactBothWays) {
    pty.SetSlaveTermios(CookedAt38400(pty.SlaveTermios()));
    Open();
    // Bytes a cooked terminal would alter or act on: carriage return, XON, XOFF, NUL, line feed
    // and 0xFF. They travel in the request and in the reply, so both directions are covered.
    const Bytes special{0x0D, 0x11, 0x13, 0x00, 0x0A, 0xFF};
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(kCommand, special)));
    std::array<std::uint8_t, 6> reply{};
    ASSERT_TRUE(Exchange(FrameFormat::Main, special, reply.data(), 6));
    device.Stop();
    EXPECT_EQ(Bytes(reply.begin(), reply.end()), special);

    // The length is 12, six bytes of payload and six of framing.
    Bytes expected = Concat({{0x02, 12, kAddress, 0x00, kCommand}, special});
    expected.push_back(MainChecksum(expected));
    EXPECT_EQ(device.Raw(), expected) << "the request arrives intact and nothing is echoed back";
}

TEST_F(SerialPty, SpeedSetReportsWhatIsInForce) {
    EXPECT_EQ(port.Speed_Get(), 0u) << "nothing in force before the first open";
    EXPECT_FALSE(port.Speed_Set(19200)) << "a closed port takes no settings";
    EXPECT_EQ(port.Speed_Get(), 0u);

    Open();
    ASSERT_TRUE(port.Speed_Set(19200));
    // A character is reckoned as 11 bits, about 0.573 ms at 19200 baud.
    EXPECT_FLOAT_EQ(port.SecondsPerCharacter(), 11.0f / 19200.0f);
    // Times come out in whole milliseconds, rounded up: 11 characters need 6.3 ms and give 7, and
    // 7 characters need 4.01 ms and give 5. Zero characters still give 1.
    EXPECT_EQ(port.Speed_TimeMsToSend(11), 7u);
    EXPECT_EQ(port.Speed_TimeMsToSend(7), 5u);
    EXPECT_EQ(port.Speed_TimeMsToSend(0), 1u);

    // A refused rate must leave both the reported and the real speed alone, so a caller can go on
    // after the failure.
    EXPECT_FALSE(port.Speed_Set(12345)) << "no such rate on this platform";
    EXPECT_EQ(port.Speed_Get(), 19200u);
    termios t = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B19200);

    ASSERT_TRUE(port.Speed_Set(9600));
    // 5 characters of 11 bits at 9600 baud take 5.73 ms, reported as 6. The figure follows the new
    // rate at once.
    EXPECT_EQ(port.Speed_TimeMsToSend(5), 6u);
    t = pty.SlaveTermios();
    EXPECT_EQ(cfgetospeed(&t), B9600);
}

TEST_F(SerialPty, WriteSetsTheLineFreeTimeFromTheBytesSent) {
    Open();
    ASSERT_TRUE(port.Speed_Set(19200));
    const std::array<std::uint8_t, 5> payload{1, 2, 3, 4, 5}; // an 11-byte frame
    const auto before = Clock::now();
    ASSERT_TRUE(port.write(kAddress, kCommand, payload.data(), 5));
    const auto after = Clock::now();
    // The port reads the clock somewhere between the two samples taken here, so its result must
    // lie between them, each moved by the 7 ms that 11 characters take at 19200 baud.
    EXPECT_GE(port.LineFreeAt(), before + milliseconds(7));
    EXPECT_LE(port.LineFreeAt(), after + milliseconds(7));
    const Bytes line = pty.ReadFor(milliseconds(50));
    EXPECT_EQ(line.size(), 11u);
}

// ---- failures ----

TEST_F(SerialPty, OversizedRequestRaisesBeforeAnythingIsWritten) {
    Open();
    // With six bytes of framing 242 makes a frame of 248, one more than allowed. The length
    // 0xFFFFFFFA plus 6 wraps to 0 in 32 bits, so a limit checked after the addition would let it
    // through. For P9, 11 + 5 = 16 no longer fits the length nibble.
    std::array<std::uint8_t, 242> big{};
    EXPECT_THROW(port.write(kAddress, kCommand, big.data(), 242), CExceptionCommunication_MessageIsToLong);
    EXPECT_THROW(port.write(kAddress, kCommand, big.data(), 0xFFFFFFFAu), CExceptionCommunication_MessageIsToLong);
    EXPECT_THROW(port.write_P9(kAddress, kCommand, big.data(), 11), CExceptionCommunication_MessageIsToLong);
    std::uint8_t reply = 0;
    EXPECT_THROW(port.send_msg(kAddress, kCommand, big.data(), 242, &reply, 1),
                 CExceptionCommunication_MessageIsToLong);
    // Has to come before the write below, which does put bytes on the line. 241 bytes make a frame
    // of 247, the largest accepted.
    EXPECT_TRUE(pty.ReadFor(milliseconds(50)).empty());
    EXPECT_TRUE(port.write(kAddress, kCommand, big.data(), 241)) << "the port stays usable";
}

TEST_F(SerialPty, ClosedPortRaisesUnusableDeviceOnEveryLineOperation) {
    std::uint8_t buffer[4] = {};
    // Run twice, for a port that was not opened yet and for one that was closed again, since both
    // states must raise in the same way.
    auto expectUnusable = [&] {
        EXPECT_THROW(port.write(kAddress, kCommand, buffer, 1), CExceptionCommunication_UnusableDevice);
        EXPECT_THROW(port.read(kCommand, buffer, 4), CExceptionCommunication_UnusableDevice);
        EXPECT_THROW(port.write_P9(kAddress, kCommand, buffer, 1), CExceptionCommunication_UnusableDevice);
        EXPECT_THROW(port.read_P9(kCommand, buffer, 4), CExceptionCommunication_UnusableDevice);
        EXPECT_THROW(port.send_msg(kAddress, kCommand, buffer, 1, buffer, 4), CExceptionCommunication_UnusableDevice);
        EXPECT_THROW(port.send_msg_P9(kAddress, kCommand, buffer, 1, buffer, 4),
                     CExceptionCommunication_UnusableDevice);
    };
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.close());
    expectUnusable();
    Open();
    EXPECT_TRUE(port.close());
    expectUnusable();
    // Raising is not enough: the far end must not have received a single byte from the failed
    // calls.
    EXPECT_TRUE(pty.ReadFor(milliseconds(20)).empty());
}

TEST_F(SerialPty, SecondOpenOfTheSameDeviceIsRefused) {
    Open();
    SerialInterfaceWin32 second(Serial, pty.SlavePath());
    // The refusal comes as an exception, not as a false result, and must not disturb the first
    // port, as the exchange below shows.
    EXPECT_THROW(second.open(), CExceptionCommunication_UnusableDevice);
    EXPECT_FALSE(second.IsOpen());

    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Always(MainReply(kCommand, {0x77})));
    std::uint8_t reply = 0;
    EXPECT_TRUE(Exchange(FrameFormat::Main, {}, &reply, 1)) << "the first holder keeps working";
    EXPECT_EQ(reply, 0x77);
    device.Stop();

    ASSERT_TRUE(port.close());
    EXPECT_TRUE(second.open()) << "free again once the first holder closed it";
    EXPECT_TRUE(second.close());
}

// ---- why an open failed ----

TEST_F(SerialPty, FailedOpenKeepsTheSystemsReasonOnThePortAndInTheException) {
    TempDir dir;
    const std::string plain = dir.Path() + "/plain";
    const std::string locked = dir.Path() + "/locked";
    std::ofstream(plain).close();
    std::ofstream(locked).close();
    ::chmod(locked.c_str(), 0);
    // Held by pointer so that the test can release the device halfway through with reset().
    auto holder = std::make_unique<LockHolder>(pty.SlavePath());
    // The process id is needed below, both as the expected holder and in the description text.
    ASSERT_NE(holder->Pid(), 0);

    struct Case {
        std::string name;
        EPortOpenFailure kind;
        int code;
        // The process expected to be named as the holder, or 0 where the failure has none.
        std::uint32_t holder;
    };
    // Two different system codes, ENOTTY and EISDIR, must lead to the same kind, NotSerial, while
    // the original code is kept beside it. InUse is the one row that names a holder.
    std::vector<Case> cases = {
        {dir.Path() + "/ttyMissing", EPortOpenFailure::NotFound, ENOENT, 0},
        {plain, EPortOpenFailure::NotSerial, ENOTTY, 0},
        {dir.Path(), EPortOpenFailure::NotSerial, EISDIR, 0},
        {"/dev/null", EPortOpenFailure::NotSerial, ENOTTY, 0},
        {pty.SlavePath(), EPortOpenFailure::InUse, EWOULDBLOCK, static_cast<std::uint32_t>(holder->Pid())},
    };
    // Root opens any file; the tool's tests try this case as another user.
    if (::geteuid() != 0) cases.push_back({locked, EPortOpenFailure::PermissionDenied, EACCES, 0});

    for (const auto& c : cases) {
        SerialInterfaceWin32 other(Serial, c.name);
        try {
            other.open();
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << " was opened";
        } catch (const CExceptionCommunication_UnusableDevice& e) {
            const PortOpenFailure reason = e.Reason();
            EXPECT_EQ(reason.kind, c.kind) << c.name;
            EXPECT_EQ(reason.systemCode, c.code) << c.name;
            // The text must be the standard message for the code, so the expected value is taken
            // from the library instead of being spelled out.
            EXPECT_EQ(reason.systemText, std::generic_category().message(c.code)) << c.name;
            EXPECT_EQ(reason.holderProcess, c.holder) << c.name;
        }
        // The reason has to be available in two places: in the exception, and on the port object
        // for callers that ask later.
        EXPECT_EQ(other.OpenFailure_Get().kind, c.kind) << "the port keeps it: " << c.name;
        EXPECT_FALSE(other.IsOpen());
    }
    EXPECT_EQ(PortOpenFailure{}.Describe(), "the port cannot be opened");

    // The same port object opens once the holder lets go, and forgets the failure.
    EXPECT_THROW(port.open(), CExceptionCommunication_UnusableDevice);
    EXPECT_EQ(port.OpenFailure_Get().Describe(), "in use by process " + std::to_string(holder->Pid()));
    // Releases the device. The same port object must now open and drop its stored failure, which
    // then converts to false.
    holder.reset();
    Open();
    EXPECT_FALSE(port.OpenFailure_Get());
    SerialInterfaceWin32 second(Serial, pty.SlavePath());
    EXPECT_THROW(second.open(), CExceptionCommunication_UnusableDevice);
    EXPECT_EQ(second.OpenFailure_Get().holderProcess, static_cast<std::uint32_t>(::getpid()))
        << "a holder in this very process is named too";
}

TEST_F(SerialPty, FarEndClosedMidExchangeFailsPromptlyWithoutSpinning) {
    Open();
    // The device reacts to the request by closing the master side, which hangs up the slave while
    // the port is waiting for a reply.
    FakeDevice device(pty, FrameFormat::Main, [](PtyPair& p, const Bytes&, int) { p.CloseMaster(); });
    std::uint8_t reply = 0xEE;
    const auto cpuBefore = ProcessCpuTime();
    const auto start = Clock::now();
    EXPECT_FALSE(Exchange(FrameFormat::Main, {}, &reply, 1));
    const auto elapsed = MsSince(start);
    // On a hung-up terminal poll and read return at once, so a loop that relied on them to wait
    // would run hot. Wall time alone would not show this, which is why processor time is measured
    // as well.
    const auto cpu = duration_cast<milliseconds>(ProcessCpuTime() - cpuBefore).count();
    device.Stop(milliseconds(0));
    EXPECT_LT(elapsed, 1500);
    EXPECT_LT(cpu, 100) << "waiting on a hung-up line must not burn the CPU";
    EXPECT_EQ(reply, 0xEE);
    port.close(); // whatever it reports, it returns
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPty, ContinuousNoiseEndsTheExchangeInBoundedTime) {
    Open();
    FakeDevice device(pty, FrameFormat::Main, FakeDevice::Silent());
    std::atomic<bool> stop{false};
    // The thread uses stop and other locals by reference, so it has to be joined before they go
    // out of scope. No fatal assertion may stand between here and join(), because an early return
    // would destroy a running thread object and end the program.
    std::thread noise([&] {
        // 0x55 is not the start byte 0x02, so the stream holds no beginning of a frame, yet the
        // line does not fall silent either.
        const Bytes chunk(64, 0x55);
        // Bounded, so that a port that never gives up fails this test instead of hanging it.
        const auto end = Clock::now() + milliseconds(4000);
        while (!stop && Clock::now() < end) {
            (void)::write(pty.Master(), chunk.data(), chunk.size()); // a full queue just drops the chunk
            std::this_thread::sleep_for(milliseconds(1));
        }
    });
    std::uint8_t reply = 0;
    const auto start = Clock::now();
    const bool ok = Exchange(FrameFormat::Main, {}, &reply, 1);
    const auto elapsed = MsSince(start);
    stop = true;
    noise.join();
    EXPECT_FALSE(ok);
    // Noise must not shorten the exchange below the three windows. The upper bound is looser than
    // for a silent device but still far from the noise thread's own limit of 4000 ms.
    EXPECT_GE(elapsed, 800);
    EXPECT_LT(elapsed, 2500);
}

// ---- what open accepts ----

enum class NotATty { Missing, RegularFile, DevNull, Directory };

// Serves both the printed parameter and the test name suffix. With no default label, a compiler
// can warn when a new enumerator is not handled.
std::string NameOf(NotATty k) {
    switch (k) {
    case NotATty::Missing: return "Missing";
    case NotATty::RegularFile: return "RegularFile";
    case NotATty::DevNull: return "DevNull";
    case NotATty::Directory: return "Directory";
    }
    // Reached just for a value that is not one of the enumerators.
    return "Unknown";
}
void PrintTo(NotATty k, std::ostream* os) { *os << NameOf(k); }

// Needs no terminal pair, so it does not build on SerialPty; each test makes its own port on the
// path under test.
class SerialOpenRefused : public ::testing::TestWithParam<NotATty> {};

TEST_P(SerialOpenRefused, OpenRaisesUnusableDeviceAndCreatesNothing) {
    TempDir dir;
    std::string path;
    switch (GetParam()) {
    case NotATty::Missing: path = dir.Path() + "/ttyMissing"; break;
    case NotATty::RegularFile:
        path = dir.Path() + "/plain";
        // Creates an empty file, so that any byte written by the port shows up in its size later.
        std::ofstream(path).close();
        break;
    case NotATty::DevNull: path = "/dev/null"; break;
    case NotATty::Directory: path = dir.Path(); break;
    }
    SerialInterfaceWin32 port(Serial, path);
    EXPECT_THROW(port.open(), CExceptionCommunication_UnusableDevice);
    // Both forms of open must refuse, and the second call also shows that a failed first attempt
    // leaves nothing half open.
    EXPECT_THROW(port.open(19200), CExceptionCommunication_UnusableDevice);
    EXPECT_FALSE(port.IsOpen());
    std::uint8_t b = 0;
    EXPECT_THROW(port.write(1, 1, &b, 1), CExceptionCommunication_UnusableDevice);
    if (GetParam() == NotATty::Missing) {
        // Opening must not create the path it was given, or a mistyped device name would leave a
        // plain file behind.
        EXPECT_FALSE(PathExists(path)) << "no file is created";
    }
    if (GetParam() == NotATty::RegularFile) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0) << "nothing is written into the file";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SerialOpenRefused,
                         ::testing::Values(NotATty::Missing, NotATty::RegularFile, NotATty::DevNull,
                                           NotATty::Directory),
                         [](const auto& p) { return NameOf(p.param); });

// ---- kinds and placeholders ----

TEST(PortKinds, CreateInterfaceBuildsTheKindAndDoesNotOpen) {
    struct Case {
        CommunicationInterfacesTypes type;
        bool serial;
    };
    for (const Case c : {Case{Serial, true}, Case{Serial_Second, true}, Case{Parallel, false}, Case{USB, false}}) {
        // The path is meant not to exist, so creating the object has to work without touching the
        // device. The name is kept exactly as given.
        auto port = AbstractCommunicationInterfaces::CreateInterface(c.type, "/dev/ttyNothing9");
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->Name_Get(), "/dev/ttyNothing9");
        EXPECT_EQ(port->Type_Get(), c.type);
        auto* serial = dynamic_cast<SerialInterfaceWin32*>(port.get());
        // Both serial kinds are built as the same class, while the other two yield objects of a
        // different class and not null.
        EXPECT_EQ(serial != nullptr, c.serial);
        if (serial != nullptr) {
            EXPECT_FALSE(serial->IsOpen());
        }
    }
    // Numbers that match no kind give a null pointer and no exception, so callers have to check
    // the result.
    EXPECT_EQ(AbstractCommunicationInterfaces::CreateInterface(static_cast<CommunicationInterfacesTypes>(4), "x"),
              nullptr);
    EXPECT_EQ(AbstractCommunicationInterfaces::CreateInterface(static_cast<CommunicationInterfacesTypes>(-1), "x"),
              nullptr);
}

// The placeholder kinds answer with failure values where a closed serial port would raise. They
// also differ in detail: the speed reads 0xFFFFFFFF instead of 0, and close() returns false, while
// closing a closed serial port succeeds.
TEST(PortKinds, PlaceholdersFailEveryCallWithoutRaising) {
    for (auto type : {Parallel, USB}) {
        auto port = AbstractCommunicationInterfaces::CreateInterface(type, "LPT1");
        ASSERT_NE(port, nullptr);
        std::uint8_t b = 0;
        EXPECT_EQ(port->Speed_Get(), 0xFFFFFFFFu);
        EXPECT_FALSE(port->Speed_Set(9600));
        EXPECT_FALSE(port->open());
        EXPECT_FALSE(port->open(9600));
        EXPECT_FALSE(port->write(1, 1, &b, 1));
        EXPECT_FALSE(port->read(1, &b, 1));
        EXPECT_FALSE(port->send_msg(1, 1, &b, 1, &b, 1));
        EXPECT_FALSE(port->send_msg_P9(1, 1, &b, 1, &b, 1));
        EXPECT_FALSE(port->close());
        PortNameList names;
        EXPECT_EQ(port->Interfaces_Get(names), 0u) << "neither kind is enumerated";
        EXPECT_TRUE(names.empty());
    }
}

TEST(PortKinds, DiscoveryListsOnlySerialDevicesThatExist) {
    PortNameList names;
    const auto count = AbstractCommunicationInterfaces::Interfaces_GetAll(names);
    // The result depends on the machine, so the test checks rules and not a fixed list; an empty
    // list passes.
    EXPECT_EQ(count, names.size());
    for (const auto& n : names) {
        // Entries can be null. They count towards the total but have no name to check.
        if (!n) continue;
        // rfind with position 0 can match just at the start, which makes it a prefix test.
        EXPECT_EQ(n->rfind("/dev/", 0), 0u) << *n;
        EXPECT_EQ(n->find("/dev/pts/"), std::string::npos) << "pseudo-terminals are not serial ports: " << *n;
        EXPECT_EQ(n->find("/dev/lp"), std::string::npos) << "parallel ports are not listed: " << *n;
    }
}

TEST(StopWatchTest, ElapsedIsStrictlyLater) {
    StopWatch watch;
    // A limit of a minute cannot have passed right after construction. After the 3 ms sleep a
    // limit of 1 ms must have, with enough margin even if the clock is rounded to whole
    // milliseconds.
    EXPECT_FALSE(watch.IsTimeElapsed(60000));
    std::this_thread::sleep_for(milliseconds(3));
    EXPECT_TRUE(watch.IsTimeElapsed(1));
}

} // namespace
