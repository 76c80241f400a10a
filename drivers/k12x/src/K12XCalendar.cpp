// The calendar data items' texts and constructors.

#include <string>

#include "driverk12x/RecordsCalendar.h"

namespace Corvane::Controlers::K12X {

// Keeps the low byte only, so 256 would become index 0.
CalendarData_Item::CalendarData_Item(std::int32_t iThisIndex)
    : bIndex_This(static_cast<std::uint8_t>(iThisIndex)) {}

std::string CalendarData_Item::ToString() const {
    return TimeAtToString() + "\n" + std::to_string(sValue);
}

// wTimeAt counts minutes. 545 gives "9:05": hours are not padded, minutes always have two digits.
// Hours do not wrap at 24, so 1500 gives "25:00".
std::string CalendarData_Item::TimeAtToString() const {
    const unsigned hours = wTimeAt / 60u, minutes = wTimeAt % 60u;
    return std::to_string(hours) + ":" + static_cast<char>('0' + minutes / 10) +
           static_cast<char>('0' + minutes % 10);
}

// Both links start as InvalidIndex, so the new item points to no neighbour.
CalendarData_Item CalendarData_Item::Create_FreeItem(std::int32_t iIndex) {
    CalendarData_Item item(iIndex);
    item.set_Index_Prev(InvalidIndex);
    item.set_Index_Next(InvalidIndex);
    return item;
}

} // namespace Corvane::Controlers::K12X
