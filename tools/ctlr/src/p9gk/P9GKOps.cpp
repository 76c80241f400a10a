// Every operation of the P9GK driver for `ctlr call`, under the parameter
// names of its operation table.

#include "../Operations.h"
#include "P9GKHooks.h"
#include "P9GKJson.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace ctlr {

void AddP9GKOperations(OperationTable& table) {
    using D = Corvane::Controlers::DeviceDriverP9GK;
    table.Add(WithOutputs(WithSecrets(MakeOperation<D>("AccessLevel_Login", &D::AccessLevel_Login,
                                                       {"lpsPassword", "lpsLogResult"}),
                                      {"lpsPassword.password"}),
                          {"lpsLogResult"}));
    table.Add(MakeOperation<D>("AccessLevel_Logout", &D::AccessLevel_Logout, {}));
    table.Add(WithSecrets(
        MakeOperation<D>("AccessLevelOne_Password_Set", &D::AccessLevelOne_Password_Set, {"lpsPassword"}),
        {"lpsPassword.password"}));
    table.Add(MakeOperation<D>("AccessLevel_LogsStates_Get", &D::AccessLevel_LogsStates_Get, {"lpsStates"}));
    table.Add(MakeOperation<D>("AccessLevelOne_Settings_Get", &D::AccessLevelOne_Settings_Get,
                               {"eLevel", "lpsParam"}));
    table.Add(MakeOperation<D>("AccessLevelOne_Settings_Set", &D::AccessLevelOne_Settings_Set, {"lpsParam"}));
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"bGroupIndex", "lpsParam"}));
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set,
                               {"lpsParam"}));
    table.Add(MakeOperation<D>("ProducerSettings_Get", &D::ProducerSettings_Get, {"lpsParam"}));
    table.Add(MakeOperation<D>("ProducerSettings_Set", &D::ProducerSettings_Set, {"lpsParam"}));
    table.Add(MakeOperation<D>("DeviceCommunication_Settings_Get", &D::DeviceCommunication_Settings_Get,
                               {"lpsParam"}));
    table.Add(MakeOperation<D>("DeviceCommunication_Settings_Set", &D::DeviceCommunication_Settings_Set,
                               {"lpsParam"}));
    table.Add(MakeOperation<D>("SerialCommunication_BaudRate_Count", &D::SerialCommunication_BaudRate_Count,
                               {"iCount"}));
    table.Add(MakeOperation<D>("SerialCommunication_BaudRate_Get", &D::SerialCommunication_BaudRate_Get,
                               {"iIndex", "lpsRates"}));
    AddP9GKCalendarOperations(table);
}

} // namespace ctlr
