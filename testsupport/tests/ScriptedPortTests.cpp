/*
 * Checks the test support itself: the byte builder, the scripted port seen through a real channel,
 * a line registered with CommunicationList, and the identification replies. Most port tests script
 * entries first, drive them through SendAndReceive_Data, then look at the recorded outcome and at
 * what problems() reports.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "portlink/CommunicationList.h"
#include "testsupport/Bytes.h"
#include "testsupport/Identity.h"
#include "testsupport/ScriptedLine.h"

using namespace TestSupport;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

namespace {

// Records of two and one bytes, whose sizes become the reply capacities and request lengths the
// port sees.
struct Rec2 : Telvik::IO::CommunicationInterfaces::WireRecord<2> {};
struct Rec1 : Telvik::IO::CommunicationInterfaces::WireRecord<1> {};

TEST(Bytes, BuildsFieldsInEitherOrder) {
    EXPECT_EQ(Bytes(Order::Little).u16(0x0102).u32(0x03040506).vec(),
              (std::vector<std::uint8_t>{0x02, 0x01, 0x06, 0x05, 0x04, 0x03}));
    EXPECT_EQ(Bytes(Order::Big).u16(0x0102).u32(0x03040506).vec(),
              (std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    // The default order is little, so -2, which is 0xFFFE in 16 bits, ends as FE FF.
    EXPECT_EQ(Bytes().text("AB", 4).i16(-2).vec(), (std::vector<std::uint8_t>{'A', 'B', 0, 0, 0xFE, 0xFF}));
    EXPECT_EQ(Hex(Bytes().raw({0x05, 0x80, 0xFF}).vec()), "05 80 FF");
}

TEST(ScriptedPort, RecordsTheExchangeAndCopiesTheReplyIntoTheRecordStart) {
    ScriptedLine line(7);
    line.port().expect(0x80, {0x05}).reply({0xAA});
    Rec1 request{};
    request.bytes[0] = 0x05;
    Rec2 reply{};
    // Both bytes are preset to tell a byte that was written from one that was left alone.
    reply.bytes = {0x11, 0x22};
    ASSERT_TRUE((line.channel()->SendAndReceive_Data<Rec1, Rec2>(0x80, &reply, &request)));
    EXPECT_EQ(reply.bytes[0], 0xAA);
    EXPECT_EQ(reply.bytes[1], 0x22); // a short reply leaves the tail as preset
    ASSERT_EQ(line.port().exchanges().size(), 1u);
    const Exchange& x = line.port().last();
    EXPECT_EQ(x.format, Format::Main);
    EXPECT_EQ(x.address, 7);
    EXPECT_EQ(x.command, 0x80);
    EXPECT_EQ(x.request, std::vector<std::uint8_t>{0x05});
    EXPECT_EQ(x.capacity, 2u);
    EXPECT_EQ(line.port().problems(), "");
}

TEST(ScriptedPort, ReportsMismatchesUnscriptedAndUnusedEntries) {
    ScriptedLine line;
    auto& port = line.port();
    port.expect(0x10, {0x01}).reply({0});
    port.expectP9(0x20).reply({0});
    Rec1 r{};
    Rec1 q{};
    q.bytes[0] = 0x02;
    // wrong request bytes: answered, but noted
    EXPECT_TRUE((line.channel()->SendAndReceive_Data<Rec1, Rec1>(0x10, &r, &q)));
    // wrong format: not answered, the entry stays
    EXPECT_FALSE(line.channel()->SendAndReceive_Data<Rec1>(0x20, &r));
    EXPECT_EQ(port.pending(), 1u);
    // One note is for the request byte 02 in place of 01, the other for the main format where P9
    // was expected.
    EXPECT_EQ(port.unexpected().size(), 2u);
    EXPECT_FALSE(port.satisfied());
    EXPECT_NE(port.problems().find("scripted but never sent: P9 cmd 0x20"), std::string::npos);
    // The entry survived the mismatch above and now answers the matching P9 request, which empties
    // the script.
    EXPECT_TRUE(line.channel()->SendAndReceive_Data_P9<Rec1>(0x20, &r));
    EXPECT_FALSE(line.channel()->SendAndReceive_Data<Rec1>(0x30, &r)); // nothing left
    EXPECT_EQ(port.last().outcome, Outcome::Unexpected);
}

TEST(ScriptedPort, AnswersLikeTheTransport) {
    ScriptedLine line;
    auto& port = line.port();
    port.expect(0x01).reply({1, 2, 3}); // too long for a 2-byte record
    port.expect(0x02).raise();
    // Both calls with command 0x03 below are served by this one entry.
    port.expect(0x03).noReply().times(2);
    port.expect(0x04).answer([](const Exchange& x) { return std::vector<std::uint8_t>{x.command, 9}; });
    Rec2 r{};
    EXPECT_FALSE(line.channel()->SendAndReceive_Data<Rec2>(0x01, &r));
    EXPECT_EQ(port.last().outcome, Outcome::ReplyTooLong);
    EXPECT_FALSE(line.channel()->SendAndReceive_Data<Rec2>(0x02, &r)); // the channel catches the throw
    EXPECT_EQ(port.last().outcome, Outcome::Threw);
    EXPECT_FALSE(line.channel()->SendAndReceive_Data<Rec2>(0x03, &r));
    EXPECT_FALSE(line.channel()->SendAndReceive_Data<Rec2>(0x03, &r));
    EXPECT_TRUE(line.channel()->SendAndReceive_Data<Rec2>(0x04, &r));
    EXPECT_EQ(r.bytes[0], 0x04);
    EXPECT_EQ(r.bytes[1], 9);
    // A reply that is too long, a throw and silence were all scripted, so none of them counts as a
    // problem.
    EXPECT_EQ(port.problems(), "");
}

TEST(ScriptedLine, RegisteredLineClosesThroughTheRegistryForEveryHolder) {
    auto line = ScriptedLine::Registered("scripted-registry-test", 3);
    ASSERT_NE(CommunicationList::Find("scripted-registry-test"), nullptr);
    EXPECT_TRUE(line->port().isOpen());
    // Copying the envelope shares the object, so a close through one holder is visible through the
    // other.
    auto shared = line->envelope(); // a second holder of the same envelope
    EXPECT_EQ(shared->PortName(), "scripted-registry-test");
    EXPECT_TRUE(CommunicationList::Channel_Close(line->envelope()));
    EXPECT_EQ(shared->lpcChannel, nullptr);
    EXPECT_EQ(CommunicationList::Find("scripted-registry-test"), nullptr);
    EXPECT_FALSE(line->port().isOpen()); // the last device channel took the port with it
    // The port object outlives its registration because the line holds it as well, which is why
    // its state can still be read here.
    EXPECT_EQ(line->port().closeCount(), 1);
}

TEST(Identity, ScriptsTheIdentificationReplies) {
    DeviceIdentity id;
    id.order = Order::Big;
    // The two bytes differ, so v[4] and v[5] show the big order. The value is 500, not 51, so all
    // three exchanges are scripted below.
    id.family = 0x01F4;
    const auto v = VersionReply(id);
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[4], 0x01);
    EXPECT_EQ(v[5], 0xF4);
    EXPECT_EQ(SerialNumberReply(id).size(), 8u);
    // The capacities take 14 bytes and the serial speed 4.
    EXPECT_EQ(ConfigurationReply(id).size(), 18u);
    ScriptedPort port;
    ExpectIdentification(port, id);
    EXPECT_EQ(port.pending(), 3u);
}

} // namespace
