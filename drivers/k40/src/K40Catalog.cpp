// The K40's operations under the parameter names of its operation table.

#include "driverk40/K40Catalog.h"

#include "driverbase/CatalogCommon.h"
#include "driverk40/DeviceDriverK40.h"

namespace Corvane::Controlers {

namespace {

const Catalog::Table& Operations() {
    static const Catalog::Table table = [] {
        using namespace Catalog;
        using D = DeviceDriverK40;
        Table t;
        AccessRecordNames access;
        access.secret = "szPassword";
        AddAccessOperations<D>(t, access);
        AddLineOperations<D>(t);
        t.Add(MakeOperation<D>("DeviceGlobal_Settings_Get", &D::DeviceGlobal_Settings_Get, {"DeviceGlobal_Settings"}));
        t.Add(MakeOperation<D>("DeviceGlobal_Settings_Set", &D::DeviceGlobal_Settings_Set, {"DeviceGlobal_Settings"}));
        t.Add(MakeOperation<D>("DevicePrinter_Settings_Get", &D::DevicePrinter_Settings_Get,
                               {"DevicePrinter_Settings"}));
        t.Add(MakeOperation<D>("DevicePrinter_Settings_Set", &D::DevicePrinter_Settings_Set,
                               {"DevicePrinter_Settings"}));

        t.Add(MakeOperation<D>("Test_ErrorStates_Get", &D::Test_ErrorStates_Get, {"ErrorStates"}));
        t.Add(MakeOperation<D>("Test_ExecuteTest", &D::Test_ExecuteTest, {}));
        t.Add(MakeOperation<D>("RunningProgram_StateValues_Get", &D::RunningProgram_StateValues_Get,
                               {"RunningProgram_StateValues"}));
        t.Add(MakeOperation<D>("Info_TrackedValues_GlobalAll_Get", &D::Info_TrackedValues_GlobalAll_Get,
                               {"Info_TrackedValues_GlobalAll"}));
        t.Add(MakeOperation<D>("Info_TrackedValues_Monitored_Get", &D::Info_TrackedValues_Monitored_Get,
                               {"recType", "Info_TrackedValues_Monitored"}));
        t.Add(MakeOperation<D>("Info_TrackedValues_Clear", &D::Info_TrackedValues_Clear, {"recType"}));
        t.Add(MakeOperation<D>("PowerMeasure_Settings_Get", &D::PowerMeasure_Settings_Get, {"PowerMeasure_Settings"}));
        t.Add(MakeOperation<D>("PowerMeasure_Settings_Set", &D::PowerMeasure_Settings_Set, {"PowerMeasure_Settings"}));
        t.Add(MakeOperation<D>("PowerMeasure_Runtime_Get", &D::PowerMeasure_Runtime_Get, {"PowerMeasure_Runtime"}));

        t.Add(MakeOperation<D>("ProgramsGlobal_Settings_Get", &D::ProgramsGlobal_Settings_Get,
                               {"ProgramsGlobal_Settings"}));
        t.Add(MakeOperation<D>("ProgramsGlobal_Settings_Set", &D::ProgramsGlobal_Settings_Set,
                               {"ProgramsGlobal_Settings"}));
        t.Add(MakeOperation<D>("ProgramOne_Lock_Set", &D::ProgramOne_Lock_Set, {"dwProgramNumber", "prgLock"}));
        t.Add(MakeOperation<D>("ProgramOne_Get", &D::ProgramOne_Get, {"dwProgramNumber", "ProgramOne"}));
        t.Add(MakeOperation<D>("ProgramOne_Set", &D::ProgramOne_Set, {"dwProgramNumber", "ProgramOne"}));
        t.Add(MakeOperation<D>("ProgramRecord_Directory_Delete", &D::ProgramRecord_Directory_Delete, {"iIndex"}));
        t.Add(MakeOperation<D>("ProgramRecord_Directory_Lock", &D::ProgramRecord_Directory_Lock, {"iIndex", "recLock"}));
        t.Add(MakeOperation<D>("ProgramRecord_Directory_Header_Get", &D::ProgramRecord_Directory_Header_Get,
                               {"iIndex", "ProgramRecord_Directory_Header"}));
        t.Add(MakeOperation<D>("ProgramRecord_Directory_Get", &D::ProgramRecord_Directory_Get,
                               {"iIndex", "ProgramRecord_Directory"}));

        AddChannelOperations<D>(t);
        t.Add(MakeOperation<D>("InputsAnalog_ChannelFunction_Count", &D::InputsAnalog_ChannelFunction_Count,
                               {"iCount"}));
        t.Add(MakeOperation<D>("InputsAnalog_ChannelFunction_Get", &D::InputsAnalog_ChannelFunction_Get,
                               {"iIndex", "InputsAnalog_ChannelFunction"}));
        t.Add(MakeOperation<D>("Outputs_ActualStates_Get", &D::Outputs_ActualStates_Get, {"Outputs_ActualStates"}));

        t.Add(MakeOperation<D>("ControlParam_Settings_Get", &D::ControlParam_Settings_Get, {"ControlParam_Settings"}));
        t.Add(MakeOperation<D>("ControlParam_Settings_Set", &D::ControlParam_Settings_Set, {"ControlParam_Settings"}));
        t.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"ControlParam_Group_Settings"}));
        t.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set,
                               {"ControlParam_Group_Settings"}));
        t.Add(MakeOperation<D>("ControlParam_Variables_Get", &D::ControlParam_Variables_Get, {"ControlParam_Variables"}));
        return t;
    }();
    return table;
}

} // namespace

Catalog::Model models::k40() {
    return Catalog::MakeModel<DeviceDriverK40>(Corvane::Controlers::k40, "k40", &Operations);
}

} // namespace Corvane::Controlers
