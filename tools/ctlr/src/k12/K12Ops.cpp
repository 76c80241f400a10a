// The K12's operations in `ctlr call`, with the parameter names of the driver.

#include "../Operations.h"
#include "K12Json.h"
#include "K12Tool.h"
#include "driverk12/DeviceDriverK12.h"

namespace ctlr {

// Parameter names are given in the order the driver method takes them: ProgramOne_Get takes the
// number and then the record, so iProgramNumber stands before lpcProgram. Swapping two names would
// attach each to the other's value.
void AddK12Operations(OperationTable& table) {
    using D = Corvane::Controlers::DeviceDriverK12;
    table.Add(MakeOperation<D>("RunningProgram_StateValues_Get", &D::RunningProgram_StateValues_Get,
                               {"RunningProgram_StateValues"}));
    table.Add(MakeOperation<D>("ProgramsGlobal_Settings_Get", &D::ProgramsGlobal_Settings_Get,
                               {"ProgramsGlobal_Settings"}));
    table.Add(MakeOperation<D>("ProgramsGlobal_Settings_Set", &D::ProgramsGlobal_Settings_Set,
                               {"ProgramsGlobal_Settings"}));
    table.Add(MakeOperation<D>("InputsAnalog_SensorParametersTable_Count",
                               &D::InputsAnalog_SensorParametersTable_Count, {"iCount"}));
    // Indexes start at 0 and stay below the count from the operation above. An index within the
    // count can still answer index_out_of_range; the `io` command skips such entries.
    table.Add(MakeOperation<D>("InputsAnalog_SensorParametersTable_Get",
                               &D::InputsAnalog_SensorParametersTable_Get,
                               {"iIndex", "InputsAnalog_SensorParametersTable"}));
    table.Add(MakeOperation<D>("InputsAnalog_ChannelSettings_Get", &D::InputsAnalog_ChannelSettings_Get,
                               {"InputsAnalog_ChannelSettings"}));
    table.Add(MakeOperation<D>("InputsAnalog_ChannelSettings_Set", &D::InputsAnalog_ChannelSettings_Set,
                               {"InputsAnalog_ChannelSettings"}));
    // bInputType is an input type and not a channel number; the type in use is found in the result
    // of InputsAnalog_ChannelSettings_Get.
    table.Add(MakeOperation<D>("InputCalibration_Get", &D::InputCalibration_Get,
                               {"bInputType", "InputsAnalog_ChannelCalibration"}));
    table.Add(MakeOperation<D>("OutputsBinary_ChannelSettings_Get", &D::OutputsBinary_ChannelSettings_Get,
                               {"OutputsBinary_ChannelSettings"}));
    table.Add(MakeOperation<D>("OutputsBinary_ChannelSettings_Set", &D::OutputsBinary_ChannelSettings_Set,
                               {"OutputsBinary_ChannelSettings"}));
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"ControlParam_Group_Settings"}));
    table.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set,
                               {"ControlParam_Group_Settings"}));
    table.Add(MakeOperation<D>("ControlVariables_Get", &D::ControlVariables_Get, {"ControlParam_Variables"}));
    table.Add(MakeOperation<D>("ProgramOne_Get", &D::ProgramOne_Get, {"iProgramNumber", "lpcProgram"}));
    // The record is described by its field list in K12Json.h, so the header's programType decides
    // which view of the ending is read. The state and type checks of `program set` are local to
    // that command and are not part of this entry.
    table.Add(MakeOperation<D>("ProgramOne_Set", &D::ProgramOne_Set, {"iProgramNumber", "lpcProgram"}));
}

} // namespace ctlr
