// Protocol frames: building requests and validating replies in both formats.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "portlink/Exceptions.h"
#include "portlink/Frames.h"

namespace {

using namespace Telvik::IO::CommunicationInterfaces;
using Bytes = std::vector<std::uint8_t>;
using U8s = std::initializer_list<std::uint8_t>;

// Checks the main frame and the P9 frame: constructors build requests, IsValid judges replies, and
// the accessors expose payload and whole frame. Helpers turn frame views into comparable vectors
// and load arbitrary bytes into a frame, so damaged and hand-made input can be tested as well as
// what the constructors produce. Both formats end in an XOR checksum that makes the sum over a
// complete frame zero, but they differ in seed, header, length limit and the command expected in a
// reply.
Bytes Of(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

// The step of 5 has no factor in common with 256, so values repeat only after 256 bytes. Within
// the longest payload, 241, all bytes differ and a shifted or misplaced one is noticed. Values
// wrap: index 42 gives 0x30 + 210 = 258, stored as 2.
Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(0x30 + i * 5);
    return b;
}

// Writes straight into the buffer and so bypasses the constructor's checks. Bytes past the input
// keep the zeros of an empty frame. The input must fit the frame's buffer, as memcpy does not
// check.
template <class Frame> Frame FromBytes(const Bytes& bytes) {
    Frame f;
    std::memcpy(f.data(), bytes.data(), bytes.size());
    return f;
}

// ---- main frame ----

TEST(MainFrame, EmptyPayloadRequestIsSixBytes) {
    // The arguments are command, payload, payload length, source, destination, while on the wire
    // the destination precedes the source. A null payload is accepted with length 0.
    const SCommunicationProtocol f(0x80, nullptr, 0, 0x00, 0x05);
    // The sum is seeded with 0xA5: A5 ^ 02 = A7, ^ 06 = A1, ^ 05 = A4, ^ 00 = A4, ^ 80 = 24. The
    // second byte, 6, is the length of the whole frame, not of the payload.
    const std::uint8_t chk = 0xA5 ^ 0x02 ^ 0x06 ^ 0x05 ^ 0x00 ^ 0x80;
    EXPECT_EQ(Of(f.frame()), (Bytes{0x02, 0x06, 0x05, 0x00, 0x80, chk}));
    EXPECT_EQ(f.GetNormalLength(), 6);
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_TRUE(f.payload().empty());
    EXPECT_EQ(f.CalculateChkSUM(), 0);
}

TEST(MainFrame, RequestsOfEveryLegalLengthAreBuiltAndValidate) {
    for (std::uint32_t n : {0u, 1u, 2u, 128u, 200u, 240u, 241u}) {
        const Bytes payload = Pattern(n);
        const SCommunicationProtocol f(0x33, payload.data(), n, 0x0A, 0x0B);
        ASSERT_EQ(f.GetNormalLength(), n + 6) << n;
        EXPECT_EQ(f.GetLength(), n);
        EXPECT_EQ(SCommunicationProtocol::CalculateMsgLength(n), n + 6);
        EXPECT_EQ(Of(f.payload()), payload);
        EXPECT_EQ(f.frame().size(), n + 6);
        EXPECT_EQ(f.data()[0], 0x02);
        EXPECT_EQ(f.data()[2], 0x0B) << "destination";
        EXPECT_EQ(f.data()[3], 0x0A) << "source";
        EXPECT_EQ(f.data()[4], 0x33);
        EXPECT_EQ(f.CalculateChkSUM(), 0) << "a complete frame checks to zero";
        // Validation does not tell requests from replies here: a frame passes when command and
        // destination match, so a request validates for its own addressee.
        EXPECT_TRUE(f.IsValid(0x33, 0x0B));
    }
}

TEST(MainFrame, PayloadBeyond241BytesRaisesWithoutWriting) {
    std::array<std::uint8_t, 242> big{};
    EXPECT_THROW(SCommunicationProtocol(0x01, big.data(), 242, 0, 1), CExceptionCommunication_MessageIsToLong);
    // Lengths that wrap to a small frame length must not slip through.
    for (std::uint32_t n : {0xFFFFFFFAu, 0xFFFFFFFBu, 0xFFFFFFFFu, 0x80000000u, 1000u}) {
        // Adding 6 in 32 bits turns 0xFFFFFFFA into 0 and 0xFFFFFFFF into 5, so the limit has to
        // be applied to the payload length itself. It must also come before the copy, since most
        // of these lengths exceed the 242 bytes behind the pointer.
        EXPECT_THROW(SCommunicationProtocol(0x01, big.data(), n, 0, 1), CExceptionCommunication_MessageIsToLong)
            << n;
    }
    try {
        SCommunicationProtocol(0x01, big.data(), 242, 0, 1);
    } catch (const CExceptionBase& e) {
        // Caught through the base class, the exception still reports the name of the derived one.
        EXPECT_STREQ(e.GetName(), "CExceptionCommunication_MessageIsToLong");
        EXPECT_STREQ(e.what(), "CExceptionCommunication_MessageIsToLong");
    }
}

TEST(MainFrame, ValidationChecksChecksumCommandAndDestination) {
    const Bytes payload{0x10, 0x20, 0x30};
    const SCommunicationProtocol reply(0x44, payload.data(), 3, 0x07, 0x00); // a device's reply to us
    EXPECT_TRUE(reply.IsValid(0x44, 0x00));
    EXPECT_FALSE(reply.IsValid(0x45, 0x00)) << "another command";
    EXPECT_FALSE(reply.IsValid(0x44, 0x01)) << "addressed to someone else";

    // Destination 0xFF is the broadcast address and matches whatever own address is passed.
    const SCommunicationProtocol toAll(0x44, payload.data(), 3, 0x07, 0xFF);
    for (std::uint8_t own : U8s{0x00, 0x01, 0x7F, 0xFE}) EXPECT_TRUE(toAll.IsValid(0x44, own)) << static_cast<int>(own);

    // The source is not checked.
    for (std::uint8_t src : U8s{0x00, 0x07, 0xFF}) {
        EXPECT_TRUE(SCommunicationProtocol(0x44, payload.data(), 3, src, 0x00).IsValid(0x44, 0x00));
    }

    // Any single bit off anywhere in the frame breaks it.
    const Bytes good = Of(reply.frame());
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Changing the length also changes which bytes the checksum covers, so a flip there does
        // not simply leave a non-zero sum as it does for the other bytes.
        if (i == 1) continue; // the length byte: see the next test
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bad = good;
            bad[i] = static_cast<std::uint8_t>(bad[i] ^ (1u << bit));
            EXPECT_FALSE(FromBytes<SCommunicationProtocol>(bad).IsValid(0x44, 0x00)) << "byte " << i << " bit " << bit;
        }
    }
}

