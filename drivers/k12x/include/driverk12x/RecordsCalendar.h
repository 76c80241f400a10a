#pragma once

// The K12X's set-point calendar as a host holds it: the calendar's settings,
// its table of entries and the data items that give a value from a time of
// day on. No K12X command carries these records; they are the data a host
// builds calendars from.
//
// The data items of one entry form a chain linked by index both ways. The
// first item carries a root index as its previous link (an index with bit 7
// set, MakeRootIndex), the last one InvalidIndex as its next link; a free
// item has InvalidIndex in both. Links are bytes, so usable item indexes are
// 0 to 126: the root index of 127 would be 0xFF, which means no link.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverk12x/Export.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::K12X {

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

struct CalendarTable_Item {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bIndex_This = 0;
    std::uint8_t bIndex_Last = 0;    // carried as the device gives it
    std::uint8_t bDataItemIndex = 0; // the first data item of the entry

    CalendarTable_Item Clone() const { return *this; }

    friend bool operator==(const CalendarTable_Item&, const CalendarTable_Item&) = default;
};
DRIVERBASE_FIELDS(CalendarTable_Item, errors, bIndex_This, bIndex_Last, bDataItemIndex);

struct CalendarTable {
    std::optional<std::vector<CalendarTable_Item>> items; // none until a host makes the table

    friend bool operator==(const CalendarTable&, const CalendarTable&) = default;
};
DRIVERBASE_FIELDS(CalendarTable, items);

// One value of a chain, from a time of day on. The links are reached through
// their accessors (set stores the low byte).
class DRIVERK12X_API CalendarData_Item {
public:
    static constexpr std::int32_t InvalidIndex = 0xFF; // no link

    // The item with that index (its low byte); every other field 0.
    explicit CalendarData_Item(std::int32_t iThisIndex);

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bControlType = 0; // control type from this time on
    std::uint16_t wTimeAt = 0;     // time of day, minutes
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
    // Hours without a leading zero (all their digits from 100 hours on), a
    // colon, minutes in two digits: 0 is "0:00", 390 "6:30", 1439 "23:59".
    std::string TimeAtToString() const;
    CalendarData_Item Clone() const { return *this; }

    static constexpr std::int32_t MakeRootIndex(std::int32_t iIndex) noexcept { return iIndex | 0x80; }
    // A free item: both links InvalidIndex.
    static CalendarData_Item Create_FreeItem(std::int32_t iIndex);

    friend bool operator==(const CalendarData_Item&, const CalendarData_Item&) = default;

private:
    std::uint8_t bIndex_This = 0;
    std::uint8_t bIndex_Prev = 0; // previous item, a root index, or InvalidIndex
    std::uint8_t bIndex_Next = 0; // next item, or InvalidIndex
};

} // namespace Corvane::Controlers::K12X
