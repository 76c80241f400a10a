// The exchange kit every driver is written with: each pattern in both frame
// formats, what a status, an echo or a lost exchange does to the host record,
// a closed channel, and the retry of long transfers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverbase/DriverKit.h"
#include "testsupport/ScriptedLine.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace TestSupport;
using Telvik::IO::CommunicationInterfaces::WireRecord;
using FieldCodec = DriverKit::FieldCodec;

namespace {

using ByteVector = std::vector<std::uint8_t>;

// A four-byte record: status, one byte, one 16-bit field.
struct SProbe : WireRecord<4> {};
// The host side of SProbe. The kit fills errors itself from the reply's status byte, so the layout
// below lists just the two value fields.
struct Probe {
    KaErrors errors = no_errors;
    std::uint8_t bValue = 0;
    std::uint16_t wValue = 0;
};
// One layout serves both directions: a reading codec stores into p, a writing codec takes from it.
// The numbers are byte offsets in the record, starting at 1 because byte 0 is the status. On this
// channel wValue 0x1234 travels as 0x34 at offset 2 and 0x12 at offset 3.
void ProbeLayout(FieldCodec& c, Probe& p) {
    c.u8(1, p.bValue);
    c.u16(2, p.wValue);
}

// A driver that never identified: the channel stays least significant byte first.
class Kit : public ::testing::TestWithParam<Format> {
protected:
    FrameFormat format() const { return GetParam() == Format::P9 ? FrameFormat::P9 : FrameFormat::Main; }
    DriverKit kit() { return DriverKit(driver, format()); }
    // Scripts the exchange in the format under test, so the test bodies need no branch of their
    // own. The reference lets the caller chain reply or noReply onto it.
    Expectation& expect(std::uint8_t command, ByteVector request) {
        return GetParam() == Format::P9 ? port.expectP9(command, std::move(request))
                                        : port.expect(command, std::move(request));
    }
    // The port gathers its complaints as text while a test runs. Comparing with the empty string
    // here fails the test and prints them.
    void TearDown() override { EXPECT_EQ(port.problems(), ""); }

