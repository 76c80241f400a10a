// The calendar records: links, their root and free forms, and the texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driverk12x/RecordsCalendar.h"

using namespace Corvane::Controlers::K12X;

namespace {

// The text is the minute count divided by 60, with the remainder padded to two digits and the
// hours left bare. Nothing wraps at midnight: 65535 is 1092 hours (65520 minutes) and 15 more, so
// it reads 1092:15.
TEST(K12XCalendar, TimeOfDayText) {
    struct Case {
        std::uint16_t minutes;
        const char* text;
    };
    const Case cases[] = {{0, "0:00"},     {5, "0:05"},      {390, "6:30"},
                          {605, "10:05"},  {1439, "23:59"},  {1440, "24:00"},
                          {5999, "99:59"}, {6000, "100:00"}, {65535, "1092:15"}};
    for (const auto& c : cases) {
        CalendarData_Item item(0);
        item.wTimeAt = c.minutes;
        EXPECT_EQ(item.TimeAtToString(), c.text) << c.minutes;
    }
    CalendarData_Item item(0);
    item.wTimeAt = 390;
    item.sValue = -5;
    EXPECT_EQ(item.ToString(), "6:30\n-5");
}

TEST(K12XCalendar, LinksAreBytesWithARootBit) {
    struct Case {
        std::int32_t prev, next;
        bool first, last;
    };
    // The root bit is 0x80, so MakeRootIndex(3) gives 0x83 and counts as first. 0xFF carries that
    // bit too but means no link, which is why index 127 cannot be a root. On the next side 0xFF
    // marks the last record; 0xFE is still a link.
    const Case cases[] = {
        {0xFF, 0xFF, false, true}, // free
        {3, 0xFF, false, true},    // a plain previous link
        {CalendarData_Item::MakeRootIndex(3), 4, true, false},
        {0x7F, 0xFE, false, false},
        {CalendarData_Item::MakeRootIndex(127), 0, false, false}, // 0xFF: no link
        {0x80, 0xFF, true, true},
    };
    for (const auto& c : cases) {
        CalendarData_Item item(1);
        item.set_Index_Prev(c.prev);
        item.set_Index_Next(c.next);
        EXPECT_EQ(item.IsFirstInNode(), c.first) << c.prev;
        EXPECT_EQ(item.IsLastInNode(), c.last) << c.next;
    }
    EXPECT_EQ(CalendarData_Item::MakeRootIndex(3), 0x83);

    const auto free = CalendarData_Item::Create_FreeItem(0x105); // the low byte is kept
    EXPECT_EQ(free.Index_This(), 5);
    EXPECT_EQ(free.Index_Prev(), CalendarData_Item::InvalidIndex);
    EXPECT_EQ(free.Index_Next(), CalendarData_Item::InvalidIndex);
    EXPECT_FALSE(free.IsFirstInNode());
    EXPECT_TRUE(free.IsLastInNode());

    // Indexes are cut to their low byte: 300 is 256 + 44, so 44 remains. Unlike a free item, a new
    // one starts with previous link 0, not InvalidIndex.
    CalendarData_Item item(300);
    EXPECT_EQ(item.Index_This(), 44);
    EXPECT_EQ(item.Index_Prev(), 0);
    EXPECT_EQ(item.wTimeAt, 0);
    item.set_Index_Prev(CalendarData_Item::MakeRootIndex(2));
    // -1 is stored as 0xFF, the same byte as InvalidIndex, so it also ends the list.
    item.set_Index_Next(-1);
    item.bControlType = 3;
    item.wTimeAt = 600;
    item.sValue = 215;
    item.errors = Corvane::Controlers::Base::data_record_corrupted;
    const auto copy = item.Clone();
    EXPECT_EQ(copy, item);
    EXPECT_EQ(copy.Index_Prev(), 0x82);
    EXPECT_EQ(copy.Index_Next(), 0xFF);
}

TEST(K12XCalendar, TableItemsAndTheTable) {
    const CalendarTable_Item item{Corvane::Controlers::Base::no_errors, 1, 2, 3};
    EXPECT_EQ(item.Clone(), item);
    EXPECT_FALSE(CalendarTable{}.items.has_value());
    EXPECT_EQ(Calendar_Settings::ControlTransitionSpeed.Max, 9999);
}

} // namespace
