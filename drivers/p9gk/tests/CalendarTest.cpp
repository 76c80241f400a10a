// The calendar: settings both ways, the counts that only a "no such entry"
// answer carries, the table read and write with their failures, the data
// items with their links, and the items' texts and chain helpers.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "P9GKFixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;
using namespace TestSupport;
using P9GKTest::ByteVector;

namespace Corvane::Controlers::P9GK {
// The links are private: printed through their accessors.
void PrintTo(const CalendarData_Item& i, std::ostream* os) {
    *os << "{errors " << i.errors << ", this " << i.Index_This() << ", prev " << i.Index_Prev() << ", next "
        << i.Index_Next() << ", control " << int{i.bControlType} << ", at " << i.wTimeAt << ", value "
        << i.sValue << "}";
}
} // namespace Corvane::Controlers::P9GK

namespace {

// Builds an expected item to compare with a decoded one. The own index goes in through the
// constructor and the links through their setters; errors comes last so that cases without a
// failure can omit it.
CalendarData_Item Item(int self, int prev, int next, std::uint8_t control, std::uint16_t at,
                       std::int16_t value, KaErrors errors = no_errors) {
    CalendarData_Item i(self);
    i.set_Index_Prev(prev);
    i.set_Index_Next(next);
    i.bControlType = control;
    i.wTimeAt = at;
    i.sValue = value;
    i.errors = errors;
    return i;
}

class P9GKCalendar : public P9GKTest::P9GKDriver {
protected:
    // The 16 bytes of a data item, with the time at 8, the value at 10 and zeros at 5 to 7 and 12
    // to 15. It serves as a reply and as an expected write; in a write the zeros check that the
    // unused bytes are cleared.
    ByteVector DataItem(std::uint8_t status, std::uint8_t self, std::uint8_t prev, std::uint8_t next,
                        std::uint8_t control, std::uint16_t at, std::int16_t value) const {
        return bytes().u8(status).u8(self).u8(prev).u8(next).u8(control).zeros(3).u16(at).i16(value).zeros(4);
    }
};
P9GK_BOTH_ORDERS(P9GKCalendar);

TEST_P(P9GKCalendar, SettingsBothWays) {
    // The negative value shows that the 16 bits at 4 are read as signed. The 0xEE bytes at 3, 6
    // and 7 are unused, and the write below sends 0 there.
    port.expect(0xC0, {}).reply(bytes().u8(0).u8(2).u8(5).u8(0xEE).i16(-300).u8(0xEE).u8(0xEE));
    Calendar_Settings s;
    EXPECT_EQ(driver->Calendar_Settings_Get(s), no_errors);
    EXPECT_EQ(port.last().capacity, 8u);
    EXPECT_EQ(s, (Calendar_Settings{no_errors, weekly, 5, -300}));

    s.sControlTransitionSpeed = 150;
    port.expect(0xC1, bytes().u8(0).u8(2).u8(5).u8(0).i16(150).zeros(2)).reply({0x00});
    EXPECT_EQ(driver->Calendar_Settings_Set(s), no_errors);
    EXPECT_EQ(s.sControlTransitionSpeed, 150);
    port.expect(0xC1).noReply();
    EXPECT_EQ(driver->Calendar_Settings_Set(s), write_data_fail);

    port.expect(0xC0).noReply();
    const Calendar_Settings before = s;
    EXPECT_EQ(driver->Calendar_Settings_Get(s), read_data_fail);
    EXPECT_EQ(s, before);
}

// Both counts, by the status that answers the index 0xFF.
TEST_P(P9GKCalendar, CountsComeOnlyWithTheOutOfRangeAnswer) {
    struct Case {
        bool answered;
        std::uint8_t status;
        KaErrors result;
        std::int32_t count; // from 99
    };
    // Status 0 returns no_errors yet leaves the count alone, so a caller has to set the count
    // before the call to tell the two apart. The unit count of the acquisition group treats the
    // same answer as a failure.
    const Case cases[] = {
        {true, 0xFD, no_errors, 12}, // the device's answer to a count
        {true, 0x00, no_errors, 99}, // success without a count
        {true, 0xFB, incorrect_operation, 99},
        {false, 0, read_data_fail, 99},
    };
    // Both commands follow the same rules and give the count, 12, in the index byte at 1; the
    // other bytes are decoys with different values.
    for (const bool data : {false, true}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(::testing::Message() << (data ? "data" : "table") << " status " << int{k.status});
            auto& e = port.expect(data ? 0xC4 : 0xC2, {0xFF});
            if (k.answered)
                e.reply(data ? DataItem(k.status, 12, 1, 2, 3, 4, 5) : ByteVector{k.status, 12, 1, 2});
            else
                e.noReply();
            std::int32_t count = 99;
            EXPECT_EQ(data ? driver->CalendarData_Item_Count(count)
                           : driver->CalendarTable_Items_Count(count),
                      k.result);
            EXPECT_EQ(count, k.count);
        }
    }
}

