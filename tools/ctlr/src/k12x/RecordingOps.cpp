// The K12X's acquisition and recording operations for `ctlr call`, under the
// parameter names of its operation table.

#include <cstdint>
#include <vector>

#include "../Operations.h"
#include "K12XHooks.h"
#include "K12XJson.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace ctlr {

// Adds the acquisition and recording operations to the table, most of them as one driver method
// bound to its parameter names. The block read is the exception: its two overloads are built as
// separate operations and then joined into one entry that picks between them by the arguments
// given.
void AddK12XRecordingOperations(OperationTable& table) {
    using D = Corvane::Controlers::DeviceDriverK12X;
    using Corvane::Controlers::Base::KaErrors;
    namespace K = Corvane::Controlers::K12X;
    table.Add(MakeOperation<D>("Acquire_Settings_Get", &D::Acquire_Settings_Get, {"Acquire_Settings"}));
    table.Add(MakeOperation<D>("Acquire_Settings_Set", &D::Acquire_Settings_Set, {"Acquire_Settings"}));
    table.Add(MakeOperation<D>("Acquire_Settings_Unit_Count", &D::Acquire_Settings_Unit_Count, {"iCount"}));
    table.Add(MakeOperation<D>("Acquire_Settings_Unit_Get", &D::Acquire_Settings_Unit_Get,
                               {"iIndex", "Acquire_Settings_Unit"}));
    table.Add(MakeOperation<D>("Acquire_MeasuredRecord_Get", &D::Acquire_MeasuredRecord_Get,
                               {"iIndex", "Acquire_MeasuredRecord"}));
    table.Add(MakeOperation<D>("Acquire_MeasuredRecord_Clear", &D::Acquire_MeasuredRecord_Clear, {"iIndex"}));
    table.Add(MakeOperation<D>("Acquire_MeasuredRecordIndexes_Get", &D::Acquire_MeasuredRecordIndexes_Get,
                               {"Acquire_MeasuredRecordIndexes"}));
    table.Add(MakeOperation<D>("ProgramRecord_Directory_Header_Get", &D::ProgramRecord_Directory_Header_Get,
                               {"iRecordIndex", "ProgramRecord_Directory_Header"}));

    // The two forms of the block read under one name: the list form when
    // the arguments name alData, the block form otherwise.
    const auto toList = static_cast<KaErrors (D::*)(std::uint8_t, std::uint8_t, std::vector<std::int16_t>&)>(
        &D::ProgramRecord_DataBlock_Get);
    // Both forms take the record and block index and differ only in what they fill, so the cast
    // has to spell out the full signature to select one.
    const auto toBlock =
        static_cast<KaErrors (D::*)(std::uint8_t, std::uint8_t, K::ProgramRecord_DataBlock&)>(
            &D::ProgramRecord_DataBlock_Get);
    // This operation never enters the table itself; it only lends its call to the joint entry
    // below.
    const Operation list =
        MakeOperation<D>("ProgramRecord_DataBlock_Get", toList, {"bRecIndex", "bBlockIndex", "alData"});
    Operation block =
        MakeOperation<D>("ProgramRecord_DataBlock_Get", toBlock, {"bRecIndex", "bBlockIndex", "lpsBlock"});
    // The entry was made with the block form's three names, so alData has to be added for the list
    // form to be known as well.
    block.parameters = {"bRecIndex", "bBlockIndex", "lpsBlock", "alData"};
    // Both calls are copied into the lambda, since list and block are locals. The copy of
    // block.call is taken before the assignment replaces it; a reference would make the new call
    // invoke itself without end.
    block.call = [listCall = list.call, blockCall = block.call](auto& driver, const Json& args,
                                                                const auto& leftOut) {
        // Only the presence of alData counts, not its value. Arguments naming both outputs go to
        // the list form, and arguments naming neither go to the block form.
        return args.contains("alData") ? listCall(driver, args, leftOut) : blockCall(driver, args, leftOut);
    };
    table.Add(block);

    table.Add(
        MakeOperation<D>("ProgramRecord_Get", &D::ProgramRecord_Get, {"iRecordIndex", "ProgramRecords"}));
    table.Add(
        MakeOperation<D>("ProgramRecord_Directory_Delete", &D::ProgramRecord_Directory_Delete, {"iIndex"}));
}

} // namespace ctlr
