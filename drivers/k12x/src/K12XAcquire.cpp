// Acquisition: the settings, the unit table, the measured records and their
// indexes.

#include <cstdint>

#include "K12XCommands.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "wire/WireAcquire.h"

namespace Corvane::Controlers {

using namespace K12X;
using FieldCodec = DriverKit::FieldCodec;

// Getter and setter share AcquireSettingsLayout, so a change to that layout alters what is read
// and what is written together.
Base::KaErrors DeviceDriverK12X::Acquire_Settings_Get(Acquire_Settings& lpsSettings) {
    return Kit().Read<Wire::SAcquire_Settings>(Command::Acquire_Settings_Get, lpsSettings,
                                               Wire::AcquireSettingsLayout);
}

Base::KaErrors DeviceDriverK12X::Acquire_Settings_Set(Acquire_Settings& lpsSettings) {
    return Kit().Write<Wire::SAcquire_Settings>(Command::Acquire_Settings_Set, lpsSettings,
                                                Wire::AcquireSettingsLayout);
}

// Asks for the count with the command that also reads single units, using the reserved
// CountRequest index. The status test is the reverse of the usual one: index_out_of_range is the
// expected answer, and any other status, no_errors included, gives operation_fail. iCount is
// written only on success.
Base::KaErrors DeviceDriverK12X::Acquire_Settings_Unit_Count(std::int32_t& iCount) {
    using W = Wire::SAcquire_Settings_Unit;
    W reply{};
    if (Kit().Exchange(Command::Acquire_Settings_Unit,
                       DriverKit::Indexed(DriverKit::SSerial_GetIndexed::CountRequest),
                       reply) != Base::no_errors)
        return Base::read_data_fail;
    // The device's answer to the index 0xFF: "no such unit", with the count.
    if (DriverKit::ReadSettings(reply.bytes[DriverKit::StatusOffset]) != Base::index_out_of_range)
        return Base::operation_fail;
    // In this answer the index byte holds the count, so it lies between 0 and 255; in a unit's
    // reply the same byte echoes the index.
    iCount = reply.bytes[W::Index];
    return Base::no_errors;
}

// An index outside 0 to 255 can never equal the echoed byte, so asking for 258 ends in
// index_out_of_range even if the device answers for some unit. On that return, and after a failed
// exchange, lpsUnit is unchanged.
Base::KaErrors DeviceDriverK12X::Acquire_Settings_Unit_Get(std::int32_t iIndex,
                                                           Acquire_Settings_Unit& lpsUnit) {
    using W = Wire::SAcquire_Settings_Unit;
    W reply{};
    if (Kit().Exchange(Command::Acquire_Settings_Unit, DriverKit::Indexed(iIndex), reply) != Base::no_errors)
        return Base::read_data_fail;
    // Compared with the whole argument, not the byte sent.
    if (std::int32_t{reply.bytes[W::Index]} != iIndex) return Base::index_out_of_range;
    const FieldCodec c = Kit().Reader(reply);
    Wire::AcquireUnitLayout(c, lpsUnit);
    // The status is looked at after decoding, so lpsUnit is already filled when an error is
    // returned here.
    return DriverKit::ReadSettings(reply.bytes[DriverKit::StatusOffset]);
}

Base::KaErrors DeviceDriverK12X::Acquire_MeasuredRecord_Get(std::int32_t iIndex,
                                                            Acquire_MeasuredRecord& lpsRecord) {
    return Kit().Read<Wire::SAcquire_MeasuredRecord>(Command::Acquire_MeasuredRecord_Get,
                                                     DriverKit::Indexed(iIndex), lpsRecord,
                                                     Wire::MeasuredRecordLayout);
}

// Only the index goes with the command; its range is not checked here.
Base::KaErrors DeviceDriverK12X::Acquire_MeasuredRecord_Clear(std::int32_t iIndex) {
    return Kit().ActionIndexed(Command::Acquire_MeasuredRecord_Clear, iIndex);
}

Base::KaErrors
DeviceDriverK12X::Acquire_MeasuredRecordIndexes_Get(Acquire_MeasuredRecordIndexes& lpsIndexes) {
    using W = Wire::SAcquire_MeasuredRecordIndexes;
    // The record keeps no status: it is only returned.
    return Kit().ReadStatus<W>(Command::Acquire_MeasuredRecordIndexes_Get,
                               [&](FieldCodec& c, Base::KaErrors) {
                                   // The three values must be stored before Indexes_Create runs,
                                   // because it builds the list from these members and takes no
                                   // arguments.
                                   lpsIndexes.iTotalIndex = c.get_u8(W::TotalIndex);
                                   lpsIndexes.iWatchingIndex = c.get_u8(W::WatchingIndex);
                                   lpsIndexes.iWatchingCount = c.get_u8(W::WatchingCount);
                                   lpsIndexes.Indexes_Create();
                               });
}

} // namespace Corvane::Controlers

namespace Corvane::Controlers::K12X {

// Builds the list with the total record first and the watching records after it in consecutive
// order. With iTotalIndex 3, iWatchingIndex 10 and iWatchingCount 3 it becomes 3, 10, 11, 12. A
// repeated call replaces the old list.
void Acquire_MeasuredRecordIndexes::Indexes_Create() {
    // A count of zero or less leaves just the total entry; without this clamp a negative count
    // would turn into a huge size in the cast below.
    const std::int32_t count = iWatchingCount > 0 ? iWatchingCount : 0;
    Indexes.assign(static_cast<std::size_t>(count) + 1, iTotalIndex);
    for (std::int32_t i = 0; i < count; ++i)
        // Wraps like the device's byte arithmetic would, never overflows.
        Indexes[static_cast<std::size_t>(i) + 1] =
            static_cast<std::int32_t>(static_cast<std::int64_t>(iWatchingIndex) + i);
}

} // namespace Corvane::Controlers::K12X