    // The order of these members matters, since they are initialised from top to bottom: port and
    // driver are both built from line.
    ScriptedLine line{1};
    ScriptedPort& port = line.port();
    DeviceDriverBase driver{line.envelope(), false};
};
// Supplies the suffix of each generated test name. GoogleTest accepts letters, digits and
// underscores there, and the suffixes must differ.
const char* formatName(const ::testing::TestParamInfo<Format>& p) {
    return p.param == Format::P9 ? "P9" : "Main";
}
INSTANTIATE_TEST_SUITE_P(Formats, Kit, ::testing::Values(Format::Main, Format::P9), formatName);

struct PatternCase {
    const char* name;
    std::uint8_t command;
    ByteVector request;     // expected on the line
    ByteVector reply;       // the device's answer
    std::uint32_t capacity; // the reply record's size
    KaErrors result;
    std::function<KaErrors(DriverKit&)> run;
};

TEST_P(Kit, EveryPatternTravelsInTheKitsFrameFormat) {
    Probe probe;
    std::int32_t count = 0;
    const PatternCase cases[] = {
        {"Read",
         0x10,
         {},
         {0x00, 7, 0x34, 0x12},
         4,
         no_errors,
         [&](DriverKit& k) { return k.Read<SProbe>(0x10, probe, ProbeLayout); }},
        {"Read indexed",
         0x12,
         {5},
         {0x00, 7, 0, 0},
         4,
         no_errors,
         [&](DriverKit& k) { return k.Read<SProbe>(0x12, DriverKit::Indexed(0x105), probe, ProbeLayout); }},
        {"ReadPlain",
         0x14,
         {},
         {1, 2, 3, 4},
         4,
         no_errors,
         [&](DriverKit& k) { return k.ReadPlain<SProbe>(0x14, probe, ProbeLayout); }},
        {"ReadChecked",
         0x16,
         {3},
         {0x00, 3, 0, 0},
         4,
         no_errors,
         [&](DriverKit& k) { return k.ReadChecked<SProbe>(0x16, 3, probe, ProbeLayout); }},
        {"ReadEntry",
         0x18,
         {2},
         {2, 9, 0, 0},
         4,
         no_errors,
         [&](DriverKit& k) { return k.ReadEntry<SProbe>(0x18, 2, probe, ProbeLayout); }},
        {"Count",
         0x18,
         {0xFF},
         {6, 0xFD},
         4,
         no_errors,
         [&](DriverKit& k) { return k.Count<SProbe>(0x18, count, DriverKit::CountKind::Strict); }},
        {"Write",
         0x20,
         {0, 7, 0x34, 0x12},
         {0xFE},
         1,
         write_access_denied,
         [&](DriverKit& k) {
             Probe p{data_record_corrupted, 7, 0x1234}; // the status is never sent
             return k.Write<SProbe>(0x20, p, ProbeLayout);
         }},
        {"Action", 0x22, {}, {0x00}, 1, no_errors, [&](DriverKit& k) { return k.Action(0x22); }},
        {"ActionIndexed",
         0x24,
         {4},
         {0x00},
         1,
         no_errors,
         [&](DriverKit& k) { return k.ActionIndexed(0x24, 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect(c.command, c.request).reply(c.reply);
        DriverKit k = kit();
        EXPECT_EQ(c.run(k), c.result);
        ASSERT_FALSE(port.exchanges().empty());
        EXPECT_EQ(port.last().format, GetParam());
        EXPECT_EQ(port.last().capacity, c.capacity);
    }
    EXPECT_EQ(count, 6);
}

// An error status does not stop the decoding: 0xFF becomes data_record_corrupted in both the
// result and the record, while 7 and 0x1234 are stored as well.
TEST_P(Kit, AReadStoresItsStatusAndDecodesTheFieldsEvenWhenItIsAnError) {
    Probe probe;
    expect(0x10, {}).reply({0xFF, 7, 0x34, 0x12});
    EXPECT_EQ(kit().Read<SProbe>(0x10, probe, ProbeLayout), data_record_corrupted);
    EXPECT_EQ(probe.errors, data_record_corrupted);
    EXPECT_EQ(probe.bValue, 7);
    EXPECT_EQ(probe.wValue, 0x1234);

    // Another decoder: process-control statuses pass unlisted bytes through.
    expect(0x10, {}).reply({0x42, 8});
    EXPECT_EQ(kit().Read<SProbe>(0x10, probe, ProbeLayout, DriverKit::Iterop), KaErrors{0x42});
    EXPECT_EQ(probe.errors, KaErrors{0x42});
    // Only bytes 0 and 1 arrived. The field at offset 2 is still decoded, which replaces the
    // 0x1234 left by the first read.
    EXPECT_EQ(probe.wValue, 0); // a short reply reads as zeros
}

// Reads report read_data_fail and writes write_data_fail, so the caller can tell the direction.
// Neither the record, its errors field included, nor the count may change.
TEST_P(Kit, ALostExchangeGivesTheFailureCodeAndLeavesTheRecord) {
    // Values that differ from the defaults of Probe, so that a reset would show up as well as a
    // stray decode.
    const Probe before{index_read_invalid, 3, 4};
    Probe probe = before;
    std::int32_t count = 77;
    const std::function<KaErrors(DriverKit&)> reads[] = {
        [&](DriverKit& k) { return k.Read<SProbe>(0x10, probe, ProbeLayout); },
        [&](DriverKit& k) { return k.ReadPlain<SProbe>(0x10, probe, ProbeLayout); },
        [&](DriverKit& k) { return k.ReadChecked<SProbe>(0x10, 1, probe, ProbeLayout); },
        [&](DriverKit& k) { return k.ReadEntry<SProbe>(0x10, 1, probe, ProbeLayout); },
        [&](DriverKit& k) { return k.Count<SProbe>(0x10, count); },
    };
    for (const auto& read : reads) {
        port.expectAny().noReply();
        DriverKit k = kit();
        EXPECT_EQ(read(k), read_data_fail);
    }
    const std::function<KaErrors(DriverKit&)> writes[] = {
        [&](DriverKit& k) { return k.Write<SProbe>(0x20, probe, ProbeLayout); },
        [&](DriverKit& k) { return k.Action(0x22); },
        [&](DriverKit& k) { return k.ActionIndexed(0x24, 1); },
    };
    for (const auto& write : writes) {
        port.expectAny().noReply();
        DriverKit k = kit();
        EXPECT_EQ(write(k), write_data_fail);
    }
    EXPECT_EQ(probe.errors, before.errors);
    EXPECT_EQ(probe.bValue, before.bValue);
    EXPECT_EQ(probe.wValue, before.wValue);
    EXPECT_EQ(count, 77);
}

// No exchange is scripted here. The bare Exchange reports read_data_fail, while Write and Action
// turn a lost exchange into write_data_fail.
TEST_P(Kit, OnAClosedChannelNothingIsSent) {
    line.closeChannel(line.envelope());
    Probe probe;
    std::int32_t count = 0;
    SProbe reply;
    EXPECT_EQ(kit().Exchange(0x10, reply), read_data_fail);
    EXPECT_EQ(kit().Read<SProbe>(0x10, probe, ProbeLayout), read_data_fail);
    EXPECT_EQ(kit().Count<SProbe>(0x10, count), read_data_fail);
    EXPECT_EQ(kit().Write<SProbe>(0x20, probe, ProbeLayout), write_data_fail);
    EXPECT_EQ(kit().Action(0x22), write_data_fail);
    EXPECT_TRUE(port.exchanges().empty());
}

// Shared by the two echo tests. A bValue still at 99 proves that the layout did not run.
struct EchoCase {
    const char* name;
    ByteVector reply;
    KaErrors result;
    std::uint8_t bValue; // afterwards (it starts at 99)
};

// Byte 1 is both the echo and bValue here. Channel 7 is requested; an answer for 8 with a good
// status gives index_out_of_range, yet bValue becomes 8. When the echo matches, the device's own
// error status is kept.
TEST_P(Kit, AChannelEchoTurnsTheStatusIntoIndexOutOfRangeAndDecodesAllTheSame) {
    const EchoCase cases[] = {
        {"echo matches", {0x00, 7, 0}, no_errors, 7},
        {"another channel", {0x00, 8, 0}, index_out_of_range, 8},
        {"an error status, echo matches", {0xFF, 7, 0}, data_record_corrupted, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect(0x16, {7}).reply(c.reply);
        Probe probe;
        probe.bValue = 99;
        EXPECT_EQ(kit().ReadChecked<SProbe>(0x16, 7, probe, ProbeLayout), c.result);
        EXPECT_EQ(probe.errors, c.result);
        EXPECT_EQ(probe.bValue, c.bValue);
    }
}

// Unlike a checked read, a list entry with the wrong echo leaves the record alone. Entry 5 is
// requested and the last argument puts the echo at byte 2, so a 6 there keeps bValue at 99.
// Without that argument the echo is byte 0, as in the final exchange.
TEST_P(Kit, AListEntryIsDecodedOnlyWhenItsEchoMatchesAtTheOffsetGiven) {
    const EchoCase cases[] = {
        {"echo at 2 matches", {0x00, 7, 5}, no_errors, 7},
        {"echo at 2 differs", {0x00, 7, 6}, index_out_of_range, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect(0x18, {5}).reply(c.reply);
        Probe probe;
        probe.bValue = 99;
        EXPECT_EQ(kit().ReadEntry<SProbe>(0x18, 5, probe, ProbeLayout, 2), c.result);
        EXPECT_EQ(probe.bValue, c.bValue);
    }
    // A layout that returns the entry's own status.
    expect(0x18, {5}).reply({5, 0xFE});
    Probe probe;
    // When the layout returns a status, ReadEntry passes it on: the echo 5 matches, then byte 1,
    // 0xFE, becomes write_access_denied.
    EXPECT_EQ(kit().ReadEntry<SProbe>(0x18, 5, probe,
                                      [](FieldCodec& c, Probe&) { return DriverKit::Result(c.get_u8(1)); }),
              write_access_denied);
}

// The last argument is the offset of the status. With 2, the reply 6, 0x00, 0xFD gives a count of
// 6, while 6, 0xFD, 0x00 is refused. The refusal sets count to 0, in contrast to a lost exchange,
// which leaves it as it was.
TEST_P(Kit, AStrictCountLooksForTheOutOfRangeStatusWhereItIsTold) {
    std::int32_t count = 77;
    expect(0x30, {0xFF}).reply({6, 0x00, 0xFD});
    EXPECT_EQ(kit().Count<SProbe>(0x30, count, DriverKit::CountKind::Strict, 2), no_errors);
    EXPECT_EQ(count, 6);
    expect(0x30, {0xFF}).reply({6, 0xFD, 0x00});
    EXPECT_EQ(kit().Count<SProbe>(0x30, count, DriverKit::CountKind::Strict, 2), operation_fail);
    EXPECT_EQ(count, 0);
}

// ---- long transfers ----

struct RetryCase {
    const char* name;
    std::vector<KaErrors> results;  // what the part gives, call by call
    std::optional<KaErrors> result; // nullopt: Exception_DeviceNotRespond
    int calls;
};

TEST(KitTransfer, APartIsTriedOnceMoreThenTheDeviceCountsAsGone) {
    const RetryCase cases[] = {
        {"first try", {no_errors}, no_errors, 1},
        {"a device status that is no failure", {data_record_corrupted}, data_record_corrupted, 1},
        {"a second failure of another kind",
         {read_data_fail, index_read_invalid, no_errors},
         std::nullopt,
         2},
        {"second try succeeds", {write_data_fail, no_errors}, no_errors, 2},
        {"both fail", {read_data_fail, read_data_fail, no_errors}, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const auto part = [&] { return c.results.at(static_cast<std::size_t>(calls++)); };
        if (c.result) {
            EXPECT_EQ(DriverKit::TwiceOrThrow(part), *c.result);
        } else {
            EXPECT_THROW(DriverKit::TwiceOrThrow(part), Exception_DeviceNotRespond);
        }
        EXPECT_EQ(calls, c.calls);
    }
}

// ---- field helpers ----

TEST(KitFields, TextToTheEndBooleansOfOneAndBitFlags) {
    struct SText : WireRecord<6> {};
    SText r;
    r.bytes = {0x01, 'A', 'B', 'C', 'D', 'E'}; // no terminator: the record's end stops the text
    const FieldCodec c = FieldCodec::Reader(r, {});
    EXPECT_EQ(DriverKit::TextToEnd(c, 1), "ABCDE");
    r.bytes[3] = 0;
    EXPECT_EQ(DriverKit::TextToEnd(FieldCodec::Reader(r, {}), 1), "AB");

    for (const auto& [byte, expected] :
         {std::pair{0x00, false}, {0x01, true}, {0x02, false}, {0xFF, false}}) {
        r.bytes[0] = static_cast<std::uint8_t>(byte);
        FieldCodec reader = FieldCodec::Reader(r, {});
        bool v = !expected;
        DriverKit::BooleanOne(reader, 0, v);
        EXPECT_EQ(v, expected) << byte;
    }
    SText w;
    FieldCodec writer = FieldCodec::Writer(w, {});
    bool on = true;
    DriverKit::BooleanOne(writer, 0, on);
    std::array<bool, 4> flags{true, false, true, true};
    DriverKit::BitFlags(writer, 1, flags);
    EXPECT_EQ(w.bytes[0], 1);
    EXPECT_EQ(w.bytes[1], 0x0D);
    std::array<bool, 4> back{};
    FieldCodec reader = FieldCodec::Reader(w, {});
    DriverKit::BitFlags(reader, 1, back);
    EXPECT_EQ(back, flags);
}

} // namespace

namespace {

// A reply too short to hold what the pattern reads first (the status byte, or
// the echo it compares) is a failed exchange, not zeros taken for an answer;
// one byte more and the pattern decodes it.
TEST_P(Kit, AReplyWithoutItsStatusOrEchoIsAFailedExchange) {
    Probe probe{operation_fail, 7, 7};
    std::int32_t count = 77;
    const PatternCase cases[] = {
        {"Read",
         0x10,
         {},
         {},
         4,
         read_data_fail,
         [&](DriverKit& k) { return k.Read<SProbe>(0x10, probe, ProbeLayout); }},
        {"ReadChecked, the echo missing",
         0x16,
         {3},
         {0x00},
         4,
         read_data_fail,
         [&](DriverKit& k) { return k.ReadChecked<SProbe>(0x16, 3, probe, ProbeLayout); }},
        {"ReadEntry",
         0x18,
         {2},
         {},
         4,
         read_data_fail,
         [&](DriverKit& k) { return k.ReadEntry<SProbe>(0x18, 2, probe, ProbeLayout); }},
        {"Count",
         0x1A,
         {0xFF},
         {},
         4,
         read_data_fail,
         [&](DriverKit& k) { return k.Count<SProbe>(0x1A, count); }},
        {"Write",
         0x1C,
         {0, 7, 7, 0},
         {},
         1,
         write_data_fail,
         [&](DriverKit& k) { return k.Write<SProbe>(0x1C, probe, ProbeLayout); }},
        {"Action", 0x1E, {}, {}, 1, write_data_fail, [&](DriverKit& k) { return k.Action(0x1E); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect(c.command, c.request).reply(c.reply);
        DriverKit k = kit();
        EXPECT_EQ(c.run(k), c.result);
        EXPECT_EQ(probe.errors, operation_fail); // the host record as it was
        EXPECT_EQ(count, 77);
    }
    // The status byte alone: decoded, the rest as zeros.
    expect(0x10, {}).reply({0x00});
    DriverKit k = kit();
    EXPECT_EQ(k.Read<SProbe>(0x10, probe, ProbeLayout), no_errors);
    EXPECT_EQ(probe.bValue, 0);
    expect(0x1E, {}).reply({0x00});
    EXPECT_EQ(k.Action(0x1E), no_errors);
}

} // namespace