TEST(MainFrame, LengthsOutsideTheFrameLimitsNeverValidate) {
    // A frame whose length byte says 248..255 would reach past the buffer.
    for (unsigned n = 248; n <= 255; ++n) {
        SCommunicationProtocol f;
        f.data()[0] = 0x02;
        f.data()[1] = static_cast<std::uint8_t>(n);
        f.data()[4] = 0x10;
        // Make the XOR over the whole buffer zero, as if the frame were intact.
        std::uint8_t x = 0xA5;
        // The last buffer byte is set to the XOR of the seed and all bytes before it, which brings
        // the total to zero. A checksum limited to the buffer would then pass, leaving the length
        // limit to reject the frame.
        for (std::size_t i = 0; i + 1 < SCommunicationProtocol::BufferSize; ++i) x ^= f.data()[i];
        f.data()[SCommunicationProtocol::BufferSize - 1] = x;
        EXPECT_FALSE(f.IsValid(0x10, 0x00)) << n;
        // The accessors have to stay inside the buffer even for a frame that IsValid refuses,
        // since they can be called without it.
        EXPECT_LE(f.GetLength(), SCommunicationProtocol::MaxPayload) << n;
        EXPECT_LE(f.payload().data() + f.payload().size(), f.data() + SCommunicationProtocol::BufferSize);
        EXPECT_LE(f.frame().size(), SCommunicationProtocol::BufferSize);
    }
    for (unsigned n = 0; n < 6; ++n) {
        SCommunicationProtocol f;
        f.data()[0] = 0x02;
        f.data()[1] = static_cast<std::uint8_t>(n);
        // XORing the current sum into the last covered byte brings the sum to zero. Below 3 that
        // byte would be the length or the start byte, or would not exist, so those cases stay as
        // they are.
        if (n >= 3) f.data()[n - 1] ^= f.CalculateChkSUM(); // an intact checksum over the n bytes
        // Every command is tried together with the destination the frame carries, so neither can
        // be the reason for refusal. At length 5 the checksum lands in byte 4, the command's
        // place, and one of the 256 values is sure to match it.
        for (int cmd = 0; cmd < 256; ++cmd) {
            ASSERT_FALSE(f.IsValid(static_cast<std::uint8_t>(cmd), f.data()[2])) << n << " " << cmd;
        }
        EXPECT_EQ(f.GetLength(), 0u) << n;
        EXPECT_TRUE(f.payload().empty()) << n;
    }
}

