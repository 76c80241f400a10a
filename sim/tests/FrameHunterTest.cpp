// The device's frame hunt on byte streams, fed in every chunking.

#include <gtest/gtest.h>

#include "ctlrsim/Framing.h"

using namespace ctlrsim;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length byte counts the whole frame, checksum included, hence payload plus 6. For main(1, 0)
// the bytes are 02 06 01 00 00, and XORing them into 0xA5 gives the checksum 0xA0.
Bytes main(std::uint8_t dest, std::uint8_t cmd, Bytes payload = {}) {
    Bytes f{0x02, static_cast<std::uint8_t>(payload.size() + 6), dest, 0x00, cmd};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t x = 0xA5;
    for (auto b : f) x ^= b;
    f.push_back(x);
    return f;
}

// The low half of the first byte is the frame's full length: 0x25 means five bytes without
// payload. More than 10 payload bytes would carry into the high half.
Bytes p9(std::uint8_t dest, std::uint8_t cmd, Bytes payload = {}) {
    Bytes f{static_cast<std::uint8_t>(0x25 + payload.size()), dest, 0xF0, cmd};
    f.insert(f.end(), payload.begin(), payload.end());
    std::uint8_t x = 0;
    for (auto b : f) x ^= b;
    f.push_back(x);
    return f;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// "M<cmd>" or "P<cmd>" per request found.
std::string hunt(const Bytes& stream, std::size_t chunk, bool abandonAtEnd) {
    FrameHunter h;
    std::string found;
    // One Feed can complete several frames, so Next is called until it has nothing more.
    auto drain = [&] {
        while (auto r = h.Next())
            found += (r->kind == FrameKind::Main ? "M" : "P") + std::to_string(r->command) + " ";
    };
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        h.Feed(std::span<const std::uint8_t>(stream.data() + at, n), SteadyClock::now());
        drain();
    }
    // Abandoning a false start can uncover a frame behind it, so the hunt is drained after each
    // Abandon until nothing is pending.
    while (abandonAtEnd && h.Pending()) {
        h.Abandon();
        drain();
    }
    return found;
}

struct Case {
    const char* name;
    Bytes stream;
    bool abandonAtEnd; // the line goes quiet at the end
    const char* expected;
};

TEST(FrameHunter, FindsRequestsBehindGarbageInAnyChunking) {
    Bytes badSum = main(1, 7);
    badSum.back() ^= 1;
    Bytes badP9Source = p9(1, 8);
    badP9Source[2] = 0x00;
    // In the false start, 02 F0 announces 240 bytes while only eight are there, so the frame
    // behind it appears only after Abandon. The short length, 3, is below the six bytes of an
    // empty frame. The longest frame has 241 + 6 = 247 bytes, and its payload is made of start
    // bytes that must not be taken for new frames.
    const Case cases[] = {
        {"two main frames", join({main(1, 0), main(2, 4, {1, 2, 3})}), false, "M0 M4 "},
        {"junk before", join({{0x00, 0xFF, 0x41, 0x13}, main(1, 0x60)}), false, "M96 "},
        {"short length", join({{0x02, 0x03}, main(1, 2)}), false, "M2 "},
        {"bad checksum then good", join({badSum, main(1, 6)}), false, "M6 "},
        {"P9 and main", join({p9(5, 0), main(1, 0), p9(5, 0x32, {1, 2})}), false, "P0 M0 P50 "},
        {"P9 source without 0xF0", join({badP9Source, p9(5, 2)}), false, "P2 "},
        {"false start hides a frame until the line goes quiet", join({{0x02, 0xF0}, main(1, 0x10)}), true, "M16 "},
        {"longest main frame", main(1, 0x90, Bytes(241, 0x02)), false, "M144 "},
    };
    // 512 exceeds the longest stream, so that chunking feeds everything at once; 1 and 3 split
    // frames at many places.
    for (const auto& c : cases)
        for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{512}})
            EXPECT_EQ(hunt(c.stream, chunk, c.abandonAtEnd), c.expected) << c.name << ", chunks of " << chunk;
}

TEST(FrameHunter, KeepsThePayloadTheSourceAndTheFirstByteTime) {
    FrameHunter h;
    const auto t0 = SteadyClock::now();
    const Bytes f = main(9, 0x11, {1, 2, 3});
    // Only the start and length bytes arrive first: no frame yet, but something pending. The frame
    // must later carry this time, not that of the second Feed.
    h.Feed(std::span<const std::uint8_t>(f.data(), 2), t0);
    EXPECT_FALSE(h.Next());
    EXPECT_TRUE(h.Pending());
    h.Feed(std::span<const std::uint8_t>(f.data() + 2, f.size() - 2), t0 + std::chrono::milliseconds(5));
    auto r = h.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->destination, 9);
    EXPECT_EQ(r->payload, (Bytes{1, 2, 3}));
    EXPECT_EQ(r->frame, f);
    EXPECT_EQ(r->firstByteAt, t0);
    EXPECT_FALSE(h.Pending());

    const Bytes q = p9(0xF0, 0x00);
    h.Feed(q, t0);
    r = h.Next();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->IsBroadcast());
    // The source byte on the wire is 0xF0; the request reports it without the marker bits.
    EXPECT_EQ(r->source, 0);
}

} // namespace
