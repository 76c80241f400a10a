// Every operation of the K12X driver for `ctlr call`, under the parameter
// names of its operation table.

#include "../ModelTools.h"
#include "../Operations.h"
#include "K12XHooks.h"
#include "K12XJson.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace ctlr {

// Fills the operation table for the K12X driver. Shared templates add the access, line and channel
// operations, explicit entries bind the model's own driver methods, and a last call adds the
// program operations. An explicit entry pairs a method pointer with a list of names, which has to
// follow the order of the method's parameters.
void AddK12XOperations(OperationTable& table) {
    using D = Corvane::Controlers::DeviceDriverK12X;
    AddAccessOperations<D>(table);
    // The read names its group by an index argument of its own; the write takes the record alone.
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"bGroupIndex", "ControlParam_Group_Settings"}));
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set,
                               {"ControlParam_Group_Settings"}));
    AddLineOperations<D>(table);
    AddChannelOperations<D>(table);
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Get",
                               &D::OutputsAnalog_ChannelCalibration_Get,
                               {"iIndex", "OutputsAnalog_ChannelCalibration"}));
    table.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Set",
                               &D::OutputsAnalog_ChannelCalibration_Set,
                               {"iIndex", "OutputsAnalog_ChannelCalibration"}));
    table.Add(MakeOperation<D>("Test_ErrorStates_Get", &D::Test_ErrorStates_Get, {"ErrorStates"}));
    // The empty list is for a method with no parameters to name.
    table.Add(MakeOperation<D>("Test_ExecuteTest", &D::Test_ExecuteTest, {}));
    AddK12XProgramsOperations(table);
}

} // namespace ctlr
