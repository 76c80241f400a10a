#pragma once

// The K12X's set-point calendar as a host holds it: the records of its kind
// (driverbase/family/CalendarRecords.inc) and its table. No K12X command
// carries these records; they are the data a host builds calendars from.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::K12X {

#include "driverbase/family/CalendarRecords.inc"

struct CalendarTable {
    std::optional<std::vector<CalendarTable_Item>> items; // none until a host makes the table

    friend bool operator==(const CalendarTable&, const CalendarTable&) = default;
};
DRIVERBASE_FIELDS(CalendarTable, items);

} // namespace Corvane::Controlers::K12X
