#pragma once

// The P9GK's set-point calendar as a host holds it: the records of its kind
// (driverbase/family/CalendarRecords.inc) and its table.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::P9GK {

#include "driverbase/family/CalendarRecords.inc"

// The whole table. items is absent until CalendarTable_Get makes it; an
// empty slot is an entry that a table read did not get (the read stopped
// there).
struct CalendarTable {
    std::optional<std::vector<std::optional<CalendarTable_Item>>> items;

    friend bool operator==(const CalendarTable&, const CalendarTable&) = default;
};
DRIVERBASE_FIELDS(CalendarTable, items);

} // namespace Corvane::Controlers::P9GK
