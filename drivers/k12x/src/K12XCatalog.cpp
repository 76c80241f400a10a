// The K12X's operations under the parameter names of its operation table.

#include "driverk12x/K12XCatalog.h"

#include <cstdint>
#include <vector>

#include "driverbase/CatalogCommon.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace Corvane::Controlers {

namespace {

void AddPrograms(Catalog::Table& t) {
    using namespace Catalog;
    using D = DeviceDriverK12X;
    t.Add(MakeOperation<D>("ProgramOne_Header_Get", &D::ProgramOne_Header_Get, {"bProgramNumber", "ProgramOne_Header"}));
    t.Add(MakeOperation<D>("ProgramOne_Header_Set", &D::ProgramOne_Header_Set, {"ProgramOne_Header"}));
    // Sent to the arguments' program and slot, not the step's own numbers.
    t.Add(WithFilled(MakeOperation<D>("ProgramOne_Step_Set", &D::ProgramOne_Step_Set,
                                      {"bProgramNumber", "bStepNumber", "ProgramOne_Step"}),
                     {"ProgramOne_Step.bProgramNumber", "ProgramOne_Step.bStepNumber"}));
    t.Add(MakeOperation<D>("ProgramOne_Step_Get", &D::ProgramOne_Step_Get,
                           {"bProgramNumber", "bStepNumber", "ProgramOne_Step"}));
    t.Add(MakeOperation<D>("ProgramOne_RelaysAll_Get", &D::ProgramOne_RelaysAll_Get,
                           {"bProgramNumber", "ProgramOne_RelaysAll"}));
    t.Add(MakeOperation<D>("ProgramOne_RelaysAll_Set", &D::ProgramOne_RelaysAll_Set,
                           {"bProgramNumber", "ProgramOne_RelaysAll"}));
    // The forms with ShowProgress; the two-argument forms are these with it
    // true (left out, it is false).
    using Whole = Base::KaErrors (D::*)(std::uint32_t, K12X::ProgramOne&, bool);
    t.Add(MakeOperation<D>("ProgramOne_Get", static_cast<Whole>(&D::ProgramOne_Get),
                           {"dwProgramNumber", "lpcProgram", "ShowProgress"}));
    t.Add(MakeOperation<D>("ProgramOne_Set", static_cast<Whole>(&D::ProgramOne_Set),
                           {"dwProgramNumber", "lpcProgram", "ShowProgress"}));
    t.Add(MakeOperation<D>("ProgramsGlobal_Settings_Get", &D::ProgramsGlobal_Settings_Get, {"ProgramsGlobal_Settings"}));
    t.Add(MakeOperation<D>("ProgramsGlobal_Settings_Set", &D::ProgramsGlobal_Settings_Set, {"ProgramsGlobal_Settings"}));
}

void AddRecordings(Catalog::Table& t) {
    using namespace Catalog;
    using D = DeviceDriverK12X;
    using Base::KaErrors;
    t.Add(MakeOperation<D>("Acquire_Settings_Get", &D::Acquire_Settings_Get, {"Acquire_Settings"}));
    t.Add(MakeOperation<D>("Acquire_Settings_Set", &D::Acquire_Settings_Set, {"Acquire_Settings"}));
    t.Add(MakeOperation<D>("Acquire_Settings_Unit_Count", &D::Acquire_Settings_Unit_Count, {"iCount"}));
    t.Add(MakeOperation<D>("Acquire_Settings_Unit_Get", &D::Acquire_Settings_Unit_Get, {"iIndex", "Acquire_Settings_Unit"}));
    t.Add(MakeOperation<D>("Acquire_MeasuredRecord_Get", &D::Acquire_MeasuredRecord_Get,
                           {"iIndex", "Acquire_MeasuredRecord"}));
    t.Add(MakeOperation<D>("Acquire_MeasuredRecord_Clear", &D::Acquire_MeasuredRecord_Clear, {"iIndex"}));
    t.Add(MakeOperation<D>("Acquire_MeasuredRecordIndexes_Get", &D::Acquire_MeasuredRecordIndexes_Get,
                           {"Acquire_MeasuredRecordIndexes"}));
    t.Add(MakeOperation<D>("ProgramRecord_Directory_Header_Get", &D::ProgramRecord_Directory_Header_Get,
                           {"iRecordIndex", "ProgramRecord_Directory_Header"}));

    // The two forms of the block read under one name: the list form when the
    // arguments name alData, the block form otherwise.
    const auto toList = static_cast<KaErrors (D::*)(std::uint8_t, std::uint8_t, std::vector<std::int16_t>&)>(
        &D::ProgramRecord_DataBlock_Get);
    const auto toBlock = static_cast<KaErrors (D::*)(std::uint8_t, std::uint8_t, K12X::ProgramRecord_DataBlock&)>(
        &D::ProgramRecord_DataBlock_Get);
    const Operation list = MakeOperation<D>("ProgramRecord_DataBlock_Get", toList, {"bRecIndex", "bBlockIndex", "alData"});
    Operation block = MakeOperation<D>("ProgramRecord_DataBlock_Get", toBlock, {"bRecIndex", "bBlockIndex", "lpsBlock"});
    block.parameters = {"bRecIndex", "bBlockIndex", "lpsBlock", "alData"};
    block.invoke = [listCall = list.invoke, blockCall = block.invoke](DeviceDriverBase& driver, Reader& args,
                                                                      const Operation::Ready& ready, Writer& out) {
        return args.Has("alData") ? listCall(driver, args, ready, out) : blockCall(driver, args, ready, out);
    };
    t.Add(block);

    t.Add(MakeOperation<D>("ProgramRecord_Get", &D::ProgramRecord_Get, {"iRecordIndex", "ProgramRecords"}));
    t.Add(MakeOperation<D>("ProgramRecord_Directory_Delete", &D::ProgramRecord_Directory_Delete, {"iIndex"}));
}

const Catalog::Table& Operations() {
    static const Catalog::Table table = [] {
        using namespace Catalog;
        using D = DeviceDriverK12X;
        Table t;
        AddAccessOperations<D>(t);
        t.Add(MakeOperation<D>("ControlParam_Group_Settings_Get", &D::ControlParam_Group_Settings_Get,
                               {"bGroupIndex", "ControlParam_Group_Settings"}));
        t.Add(MakeOperation<D>("ControlParam_Group_Settings_Set", &D::ControlParam_Group_Settings_Set,
                               {"ControlParam_Group_Settings"}));
        AddLineOperations<D>(t);
        AddChannelOperations<D>(t);
        t.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Get", &D::OutputsAnalog_ChannelCalibration_Get,
                               {"iIndex", "OutputsAnalog_ChannelCalibration"}));
        t.Add(MakeOperation<D>("OutputsAnalog_ChannelCalibration_Set", &D::OutputsAnalog_ChannelCalibration_Set,
                               {"iIndex", "OutputsAnalog_ChannelCalibration"}));
        t.Add(MakeOperation<D>("Test_ErrorStates_Get", &D::Test_ErrorStates_Get, {"ErrorStates"}));
        t.Add(MakeOperation<D>("Test_ExecuteTest", &D::Test_ExecuteTest, {}));
        AddPrograms(t);
        AddRecordings(t);
        return t;
    }();
    return table;
}

} // namespace

Catalog::Model models::k12x() {
    return Catalog::MakeModel<DeviceDriverK12X>(Corvane::Controlers::k12X, "k12x", &Operations);
}

} // namespace Corvane::Controlers
