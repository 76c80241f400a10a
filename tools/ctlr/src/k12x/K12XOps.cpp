// Every operation of the K12X driver for `ctlr call`, under the parameter
// names of its operation table.

#include "../ModelTools.h"
#include "../Operations.h"
#include "K12XHooks.h"
#include "K12XJson.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace ctlr {

void AddK12XOperations(OperationTable& table) {
    using D = Corvane::Controlers::DeviceDriverK12X;
    table.Add(WithOutputs(WithSecrets(MakeOperation<D>("AccessLevel_Login", &D::AccessLevel_Login,
                                                       {"lpsPassword", "lpsLogResult"}),
                                      {"lpsPassword.password"}),
                          {"lpsLogResult"}));
    table.Add(MakeOperation<D>("AccessLevel_Logout", &D::AccessLevel_Logout, {}));
    table.Add(WithSecrets(MakeOperation<D>("AccessLevelOne_Password_Set", &D::AccessLevelOne_Password_Set,
                                           {"AccessLevelOne_Password"}),
                          {"AccessLevelOne_Password.password"}));
    table.Add(MakeOperation<D>("AccessLevel_LogsStates_Get", &D::AccessLevel_LogsStates_Get,
                               {"AccessLevel_LogsStates"}));
    table.Add(MakeOperation<D>("AccessLevelOne_Settings_Get", &D::AccessLevelOne_Settings_Get,
                               {"eLevel", "AccessLevelOne_Settings"}));
    table.Add(MakeOperation<D>("AccessLevelOne_Settings_Set", &D::AccessLevelOne_Settings_Set,
                               {"AccessLevelOne_Settings"}));
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"bGroupIndex", "ControlParam_Group_Settings"}));
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set,
                               {"ControlParam_Group_Settings"}));
    table.Add(MakeOperation<D>("ProducerSettings_Get", &D::ProducerSettings_Get, {"ProducerSettings"}));
    table.Add(MakeOperation<D>("ProducerSettings_Set", &D::ProducerSettings_Set, {"ProducerSettings"}));
    AddChannelOperations<D>(table);
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Get",
                               &D::OutputsAnalog_ChannelCalibration_Get,
                               {"iIndex", "OutputsAnalog_ChannelCalibration"}));
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Set",
                               &D::OutputsAnalog_ChannelCalibration_Set,
                               {"iIndex", "OutputsAnalog_ChannelCalibration"}));
    table.Add(MakeOperation<D>("DeviceCommunication_Settings_Get", &D::DeviceCommunication_Settings_Get,
                               {"DeviceCommunication_Settings"}));
    table.Add(MakeOperation<D>("DeviceCommunication_Settings_Set", &D::DeviceCommunication_Settings_Set,
                               {"DeviceCommunication_Settings"}));
    table.Add(MakeOperation<D>("SerialCommunication_BaudRate_Count", &D::SerialCommunication_BaudRate_Count,
                               {"iCount"}));
    table.Add(MakeOperation<D>("SerialCommunication_BaudRate_Get", &D::SerialCommunication_BaudRate_Get,
                               {"iIndex", "SerialCommunication_BaudRate"}));
    table.Add(MakeOperation<D>("Test_ErrorStates_Get", &D::Test_ErrorStates_Get, {"ErrorStates"}));
    table.Add(MakeOperation<D>("Test_ExecuteTest", &D::Test_ExecuteTest, {}));
    AddK12XProgramsOperations(table);
}

} // namespace ctlr
