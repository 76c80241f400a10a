#pragma once

// The P9GK's set-point calendar as a host holds it: the calendar's settings,
// its table of entries and the data items that give a value from a time of
// day on.
//
// The data items of one entry form a chain linked by index both ways. The
// first item carries a root index as its previous link (an index with bit 7
// set, MakeRootIndex), the last one InvalidIndex as its next link; a free
// item has InvalidIndex in both. Links are bytes: the root index of 127 would
// be 0xFF, which means no link. What the root index's low bits and an
// entry's bIndex_Last mean is the device's; they are carried as they come.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverp9gk/Export.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::P9GK {

enum ECalendarType : std::int32_t {
    one_value = 0, // one constant value
    daily = 1,     // one daily schedule
    weekly = 2,    // a schedule per weekday
};

struct Calendar_Settings {
    static constexpr KaTypes::MinMaxSHORT ControlTransitionSpeed{0, 9999};

    Base::KaErrors errors = Base::no_errors;
    ECalendarType calendarType = one_value;
    std::uint8_t bControlType = 0;
    std::int16_t sControlTransitionSpeed = 0; // how fast one value passes into the next

    friend bool operator==(const Calendar_Settings&, const Calendar_Settings&) = default;
};
DRIVERBASE_FIELDS(Calendar_Settings, errors, calendarType, bControlType, sControlTransitionSpeed);

// One entry of the calendar table: where its chain of data items starts.
struct CalendarTable_Item {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bIndex_This = 0;    // the entry's own index, the target of a write
    std::uint8_t bIndex_Last = 0;    // carried as the device gives it
    std::uint8_t bDataItemIndex = 0; // the first data item of the entry

    CalendarTable_Item Clone() const { return *this; }

    friend bool operator==(const CalendarTable_Item&, const CalendarTable_Item&) = default;
};
DRIVERBASE_FIELDS(CalendarTable_Item, errors, bIndex_This, bIndex_Last, bDataItemIndex);

// The whole table. items is absent until CalendarTable_Get makes it; an
// empty slot is an entry that a table read did not get (the read stopped
// there).
struct CalendarTable {
    std::optional<std::vector<std::optional<CalendarTable_Item>>> items;

    friend bool operator==(const CalendarTable&, const CalendarTable&) = default;
};
DRIVERBASE_FIELDS(CalendarTable, items);

// One switching point of a chain: from wTimeAt on, the value sValue with the
// control type bControlType. The links are reached through their accessors;
// a setter stores the low byte.
class DRIVERP9GK_API CalendarData_Item {
public:
    static constexpr std::int32_t InvalidIndex = 0xFF; // no link

    // The item with that index (its low byte); every other field 0, links
    // included (so not a free item: see Create_FreeItem).
    explicit CalendarData_Item(std::int32_t iThisIndex = 0) noexcept
        : bIndex_This(static_cast<std::uint8_t>(iThisIndex)) {}

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bControlType = 0; // control type from this time on
    std::uint16_t wTimeAt = 0;     // time of day, minutes after midnight
    std::int16_t sValue = 0;       // value from this time on

    std::int32_t Index_This() const noexcept { return bIndex_This; }
    std::int32_t Index_Prev() const noexcept { return bIndex_Prev; }
    std::int32_t Index_Next() const noexcept { return bIndex_Next; }
    void set_Index_This(std::int32_t value) noexcept { bIndex_This = static_cast<std::uint8_t>(value); }
    void set_Index_Prev(std::int32_t value) noexcept { bIndex_Prev = static_cast<std::uint8_t>(value); }
    void set_Index_Next(std::int32_t value) noexcept { bIndex_Next = static_cast<std::uint8_t>(value); }

    // The previous link is a root index (bit 7 set, and not InvalidIndex).
    bool IsFirstInNode() const noexcept { return bIndex_Prev != InvalidIndex && (bIndex_Prev & 0x80) != 0; }
    bool IsLastInNode() const noexcept { return bIndex_Next == InvalidIndex; }

    // The time of day and the value on two lines: "6:30\n-5".
    std::string ToString() const;
    // Hours without a leading zero, a colon, minutes in two digits: 0 is
    // "0:00", 390 "6:30", 1439 "23:59"; from 100 hours on the hours are
    // written in full ("100:00" for 6000).
    std::string TimeAtToString() const;
    CalendarData_Item Clone() const { return *this; }

    static constexpr std::int32_t MakeRootIndex(std::int32_t iIndex) noexcept { return iIndex | 0x80; }
    // A free item: both links InvalidIndex.
    static CalendarData_Item Create_FreeItem(std::int32_t iIndex) noexcept;

    friend bool operator==(const CalendarData_Item&, const CalendarData_Item&) = default;

private:
    std::uint8_t bIndex_This = 0;
    std::uint8_t bIndex_Prev = 0; // previous item, a root index, or InvalidIndex
    std::uint8_t bIndex_Next = 0; // next item, or InvalidIndex
};

} // namespace Corvane::Controlers::P9GK
