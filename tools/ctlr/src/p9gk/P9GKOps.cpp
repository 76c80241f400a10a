// Every operation of the P9GK driver for `ctlr call`, under the parameter
// names of its operation table.

#include "../ModelTools.h"
#include "../Operations.h"
#include "P9GKHooks.h"
#include "P9GKJson.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace ctlr {

void AddP9GKOperations(OperationTable& table) {
    using D = Corvane::Controlers::DeviceDriverP9GK;
    // The P9GK's operations take their records under the driver's own
    // parameter names.
    AccessRecordNames access;
    access.password = "lpsPassword";
    access.states = "lpsStates";
    access.settings = "lpsParam";
    AddAccessOperations<D>(table, access);
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"bGroupIndex", "lpsParam"}));
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set,
                               {"lpsParam"}));
    AddLineOperations<D>(table, {"lpsParam", "lpsParam", "lpsRates"});
    AddP9GKCalendarOperations(table);
    AddP9GKIoOperations(table);
}

} // namespace ctlr
