// The K12's operations under the parameter names of the driver.

#include "driverk12/K12Catalog.h"

#include "driverk12/DeviceDriverK12.h"

namespace Corvane::Controlers {

namespace {

const Catalog::Table& Operations() {
    static const Catalog::Table table = [] {
        using namespace Catalog;
        using D = DeviceDriverK12;
        Table t;
        t.Add(MakeOperation<D>("RunningProgram_StateValues_Get", &D::RunningProgram_StateValues_Get,
                               {"RunningProgram_StateValues"}));
        t.Add(MakeOperation<D>("ProgramsGlobal_Settings_Get", &D::ProgramsGlobal_Settings_Get,
                               {"ProgramsGlobal_Settings"}));
        t.Add(MakeOperation<D>("ProgramsGlobal_Settings_Set", &D::ProgramsGlobal_Settings_Set,
                               {"ProgramsGlobal_Settings"}));
        t.Add(MakeOperation<D>("InputsAnalog_SensorParametersTable_Count",
                               &D::InputsAnalog_SensorParametersTable_Count, {"iCount"}));
        t.Add(MakeOperation<D>("InputsAnalog_SensorParametersTable_Get", &D::InputsAnalog_SensorParametersTable_Get,
                               {"iIndex", "InputsAnalog_SensorParametersTable"}));
        t.Add(MakeOperation<D>("InputsAnalog_ChannelSettings_Get", &D::InputsAnalog_ChannelSettings_Get,
                               {"InputsAnalog_ChannelSettings"}));
        t.Add(MakeOperation<D>("InputsAnalog_ChannelSettings_Set", &D::InputsAnalog_ChannelSettings_Set,
                               {"InputsAnalog_ChannelSettings"}));
        t.Add(MakeOperation<D>("InputCalibration_Get", &D::InputCalibration_Get,
                               {"bInputType", "InputsAnalog_ChannelCalibration"}));
        t.Add(MakeOperation<D>("OutputsBinary_ChannelSettings_Get", &D::OutputsBinary_ChannelSettings_Get,
                               {"OutputsBinary_ChannelSettings"}));
        t.Add(MakeOperation<D>("OutputsBinary_ChannelSettings_Set", &D::OutputsBinary_ChannelSettings_Set,
                               {"OutputsBinary_ChannelSettings"}));
        t.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"ControlParam_Group_Settings"}));
        t.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set,
                               {"ControlParam_Group_Settings"}));
        t.Add(MakeOperation<D>("ControlVariables_Get", &D::ControlVariables_Get, {"ControlParam_Variables"}));
        t.Add(MakeOperation<D>("ProgramOne_Get", &D::ProgramOne_Get, {"iProgramNumber", "lpcProgram"}));
        // The write sets the header's number from iProgramNumber.
        t.Add(WithFilled(MakeOperation<D>("ProgramOne_Set", &D::ProgramOne_Set, {"iProgramNumber", "lpcProgram"}),
                         {"lpcProgram.header.bProgramNumber"}));
        return t;
    }();
    return table;
}

} // namespace

Catalog::Model models::k12() {
    return Catalog::MakeModel<DeviceDriverK12>(Corvane::Controlers::k12, "k12", &Operations);
}

} // namespace Corvane::Controlers
