// Acquisition: the settings, the unit table, the measured records and their
// indexes.

#include <cstdint>

#include "P9GKCommands.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "wire/WireAcquisition.h"

namespace Corvane::Controlers {

using namespace P9GK;
using FieldCodec = DriverKit::FieldCodec;

Base::KaErrors DeviceDriverP9GK::Acquire_Settings_Get(Acquire_Settings& lpsParam) {
    return Kit().Read<Wire::SAcquire_Settings>(Command::Acquire_Settings_Get, lpsParam,
                                               Wire::AcquireSettingsLayout);
}

Base::KaErrors DeviceDriverP9GK::Acquire_Settings_Set(Acquire_Settings& lpsParam) {
    return Kit().Write<Wire::SAcquire_Settings>(Command::Acquire_Settings_Set, lpsParam,
                                                Wire::AcquireSettingsLayout);
}

Base::KaErrors DeviceDriverP9GK::Acquire_Settings_Unit_Count(std::int32_t& iCount) {
    using W = Wire::SAcquire_Settings_Unit;
    W reply{};
    if (Kit().Exchange(Command::Acquire_Settings_Unit,
                       DriverKit::Indexed(DriverKit::SSerial_GetIndexed::CountRequest),
                       reply) != Base::no_errors)
        return Base::read_data_fail;
    // The device's answer to the index 0xFF is "no such unit", with the count;
    // any other answer is no count at all.
    if (DriverKit::ReadSettings(reply.bytes[DriverKit::StatusOffset]) != Base::index_out_of_range)
        return Base::operation_fail;
    iCount = reply.bytes[W::Index];
    return Base::no_errors;
}

Base::KaErrors DeviceDriverP9GK::Acquire_Settings_Unit_Get(std::int32_t iIndex,
                                                           Acquire_Settings_Unit& lpsParam) {
    using W = Wire::SAcquire_Settings_Unit;
    W reply{};
    if (Kit().Exchange(Command::Acquire_Settings_Unit, DriverKit::Indexed(iIndex), reply) != Base::no_errors)
        return Base::read_data_fail;
    // Compared with the whole argument, not the byte sent: 256 asks for unit
    // 0 and never matches its answer.
    if (std::int32_t{reply.bytes[W::Index]} != iIndex) return Base::index_out_of_range;
    const FieldCodec c = Kit().Reader(reply);
    Wire::AcquireUnitLayout(c, lpsParam);
    return DriverKit::ReadSettings(reply.bytes[DriverKit::StatusOffset]);
}

Base::KaErrors DeviceDriverP9GK::Acquire_MeasuredRecord_Get(std::int32_t iIndex,
                                                            Acquire_MeasuredRecord& lpsParam) {
    // The echoed index is kept in bRecordIndex, not compared.
    return Kit().Read<Wire::SAcquire_MeasuredRecord>(Command::Acquire_MeasuredRecord_Get,
                                                     DriverKit::Indexed(iIndex), lpsParam,
                                                     Wire::MeasuredRecordLayout);
}

Base::KaErrors DeviceDriverP9GK::Acquire_MeasuredRecord_Clear(std::int32_t iIndex) {
    return Kit().ActionIndexed(Command::Acquire_MeasuredRecord_Clear, iIndex);
}

Base::KaErrors DeviceDriverP9GK::Acquire_MeasuredRecordIndexes_Get(Acquire_MeasuredRecordIndexes& lpsParam) {
    using W = Wire::SAcquire_MeasuredRecordIndexes;
    // The record keeps no status: it is only returned.
    return Kit().ReadStatus<W>(Command::Acquire_MeasuredRecordIndexes_Get,
                               [&](FieldCodec& c, Base::KaErrors) {
                                   lpsParam.iTotalIndex = c.get_u8(W::TotalIndex);
                                   lpsParam.iWatchingIndex = c.get_u8(W::WatchingIndex);
                                   lpsParam.iWatchingCount = c.get_u8(W::WatchingCount);
                                   lpsParam.Indexes_Create();
                               });
}

} // namespace Corvane::Controlers

namespace Corvane::Controlers::P9GK {

void Acquire_MeasuredRecordIndexes::Indexes_Create() {
    const std::int32_t count = iWatchingCount > 0 ? iWatchingCount : 0;
    Indexes.assign(static_cast<std::size_t>(count) + 1, iTotalIndex);
    for (std::int32_t i = 0; i < count; ++i)
        // Summed in 64 bits and wrapped into 32: never an overflow.
        Indexes[static_cast<std::size_t>(i) + 1] =
            static_cast<std::int32_t>(static_cast<std::int64_t>(iWatchingIndex) + i);
}

} // namespace Corvane::Controlers::P9GK