TEST(MainFrame, EmptyFrameHasZeroLengthAndCopiesAreWhole) {
    const SCommunicationProtocol empty;
    EXPECT_EQ(empty.GetNormalLength(), 0);
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_TRUE(empty.payload().empty());
    EXPECT_TRUE(empty.frame().empty());
    // With no bytes covered the sum is the bare seed.
    EXPECT_EQ(empty.CalculateChkSUM(), 0xA5);
    EXPECT_FALSE(empty.IsValid(0, 0));
    for (std::size_t i = 0; i < SCommunicationProtocol::BufferSize; ++i) ASSERT_EQ(empty.data()[i], 0) << i;

    const Bytes payload = Pattern(10);
    SCommunicationProtocol a(0x12, payload.data(), 10, 1, 2);
    a.data()[200] = 0x77; // beyond the frame: copied too
    const SCommunicationProtocol b = a;
    EXPECT_EQ(std::memcmp(a.data(), b.data(), SCommunicationProtocol::BufferSize), 0);
}

// ---- P9 frame ----

TEST(P9Frame, RequestHeaderCarriesTheLengthForEveryLegalPayload) {
    // The header's low half is the total length, n + 5, and its high half is 2 in a request: n = 0
    // gives 0x25 and n = 10 gives 0x2F. That nibble is then full, hence the limit of 10.
    // CalculateMsgLength yields n + 6, one more than GetNormalLength, so the two are not
    // interchangeable.
    for (std::uint32_t n = 0; n <= 10; ++n) {
        const Bytes payload = Pattern(n);
        const SCommunicationProtocol_P9 f(0x20, payload.data(), n, 0x00, 0x03);
        ASSERT_EQ(f.data()[0], 0x25 + n) << n;
        EXPECT_EQ(f.GetNormalLength(), n + 5);
        EXPECT_EQ(f.GetLength(), n);
        EXPECT_EQ(SCommunicationProtocol_P9::CalculateMsgLength(n), n + 6);
        EXPECT_EQ(f.data()[1], 0x03) << "destination";
        EXPECT_EQ(f.data()[2], 0xF0) << "0xF0 | own address 0";
        EXPECT_EQ(f.data()[3], 0x20);
        EXPECT_EQ(Of(f.payload()), payload);
        EXPECT_EQ(f.frame().size(), n + 5);
        EXPECT_EQ(f.CalculateChkSUM(), 0);
        // Unlike the main frame, the sum starts from 0, not 0xA5.
        std::uint8_t x = 0;
        for (std::uint32_t i = 0; i + 1 < n + 5; ++i) x ^= f.data()[i];
        EXPECT_EQ(f.data()[n + 4], x) << "the checksum is the last byte of the frame";
    }
    EXPECT_EQ(SCommunicationProtocol_P9(0x20, nullptr, 0, 0x05, 0x03).data()[2], 0xF5);
}

TEST(P9Frame, PayloadBeyond10BytesRaises) {
    std::array<std::uint8_t, 64> big{};
    // 11 + 5 = 16 no longer fits the length nibble, and 27 + 5 = 32 would leave it at 0. The
    // largest values would wrap to small lengths when the overhead is added.
    for (std::uint32_t n : {11u, 12u, 26u, 27u, 242u, 0xFFFFFFFAu, 0xFFFFFFFFu}) {
        EXPECT_THROW(SCommunicationProtocol_P9(0x01, big.data(), n, 0, 1), CExceptionCommunication_MessageIsToLong)
            << n;
    }
}

