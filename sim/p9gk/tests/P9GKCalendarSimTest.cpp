// The P9GK driver's calendar and acquisition against the simulated P9GK over
// a pseudo-terminal: the table and its chains read whole, items written and
// read back once logged in, the units and the measured records that count
// while the device runs, and clearing one.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverp9gk/DeviceDriverP9GK.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;

namespace {

// Drives the calendar and the measured records through the driver, with the default model variant,
// which has both. Reads need no login; writes and clearing do, and the tests try them once
// without. The simulated device counts time into its records while it runs, so those are checked
// as ranges and ratios, not as fixed values.
class P9GKAreasAgainstSimulator : public simtest::DriverOnLine<DeviceDriverP9GK> {
protected:
    void SetUp() override {
        Attach("p9gk", 9, 31002, p9gk);
    }
    KaErrors Login(EAccessLevels level, std::uint16_t password) {
        AccessLevelOne_Password p{level, password};
        AccessLevel_LogResult r;
        return driver->AccessLevel_Login(p, r);
    }
};

// The byte order is the test parameter, so multi-byte fields such as times and links are read and
// written both ways round.
SIMTEST_IN_BOTH_BYTE_ORDERS(P9GKAreasAgainstSimulator);

// The steps build on each other: the item read as the end of Tuesday's chain is the one the new
// item is hung on, and the table write then refers to that new item.
TEST_P(P9GKAreasAgainstSimulator, TableAndChainsReadWholeItemsWrittenOnceLoggedIn) {
    Calendar_Settings settings;
    ASSERT_EQ(driver->Calendar_Settings_Get(settings), no_errors);
    EXPECT_EQ(settings, (Calendar_Settings{no_errors, weekly, 5, 10}));

    CalendarTable table;
    ASSERT_EQ(driver->CalendarTable_Get(table), no_errors);
    ASSERT_TRUE(table.items);
    ASSERT_EQ(table.items->size(), 7u);
    std::int32_t items = 0;
    ASSERT_EQ(driver->CalendarData_Item_Count(items), no_errors);
    EXPECT_EQ(items, 32);

    // Tuesday's chain, from its entry's first item to the last.
    const auto& tuesday = *(*table.items)[1];
    EXPECT_EQ(tuesday, (CalendarTable_Item{no_errors, 1, 3, 2}));
    CalendarData_Item item(tuesday.bDataItemIndex);
    ASSERT_EQ(driver->CalendarData_Item_Get(item), no_errors);
    EXPECT_TRUE(item.IsFirstInNode());
    // The first item of a chain has no item before it; its previous link holds the root index of
    // its table entry, here entry 1.
    EXPECT_EQ(item.Index_Prev(), CalendarData_Item::MakeRootIndex(1));
    EXPECT_EQ(item.ToString(), "6:00\n210");
    CalendarData_Item next(item.Index_Next());
    ASSERT_EQ(driver->CalendarData_Item_Get(next), no_errors);
    EXPECT_TRUE(next.IsLastInNode());
    // The second item links back to item 2, the one Tuesday's table entry points at, so the chain
    // can be walked in both directions.
    EXPECT_EQ(next.Index_Prev(), 2);
    EXPECT_EQ(next.TimeAtToString(), "22:00");

    // A free item joins the chain at 23:30; writes want the technology level.
    CalendarData_Item added = CalendarData_Item::Create_FreeItem(20);
    added.set_Index_Prev(next.Index_This());
    // Times are minutes since midnight: 23 * 60 + 30 = 1410.
    added.wTimeAt = 23 * 60 + 30;
    added.sValue = -40;
    added.bControlType = 2;
    EXPECT_EQ(driver->CalendarData_Item_Set(added), write_access_denied);
    ASSERT_EQ(Login(level_technology, 3333), no_errors);
    // The new item is stored before the old last item is linked to it. In the other order the
    // chain would for a moment lead to an item not yet filled in.
    EXPECT_EQ(driver->CalendarData_Item_Set(added), no_errors);
    next.set_Index_Next(20);
    EXPECT_EQ(driver->CalendarData_Item_Set(next), no_errors);
    CalendarData_Item back(20);
    ASSERT_EQ(driver->CalendarData_Item_Get(back), no_errors);
    EXPECT_EQ(back, added);
    added.wTimeAt = 24 * 60; // past the day: refused
    // 24 * 60 = 1440 is one more than 23:59, the last minute of a day. The login is already held,
    // so this refusal comes from the time.
    EXPECT_EQ(driver->CalendarData_Item_Set(added), incorrect_operation);

    (*table.items)[6]->bDataItemIndex = 20;
    // The table goes out whole although one entry changed, so the read back also has to show the
    // other six as they were.
    EXPECT_EQ(driver->CalendarTable_Set(table), no_errors);
    CalendarTable again;
    ASSERT_EQ(driver->CalendarTable_Get(again), no_errors);
    EXPECT_EQ(again, table);

    settings.calendarType = daily;
    settings.sControlTransitionSpeed = 9999;
    EXPECT_EQ(driver->Calendar_Settings_Set(settings), no_errors);
    Calendar_Settings read;
    ASSERT_EQ(driver->Calendar_Settings_Get(read), no_errors);
    EXPECT_EQ(read, settings);
}

// Each kind of write wants its own level here: staff is enough to clear a record, while the
// acquisition settings are written after a technology login.
TEST_P(P9GKAreasAgainstSimulator, UnitsAndMeasuredRecordsThatCountAndClear) {
    Acquire_Settings settings;
    ASSERT_EQ(driver->Acquire_Settings_Get(settings), no_errors);
    EXPECT_EQ(settings, (Acquire_Settings{no_errors, 1, -50, 800, 10, 100}));
    std::int32_t units = 0;
    ASSERT_EQ(driver->Acquire_Settings_Unit_Count(units), no_errors);
    ASSERT_EQ(units, 3);
    Acquire_Settings_Unit unit;
    ASSERT_EQ(driver->Acquire_Settings_Unit_Get(2, unit), no_errors);
    EXPECT_EQ(unit, (Acquire_Settings_Unit{1000, 3600, "h"}));
    EXPECT_EQ(driver->Acquire_Settings_Unit_Get(3, unit), index_out_of_range);

    Acquire_MeasuredRecordIndexes indexes;
    ASSERT_EQ(driver->Acquire_MeasuredRecordIndexes_Get(indexes), no_errors);
    EXPECT_EQ(indexes.Indexes, (std::vector<std::int32_t>{0, 1, 2, 3}));

    // The total record, cleared 30 days before: 4 of 5 seconds inside the bounds.
    Acquire_MeasuredRecord total;
    ASSERT_EQ(driver->Acquire_MeasuredRecord_Get(0, total), no_errors);
    // The first term is widened so that the sum is formed in 64 bits and cannot wrap.
    const std::uint64_t seconds = std::uint64_t{total.inBounds.dwTime} + total.outOfBounds.dwTime;
    EXPECT_GE(seconds, 30u * 86400);
    // 30 days are 2592000 seconds. The device goes on counting during the test, so up to 600
    // seconds more are allowed.
    EXPECT_LT(seconds, 30u * 86400 + 600);
    // The quantum is the sum of the value over the seconds: 250 inside the bounds and 100 outside.
    // At exactly 30 days, four fifths are 2073600 seconds, giving 518400000 inside.
    EXPECT_EQ(total.inBounds.qwQuantum, std::uint64_t{total.inBounds.dwTime} * 250);
    EXPECT_EQ(total.outOfBounds.qwQuantum, std::uint64_t{total.outOfBounds.dwTime} * 100);

    EXPECT_EQ(driver->Acquire_MeasuredRecord_Clear(3), write_access_denied);
    ASSERT_EQ(Login(level_staff, 1111), no_errors);
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Clear(3), no_errors);
    Acquire_MeasuredRecord cleared;
    ASSERT_EQ(driver->Acquire_MeasuredRecord_Get(3, cleared), no_errors);
    EXPECT_EQ(cleared.bRecordIndex, 3);
    // Clearing starts the times again from zero, so what has counted since must be far below the
    // 30 days held before.
    EXPECT_LT(cleared.inBounds.dwTime + cleared.outOfBounds.dwTime, 600u);
    // The total record was cleared 30 days before the device started and record 3 just now, so
    // their clear times lie at least that far apart.
    EXPECT_GE(cleared.dwClearDateTime, total.dwClearDateTime + 30u * 86400);

    settings.bUnits = 3; // no such unit
    EXPECT_EQ(Login(level_technology, 3333), no_errors);
    // The units are 0 to 2, so 3 is refused by value; without the login just made, the answer
    // would have been about the level. Correcting the unit makes the same struct acceptable.
    EXPECT_EQ(driver->Acquire_Settings_Set(settings), incorrect_operation);
    settings.bUnits = 0;
    settings.sAlarmValueBound_Low = -9999;
    EXPECT_EQ(driver->Acquire_Settings_Set(settings), no_errors);
    Acquire_Settings back;
    ASSERT_EQ(driver->Acquire_Settings_Get(back), no_errors);
    EXPECT_EQ(back, settings);
}

} // namespace