TEST_P(P9GKCalendar, TableItemsBothWaysTheEchoKept) {
    port.expect(0xC2, {3}).reply({0xFB, 3, 7, 9});
    CalendarTable_Item item;
    EXPECT_EQ(driver->CalendarTable_Item_Get(259, item), incorrect_operation); // the low byte asks
    EXPECT_EQ(item, (CalendarTable_Item{incorrect_operation, 3, 7, 9}));
    EXPECT_EQ(item.Clone(), item);

    port.expect(0xC3, {0, 3, 7, 9}).reply({0xFE});
    EXPECT_EQ(driver->CalendarTable_Item_Set(item), write_access_denied);
}

TEST_P(P9GKCalendar, TableReadFillsEveryEntryAndKeepsTheirStatuses) {
    CalendarTable table;
    // The count is read first, then the entries from 0 upwards, so a count of 3 means four
    // exchanges.
    port.expect(0xC2, {0xFF}).reply({0xFD, 3, 0, 0});
    port.expect(0xC2, {0}).reply({0x00, 0, 0, 10});
    // The failure stays in this entry's own errors; the call as a whole still returns no_errors.
    port.expect(0xC2, {1}).reply({0xFF, 1, 0, 20}); // a status does not stop the read
    port.expect(0xC2, {2}).reply({0x00, 2, 1, 30});
    EXPECT_EQ(driver->CalendarTable_Get(table), no_errors);
    ASSERT_TRUE(table.items);
    ASSERT_EQ(table.items->size(), 3u);
    EXPECT_EQ((*table.items)[0], (CalendarTable_Item{no_errors, 0, 0, 10}));
    EXPECT_EQ((*table.items)[1], (CalendarTable_Item{data_record_corrupted, 1, 0, 20}));
    EXPECT_EQ((*table.items)[2], (CalendarTable_Item{no_errors, 2, 1, 30}));

    // Written back entry by entry, each to its own index; the first refusal stops it.
    port.expect(0xC3, {0, 0, 0, 10}).reply({0x00});
    // Entry 1 holds data_record_corrupted but is sent with status 0. After its refusal entry 2 is
    // not sent, so no expectation is queued for it.
    port.expect(0xC3, {0, 1, 0, 20}).reply({0xFB});
    EXPECT_EQ(driver->CalendarTable_Set(table), incorrect_operation);
}