// Builds a reply by hand, since the frame's constructor writes request headers. The high half of a
// reply header is 4; two payload bytes give 0x47. The payload must not exceed 10 bytes, or its
// length would spill into that half.
Bytes P9Reply(std::uint8_t replyCommand, std::uint8_t destination, const Bytes& payload) {
    Bytes f{static_cast<std::uint8_t>(0x40 | (payload.size() + 5)), destination, 0xF3, replyCommand};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t x = 0;
    for (auto b : f) x ^= b;
    f.push_back(x);
    return f;
}

TEST(P9Frame, ReplyValidatesWithCommandPlusOneAndOwnOrBroadcastAddress) {
    const Bytes payload{0x01, 0x02};
    auto valid = [](const Bytes& bytes, std::uint8_t cmd, std::uint8_t own) {
        return FromBytes<SCommunicationProtocol_P9>(bytes).IsValid(cmd, own);
    };
    const Bytes reply = P9Reply(0x21, 0x00, payload);
    EXPECT_TRUE(valid(reply, 0x20, 0x00));
    EXPECT_FALSE(valid(reply, 0x21, 0x00)) << "the same code is not the reply's";
    EXPECT_FALSE(valid(reply, 0x20, 0x01));
    // In this format 0xF0 is the broadcast destination, where the main frame uses 0xFF.
    for (std::uint8_t own : U8s{0x00, 0x05, 0xFF}) EXPECT_TRUE(valid(P9Reply(0x21, 0xF0, payload), 0x20, own));
    // The comparison needs more than 8 bits: 0xFF + 1 is 256, which no reply byte equals, so
    // command 0xFF has no valid reply.
    EXPECT_FALSE(valid(P9Reply(0x00, 0x00, payload), 0xFF, 0x00)) << "0xFF + 1 does not wrap to 0";
    EXPECT_TRUE(valid(P9Reply(0xFF, 0x00, payload), 0xFE, 0x00));

    const SCommunicationProtocol_P9 parsed = FromBytes<SCommunicationProtocol_P9>(reply);
    EXPECT_EQ(parsed.GetLength(), 2u);
    EXPECT_EQ(Of(parsed.payload()), payload);

    for (std::size_t i = 0; i < reply.size(); ++i) {
        if (i == 0) continue; // the header's length nibble changes the frame itself
        Bytes bad = reply;
        bad[i] ^= 0x10;
        EXPECT_FALSE(valid(bad, 0x20, 0x00)) << i;
    }
}

TEST(P9Frame, EmptyAndShortFramesHaveZeroLength) {
    const SCommunicationProtocol_P9 empty;
    EXPECT_EQ(empty.GetNormalLength(), 0);
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_TRUE(empty.payload().empty());
    // Without a seed an empty frame already sums to zero, so the checksum alone would not refuse
    // it.
    EXPECT_EQ(empty.CalculateChkSUM(), 0);
    EXPECT_FALSE(empty.IsValid(0, 0));
    for (std::size_t i = 0; i < SCommunicationProtocol_P9::BufferSize; ++i) ASSERT_EQ(empty.data()[i], 0) << i;
    // Length nibbles 0, 1 and 4 are below the 5 bytes of overhead; subtracting that unchecked
    // would give a huge payload length.
    for (std::uint8_t header : U8s{0x40, 0x41, 0x44}) {
        SCommunicationProtocol_P9 f;
        f.data()[0] = header;
        EXPECT_EQ(f.GetLength(), 0u);
        EXPECT_TRUE(f.payload().empty());
        EXPECT_FALSE(f.IsValid(0xFF, 0x00));
    }
}

TEST(TransportExceptions, CarryTheirNames) {
    EXPECT_STREQ(CExceptionCommunication_UnusableDevice().GetName(), "CExceptionCommunication_UnusableDevice");
    EXPECT_STREQ(CExceptionCommunication_OperationFail().GetName(), "CExceptionCommunication_OperationFail");
    const CExceptionCommunication_MessageIsToLong original;
    const CExceptionCommunication_MessageIsToLong copy = original;
    // This compares the pointers themselves, not the text as the checks above do.
    EXPECT_EQ(copy.GetName(), original.GetName()) << "copying copies the name pointer";
}

} // namespace
