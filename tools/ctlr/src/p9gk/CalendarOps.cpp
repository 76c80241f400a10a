// The P9GK's acquisition and calendar operations for `ctlr call`, under the
// parameter names of their operation tables.

#include "../Operations.h"
#include "CalendarJson.h"
#include "P9GKHooks.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace ctlr {

// The string is the name given to `ctlr call`; the braces name the parameters of the driver method
// in the order it takes them, so a change of a driver signature has to be followed here.
void AddP9GKCalendarOperations(OperationTable& table) {
    using D = Corvane::Controlers::DeviceDriverP9GK;
    table.Add(MakeOperation<D>("Acquire_Settings_Get", &D::Acquire_Settings_Get, {"lpsParam"}));
    table.Add(MakeOperation<D>("Acquire_Settings_Set", &D::Acquire_Settings_Set, {"lpsParam"}));
    table.Add(MakeOperation<D>("Acquire_Settings_Unit_Count", &D::Acquire_Settings_Unit_Count, {"iCount"}));
    table.Add(
        MakeOperation<D>("Acquire_Settings_Unit_Get", &D::Acquire_Settings_Unit_Get, {"iIndex", "lpsParam"}));
    table.Add(MakeOperation<D>("Acquire_MeasuredRecord_Get", &D::Acquire_MeasuredRecord_Get,
                               {"iIndex", "lpsParam"}));
    // Takes the index alone: clearing a record hands no record over, unlike reading one.
    table.Add(MakeOperation<D>("Acquire_MeasuredRecord_Clear", &D::Acquire_MeasuredRecord_Clear, {"iIndex"}));
    table.Add(MakeOperation<D>("Acquire_MeasuredRecordIndexes_Get", &D::Acquire_MeasuredRecordIndexes_Get,
                               {"lpsParam"}));
    table.Add(MakeOperation<D>("Calendar_Settings_Get", &D::Calendar_Settings_Get, {"lpsParam"}));
    table.Add(MakeOperation<D>("Calendar_Settings_Set", &D::Calendar_Settings_Set, {"lpsParam"}));
    table.Add(MakeOperation<D>("CalendarTable_Get", &D::CalendarTable_Get, {"lpsTable"}));
    table.Add(MakeOperation<D>("CalendarTable_Set", &D::CalendarTable_Set, {"lpsTable"}));
    table.Add(MakeOperation<D>("CalendarTable_Items_Count", &D::CalendarTable_Items_Count, {"iCount"}));
    table.Add(MakeOperation<D>("CalendarTable_Item_Get", &D::CalendarTable_Item_Get, {"iIndex", "lpsParam"}));
    // Unlike the read above, the write has no index of its own; the record is its one parameter.
    table.Add(MakeOperation<D>("CalendarTable_Item_Set", &D::CalendarTable_Item_Set, {"lpsParam"}));
    table.Add(MakeOperation<D>("CalendarData_Item_Count", &D::CalendarData_Item_Count, {"iCount"}));
    // The record is the only parameter even for reading, so the item wanted can only be told
    // inside it. That is why CalendarJson.h has to read the links from JSON as well as print them:
    // bIndex_This comes in through the document.
    table.Add(MakeOperation<D>("CalendarData_Item_Get", &D::CalendarData_Item_Get, {"lpsParam"}));
    table.Add(MakeOperation<D>("CalendarData_Item_Set", &D::CalendarData_Item_Set, {"lpsParam"}));
}

} // namespace ctlr