TEST_P(P9GKCalendar, TableReadStoppedMidWayLeavesTheRestEmpty) {
    CalendarTable table;
    table.items.emplace(1, CalendarTable_Item{no_errors, 9, 9, 9}); // replaced by the read
    port.expect(0xC2, {0xFF}).reply({0xFD, 5, 0, 0});
    port.expect(0xC2, {0}).reply({0x00, 0, 0, 10});
    port.expect(0xC2, {1}).reply({0x00, 1, 0, 20});
    // Silence, unlike a failure status, ends the read: entries 3 and 4 are not asked for.
    port.expect(0xC2, {2}).noReply();
    EXPECT_EQ(driver->CalendarTable_Get(table), read_data_fail);
    ASSERT_TRUE(table.items);
    // The array has all five slots from the count, although only two entries arrived.
    ASSERT_EQ(table.items->size(), 5u);
    EXPECT_TRUE((*table.items)[0] && (*table.items)[1]);
    for (std::size_t i = 2; i < 5; ++i)
        EXPECT_FALSE((*table.items)[i]) << i;

    // A write of that table stops at the first empty slot, having written the entries before it.
    port.expect(0xC3, {0, 0, 0, 10}).reply({0x00});
    port.expect(0xC3, {0, 1, 0, 20}).reply({0x00});
    // Slot 2 is empty, so the call fails there without sending a frame for it; the two entries
    // already written stay written.
    EXPECT_EQ(driver->CalendarTable_Set(table), operation_fail);
}

TEST_P(P9GKCalendar, TableWithoutACountOrArray) {
    // A count refused leaves the table as it was; a count answered without
    // one makes an empty table.
    CalendarTable table;
    table.items.emplace(1, CalendarTable_Item{no_errors, 9, 9, 9});
    const CalendarTable before = table;
    port.expect(0xC2, {0xFF}).reply({0xFC, 5, 0, 0});
    EXPECT_EQ(driver->CalendarTable_Get(table), operation_is_not_implemented);
    EXPECT_EQ(table, before);
    // The 5 is not taken as a count, because the status is 0 and not 0xFD. The table therefore
    // gets an array of size 0, which differs from having no array.
    port.expect(0xC2, {0xFF}).reply({0x00, 5, 0, 0});
    EXPECT_EQ(driver->CalendarTable_Get(table), no_errors);
    ASSERT_TRUE(table.items);
    EXPECT_TRUE(table.items->empty());
    // Writing an empty array succeeds without any frame.
    EXPECT_EQ(driver->CalendarTable_Set(table), no_errors);

    // No array at all: nothing is sent.
    CalendarTable none;
    EXPECT_EQ(driver->CalendarTable_Set(none), operation_fail);
    // The two exchanges are the count requests above, which proves that neither write sent
    // anything.
    EXPECT_TRUE(port.exchanges().size() == 2u);
}

TEST_P(P9GKCalendar, DataItemsAskForTheirOwnIndexAndTakeTheEcho) {
    CalendarData_Item item(260); // index 4
    port.expect(0xC4, {4}).reply(
        DataItem(0x00, 4, static_cast<std::uint8_t>(CalendarData_Item::MakeRootIndex(3)), 0xFF, 2, 1439, -5));
    EXPECT_EQ(driver->CalendarData_Item_Get(item), no_errors);
    EXPECT_EQ(port.last().capacity, 16u);
    EXPECT_EQ(item, Item(4, 0x83, 0xFF, 2, 1439, -5));
    EXPECT_TRUE(item.IsFirstInNode());
    EXPECT_TRUE(item.IsLastInNode());

    // Written to the echoed index, the unused bytes 0.
    port.expect(0xC5, DataItem(0, 4, 0x83, 0xFF, 2, 1439, -5)).reply({0x00});
    EXPECT_EQ(driver->CalendarData_Item_Set(item), no_errors);

    // "No such entry" may carry anything where the index goes.
    port.expect(0xC4, {4}).reply(DataItem(0xFD, 6, 1, 2, 3, 4, 5));
    EXPECT_EQ(driver->CalendarData_Item_Get(item), index_out_of_range);
    EXPECT_EQ(item, Item(6, 1, 2, 3, 4, 5, index_out_of_range)); // decoded all the same

    port.expect(0xC4, {6}).noReply();
    EXPECT_EQ(driver->CalendarData_Item_Get(item), read_data_fail);
    EXPECT_EQ(item, Item(6, 1, 2, 3, 4, 5, index_out_of_range));
}

