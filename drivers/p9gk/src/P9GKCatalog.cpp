// The P9GK's operations under the parameter names of its operation tables.

#include "driverp9gk/P9GKCatalog.h"

#include "driverbase/CatalogCommon.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace Corvane::Controlers {

namespace {

void AddCalendar(Catalog::Table& t) {
    using namespace Catalog;
    using D = DeviceDriverP9GK;
    t.Add(MakeOperation<D>("Acquire_Settings_Get", &D::Acquire_Settings_Get, {"lpsParam"}));
    t.Add(MakeOperation<D>("Acquire_Settings_Set", &D::Acquire_Settings_Set, {"lpsParam"}));
    t.Add(MakeOperation<D>("Acquire_Settings_Unit_Count", &D::Acquire_Settings_Unit_Count, {"iCount"}));
    t.Add(MakeOperation<D>("Acquire_Settings_Unit_Get", &D::Acquire_Settings_Unit_Get, {"iIndex", "lpsParam"}));
    t.Add(MakeOperation<D>("Acquire_MeasuredRecord_Get", &D::Acquire_MeasuredRecord_Get, {"iIndex", "lpsParam"}));
    t.Add(MakeOperation<D>("Acquire_MeasuredRecord_Clear", &D::Acquire_MeasuredRecord_Clear, {"iIndex"}));
    t.Add(MakeOperation<D>("Acquire_MeasuredRecordIndexes_Get", &D::Acquire_MeasuredRecordIndexes_Get, {"lpsParam"}));
    t.Add(MakeOperation<D>("Calendar_Settings_Get", &D::Calendar_Settings_Get, {"lpsParam"}));
    t.Add(MakeOperation<D>("Calendar_Settings_Set", &D::Calendar_Settings_Set, {"lpsParam"}));
    t.Add(MakeOperation<D>("CalendarTable_Get", &D::CalendarTable_Get, {"lpsTable"}));
    t.Add(MakeOperation<D>("CalendarTable_Set", &D::CalendarTable_Set, {"lpsTable"}));
    t.Add(MakeOperation<D>("CalendarTable_Items_Count", &D::CalendarTable_Items_Count, {"iCount"}));
    t.Add(MakeOperation<D>("CalendarTable_Item_Get", &D::CalendarTable_Item_Get, {"iIndex", "lpsParam"}));
    t.Add(MakeOperation<D>("CalendarTable_Item_Set", &D::CalendarTable_Item_Set, {"lpsParam"}));
    t.Add(MakeOperation<D>("CalendarData_Item_Count", &D::CalendarData_Item_Count, {"iCount"}));
    t.Add(MakeOperation<D>("CalendarData_Item_Get", &D::CalendarData_Item_Get, {"lpsParam"}));
    t.Add(MakeOperation<D>("CalendarData_Item_Set", &D::CalendarData_Item_Set, {"lpsParam"}));
}

const Catalog::Table& Operations() {
    static const Catalog::Table table = [] {
        using namespace Catalog;
        using D = DeviceDriverP9GK;
        Table t;
        // The P9GK's operations take their records under the driver's own
        // parameter names.
        AccessRecordNames access;
        access.password = "lpsPassword";
        access.states = "lpsStates";
        access.settings = "lpsParam";
        AddAccessOperations<D>(t, access);
        t.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"bGroupIndex", "lpsParam"}));
        t.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set, {"lpsParam"}));
        AddLineOperations<D>(t, {"lpsParam", "lpsParam", "lpsRates"});
        AddCalendar(t);
        ChannelRecordNames names;
        names.sensorTable = "lpsTable";
        names.analogInput = names.binaryInput = names.relay = names.analogOutput = "lpsParam";
        names.analogInputCalibration = "lpsCalibration";
        names.binaryInputFunction = "lpsFunction";
        names.relayFunction = names.analogOutputFunction = "lpsFunctions";
        AddChannelOperations<D>(t, names);
        t.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Get", &D::OutputsAnalog_ChannelCalibration_Get,
                               {"iIndex", "lpsParam"}));
        t.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Set", &D::OutputsAnalog_ChannelCalibration_Set,
                               {"iIndex", "lpsParam"}));
        return t;
    }();
    return table;
}

} // namespace

Catalog::Model models::p9gk() {
    return Catalog::MakeModel<DeviceDriverP9GK>(Corvane::Controlers::p9gk, "p9gk", &Operations);
}

} // namespace Corvane::Controlers
