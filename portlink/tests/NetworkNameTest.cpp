// The names of network ports and the Telnet codec of RFC 2217, in place.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/NetworkAllowance.h"
#include "platform/NetworkName.h"
#include "portlink/Telnet.h"

namespace cil = Telvik::IO::CommunicationInterfaces;
namespace tn = cil::platform::telnet;

namespace {

TEST(NetworkPortName, PartsAndRefusals) {
    struct Case {
        const char* name;
        bool ok;
        cil::platform::NetworkKind kind;
        const char* host;
        const char* port;
        // Expected allowance in milliseconds. A name that gives none is expected to yield 60.
        std::uint32_t allowance;
    };
    using K = cil::platform::NetworkKind;
    // The refused ports 0 and 65536 lie just outside the range 1 to 65535. A literal IPv6 host
    // needs brackets, which are stripped from the parsed host; without them its colons cannot be
    // told from the one before the port. In refused rows the fields after ok are placeholders that
    // are not compared.
    const Case cases[] = {
        {"tcp://127.0.0.1:4001", true, K::RawTcp, "127.0.0.1", "4001", 60},
        {"socket://gateway.local:23", true, K::RawTcp, "gateway.local", "23", 60},
        {"rfc2217://10.0.0.7:2217?allowance=20", true, K::Rfc2217, "10.0.0.7", "2217", 20},
        {"tcp://[::1]:4001?connect=100&allowance=0", true, K::RawTcp, "::1", "4001", 0},
        {"tcp://127.0.0.1", false, K::RawTcp, "", "", 0},
        {"tcp://:4001", false, K::RawTcp, "", "", 0},
        {"tcp://host:0", false, K::RawTcp, "", "", 0},
        {"tcp://host:65536", false, K::RawTcp, "", "", 0},
        {"tcp://host:40a1", false, K::RawTcp, "", "", 0},
        {"tcp://::1:4001", false, K::RawTcp, "", "", 0},
        {"tcp://host:4001?speed=9600", false, K::RawTcp, "", "", 0},
        {"tcp://host:4001?allowance=-1", false, K::RawTcp, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This holds for the refused rows too: IsNetworkName recognises the kind of name, and
        // ParseNetworkName decides whether its parts are acceptable.
        EXPECT_TRUE(cil::platform::IsNetworkName(c.name));
        std::string error;
        const auto n = cil::platform::ParseNetworkName(c.name, &error);
        // ASSERT rather than EXPECT, because the lines below dereference n and an empty optional
        // must not get that far.
        ASSERT_EQ(n.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(n->kind, c.kind);
        EXPECT_EQ(n->host, c.host);
        EXPECT_EQ(n->port, c.port);
        EXPECT_EQ(n->allowanceMs, c.allowance);
        // The flag records that the name itself gave an allowance, whatever its value. With
        // allowance=0 it must be true, which sets an explicit zero apart from a missing option.
        EXPECT_EQ(n->allowanceFixed, std::string(c.name).find("allowance=") != std::string::npos) << c.name;
    }
    EXPECT_FALSE(cil::platform::IsNetworkName("/dev/ttyUSB0"));
    EXPECT_FALSE(cil::platform::IsNetworkName("COM3"));
}

// Data with 0xFF doubled and commands between them come apart the same way
// however the stream is cut into pieces.
TEST(NetworkPortTelnet, DecodesAcrossEveryCut) {
    std::vector<std::uint8_t> stream;
    // Holds a lone 0xFF and two adjacent ones. Escaping doubles each of the three, so these 6
    // bytes take 9 in the stream.
    const std::vector<std::uint8_t> data = {0x02, 0xFF, 0x07, 0xFF, 0xFF, 0x00};
    tn::AppendEscaped(data, stream);
    tn::AppendOption(tn::DO, tn::OptComPort, stream);
    tn::AppendComPortBaud(tn::ServerOffset + tn::SetBaudRate, 0x0000FFFF, stream); // 0xFF inside a value
    tn::AppendEscaped(data, stream);
    // The bound is inclusive, so the first and last rounds feed one empty piece and one complete
    // stream.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        // A new decoder for each cut, so that no state from the previous round hides an error.
        tn::Decoder d;
        std::vector<std::uint8_t> got;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> options;
        std::vector<std::vector<std::uint8_t>> subs;
        const tn::Decoder::Sink sink{
            [&](std::uint8_t b) { got.push_back(b); },
            [&](std::uint8_t verb, std::uint8_t option) { options.emplace_back(verb, option); },
            [&](std::span<const std::uint8_t> s) { subs.emplace_back(s.begin(), s.end()); },
        };
        // Both calls must use the same decoder: a cut may fall between the two halves of a doubled
        // 0xFF, between a verb and its option, or inside the subnegotiation, and the state has to
        // carry over.
        d.Feed(std::span(stream).first(cut), sink);
        d.Feed(std::span(stream).subspan(cut), sink);
        // The data was appended before and after the commands, so the decoded bytes must be both
        // copies joined, with nothing of the commands in between.
        std::vector<std::uint8_t> twice = data;
        twice.insert(twice.end(), data.begin(), data.end());
        EXPECT_EQ(got, twice);
        ASSERT_EQ(options.size(), 1u);
        EXPECT_EQ(options[0], std::make_pair(tn::DO, tn::OptComPort));
        ASSERT_EQ(subs.size(), 1u);
        // 101 is the server offset 100 plus the baud command 1, followed by 65535 as four bytes,
        // high byte first. The 0xFF bytes arrive single again, without their escapes.
        EXPECT_EQ(subs[0], (std::vector<std::uint8_t>{tn::OptComPort, 101, 0, 0, 0xFF, 0xFF}));
    }
}

} // namespace

namespace {

using cil::platform::NetworkAllowance;
using us = std::chrono::microseconds;
// Gaps are passed in microseconds; this lets the test write them in milliseconds.
constexpr us ms(int n) { return us(n * 1000); }

// The allowance follows the server's gaps: at once upwards, slowly down, never
// past its bounds, and only on reads that show how the server splits.
TEST(NetworkPortAllowance, FollowsTheGapsBetweenPieces) {
    // Starts at 60 ms and may adapt, since the second argument is false.
    NetworkAllowance a(60, false);
    a.Gap(ms(48), 62, true); // a default server's split: 48 ms + a quarter
    EXPECT_EQ(a.Ms(), 60u);
    // 100 ms plus a quarter is 125 ms, taken over in one step. The 1000 ms gap below would give
    // 1250 and is held at 200.
    a.Gap(ms(100), 62, true);
    EXPECT_EQ(a.Ms(), 125u) << "a slower server is covered from its first gap";
    a.Gap(ms(1000), 62, true);
    EXPECT_EQ(a.Ms(), 200u) << "bounded";
    // The gaps were seen at 62 bytes, so a whole read of 30 bytes could not have been split there
    // and must not lower the allowance, however often it comes.
    for (int i = 0; i < 100; ++i) a.Whole(30);
    EXPECT_EQ(a.Ms(), 200u) << "reads shorter than the server's split say nothing";
    for (int i = 0; i < 8; ++i) a.Whole(62);
    EXPECT_GT(a.Ms(), 60u) << "down slowly";
    // Enough whole reads bring the value to its lower bound of 5 and no further.
    for (int i = 0; i < 60; ++i) a.Whole(80);
    EXPECT_EQ(a.Ms(), 5u) << "a server that now delivers whole replies costs the least";
    // A quarter of 2 ms would be only 0.5 ms, so the least margin of 5 ms applies and gives 7.
    a.Gap(ms(2), 62, false);
    EXPECT_EQ(a.Ms(), 7u) << "a quick piece: the gap and the least margin";

    NetworkAllowance fast(60, false);
    // Short gaps lower the allowance as well: it starts at 60 and settles near 0.6 ms plus the 5
    // ms margin, hence the limit of 6.
    for (int i = 0; i < 60; ++i) fast.Gap(us(600), 10, false); // every piece a character apart
    EXPECT_LE(fast.Ms(), 6u);

    NetworkAllowance fixed(20, true);
    // An adapting allowance would rise well above 20 on this gap and sink with the whole reads
    // after it; a fixed one follows neither.
    fixed.Gap(ms(150), 62, true);
    for (int i = 0; i < 60; ++i) fixed.Whole(100);
    EXPECT_EQ(fixed.Ms(), 20u) << "a value the user gave is kept";
}

} // namespace