TEST_P(P9GKCalendar, AnAnswerForAnotherEntryOrItemIsAFailedRead) {
    port.expect(0xC2, {2}).reply({0x00, 1, 7, 9});
    CalendarTable_Item entry{no_errors, 5, 5, 5};
    EXPECT_EQ(driver->CalendarTable_Item_Get(2, entry), read_data_fail);
    EXPECT_EQ(entry, (CalendarTable_Item{no_errors, 5, 5, 5})) << "nothing taken";
    EXPECT_EQ(line.channel()->LastExchange().failure,
              Telvik::IO::CommunicationInterfaces::EExchangeFailure::OtherItem);

    CalendarData_Item item(3);
    port.expect(0xC4, {3}).reply(DataItem(0xFF, 2, 1, 2, 3, 4, 5)); // a status of its own changes nothing
    EXPECT_EQ(driver->CalendarData_Item_Get(item), read_data_fail);
    EXPECT_EQ(item.Index_This(), 3);
}

TEST(P9GKCalendarItem, TimeTexts) {
    // Hours are not padded and minutes have two digits: 390 = 6 * 60 + 30 gives "6:30". Nothing
    // folds at 24 hours, so 65535 = 1092 * 60 + 15 gives "1092:15".
    const struct {
        std::uint16_t at;
        const char* text;
    } cases[] = {{0, "0:00"},     {9, "0:09"},     {390, "6:30"},    {599, "9:59"},     {600, "10:00"},
                 {1439, "23:59"}, {5999, "99:59"}, {6000, "100:00"}, {65535, "1092:15"}};
    for (const auto& k : cases) {
        CalendarData_Item i(0);
        i.wTimeAt = k.at;
        EXPECT_EQ(i.TimeAtToString(), k.text) << k.at;
    }
    CalendarData_Item i(0);
    i.wTimeAt = 390;
    i.sValue = -5;
    EXPECT_EQ(i.ToString(), "6:30\n-5");
}

TEST(P9GKCalendarItem, LinksAndChainHelpers) {
    // A plain item is not free: its links are 0.
    const CalendarData_Item plain(3);
    EXPECT_EQ(plain, Item(3, 0, 0, 0, 0, 0));
    // A next link of 0 points to entry 0; only 0xFF ends a chain.
    EXPECT_FALSE(plain.IsLastInNode());

    const CalendarData_Item free = CalendarData_Item::Create_FreeItem(-1);
    // -1 is stored as its low byte, 0xFF.
    EXPECT_EQ(free.Index_This(), 0xFF);
    EXPECT_FALSE(free.IsFirstInNode());
    EXPECT_TRUE(free.IsLastInNode());

    // An item is first in its node when its previous link has the top bit set and is not 0xFF.
    // MakeRootIndex(0x7F) gives just that 0xFF, so 0x7F cannot serve as a root. Only the low byte
    // counts: 0x1FF acts as 0xFF, and 0x183 as 0x83, a root.
    const struct {
        std::int32_t prev;
        bool first;
    } links[] = {{0x00, false},
                 {0x7F, false},
                 {CalendarData_Item::MakeRootIndex(3), true},
                 {0x80, true},
                 {CalendarData_Item::MakeRootIndex(0x7F), false},
                 {0x1FF, false},
                 {0x183, true}};
    for (const auto& k : links) {
        CalendarData_Item i(0);
        i.set_Index_Prev(k.prev); // the low byte is stored
        EXPECT_EQ(i.Index_Prev(), k.prev & 0xFF);
        EXPECT_EQ(i.IsFirstInNode(), k.first) << k.prev;
    }

    // Every field here is different from a plain item's, errors included, so a field the clone
    // dropped would show.
    CalendarData_Item linked = Item(5, 0x84, 7, 1, 360, 200, incorrect_operation);
    EXPECT_EQ(linked.Clone(), linked);
}

} // namespace
