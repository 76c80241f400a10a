#pragma once

// Acquisition of a controller of the K12X kind, written once over each
// model's records: the settings, the unit table, the measured records and
// their indexes. Multi-byte fields travel in the channel's byte order; byte 0
// of a reply is the status, 0 in the request.

#include <cstddef>
#include <cstdint>

#include "driverbase/DriverKit.h"
#include "driverbase/KaErrors.h"
#include "driverbase/family/CommandCodes.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::Family {

namespace Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0xB0 and request of 0xB1.
//   0  status   1  unit index   2  not used (2)
//   4  lower alarm bound (i16)   6  upper alarm bound (i16)
//   8  signal duration   9  not used   10  signal quantity (i16)
struct SAcquire_Settings : WireRecord<12> {
    static constexpr std::size_t Units = 1, AlarmLow = 4, AlarmHigh = 6, SignalDuration = 8,
                                 SignalQuantity = 10;
};

inline constexpr auto AcquireSettingsLayout = [](FieldCodec& c, auto& s) {
    using W = SAcquire_Settings;
    c.u8(W::Units, s.bUnits);
    c.i16(W::AlarmLow, s.sAlarmValueBound_Low);
    c.i16(W::AlarmHigh, s.sAlarmValueBound_High);
    c.u8(W::SignalDuration, s.bSignalDurationTime);
    c.i16(W::SignalQuantity, s.sSignalQuantity);
};

// Reply of 0xB2 (request: the unit as SSerial_GetIndexed, 0xFF for the count).
//   0  status   1  echoed unit index; for the request 0xFF the number of units
//   2  quantity factor (u32)   6  time factor (u16)
//   8  name, zero-terminated within the record's last 6 bytes
struct SAcquire_Settings_Unit : WireRecord<14> {
    static constexpr std::size_t Index = 1, Quantity = 2, Time = 6, Name = 8;
};

// Reply of 0xB4 (request: the record as SSerial_GetIndexed).
//   0  status   1  record index   2  time of the last clearing (u32)   6  not used (2)
//   8  in bounds: quantity, billions part (u16)   10  remainder part (u32)   14  time (u32)
//  18  not used (2)
//  20  out of bounds: quantity, billions part (u16)   22  remainder part (u32)   26  time (u32)
struct SAcquire_MeasuredRecord : WireRecord<30> {
    static constexpr std::size_t RecordIndex = 1, ClearDateTime = 2, InBounds = 8, OutOfBounds = 20;
    // Within one value: the quantity's two parts and the time.
    static constexpr std::size_t Billions = 0, Remainder = 2, Time = 6;
    static constexpr std::uint64_t BillionsFactor = 1'000'000'000;
};

// Read only: each quantity is remainder + billions x 10^9, in 64 bits (the
// billions part widened before the product, which would overflow an int).
template <class Value> Value MeasuredValueAt(const FieldCodec& c, std::size_t at) {
    using W = SAcquire_MeasuredRecord;
    const std::uint64_t quantum = std::uint64_t{c.get_u32(at + W::Remainder)} +
                                  std::uint64_t{c.get_u16(at + W::Billions)} * W::BillionsFactor;
    return {c.get_u32(at + W::Time), quantum};
}

inline constexpr auto MeasuredRecordLayout = [](const FieldCodec& c, auto& r) {
    using W = SAcquire_MeasuredRecord;
    using Value = decltype(r.inBounds);
    r.bRecordIndex = c.get_u8(W::RecordIndex);
    r.dwClearDateTime = c.get_u32(W::ClearDateTime);
    r.inBounds = MeasuredValueAt<Value>(c, W::InBounds);
    r.outOfBounds = MeasuredValueAt<Value>(c, W::OutOfBounds);
};

// Reply of 0xB6.
//   0  status   1  total record index   2  first watching record index   3  watching records
struct SAcquire_MeasuredRecordIndexes : WireRecord<4> {
    static constexpr std::size_t TotalIndex = 1, WatchingIndex = 2, WatchingCount = 3;
};

static_assert(sizeof(SAcquire_Settings) == 12);
static_assert(sizeof(SAcquire_Settings_Unit) == 14);
static_assert(sizeof(SAcquire_MeasuredRecord) == 30);
static_assert(sizeof(SAcquire_MeasuredRecordIndexes) == 4);

} // namespace Wire

struct Acquisition {
    using KaErrors = Base::KaErrors;
    using FieldCodec = DriverKit::FieldCodec;

    template <class Settings> static KaErrors SettingsGet(DriverKit kit, Settings& s) {
        return kit.Read<Wire::SAcquire_Settings>(Command::Acquire_Settings_Get, s,
                                                 Wire::AcquireSettingsLayout);
    }
    template <class Settings> static KaErrors SettingsSet(DriverKit kit, Settings& s) {
        return kit.Write<Wire::SAcquire_Settings>(Command::Acquire_Settings_Set, s,
                                                  Wire::AcquireSettingsLayout);
    }

    // Only the device's answer "no such unit" to the index 0xFF carries the
    // count (at byte 1); any other answer is no count at all: operation_fail,
    // iCount left as it was.
    static KaErrors UnitCount(DriverKit kit, std::int32_t& iCount) {
        using W = Wire::SAcquire_Settings_Unit;
        W reply{};
        if (kit.Exchange(Command::Acquire_Settings_Unit,
                         DriverKit::Indexed(DriverKit::SSerial_GetIndexed::CountRequest),
                         reply) != Base::no_errors)
            return Base::read_data_fail;
        if (DriverKit::ReadSettings(reply.bytes[DriverKit::StatusOffset]) != Base::index_out_of_range)
            return Base::operation_fail;
        iCount = reply.bytes[W::Index];
        return Base::no_errors;
    }

    // The echo is compared with the whole argument, not the byte sent: 256
    // asks for unit 0 and never matches its answer. A difference gives
    // index_out_of_range and leaves the unit as it was.
    template <class Unit> static KaErrors UnitGet(DriverKit kit, std::int32_t iIndex, Unit& u) {
        using W = Wire::SAcquire_Settings_Unit;
        W reply{};
        if (kit.Exchange(Command::Acquire_Settings_Unit, DriverKit::Indexed(iIndex), reply) !=
            Base::no_errors)
            return Base::read_data_fail;
        if (std::int32_t{reply.bytes[W::Index]} != iIndex) return Base::index_out_of_range;
        const FieldCodec c = kit.Reader(reply);
        u.dwQuantity = c.get_u32(W::Quantity);
        u.wTime = c.get_u16(W::Time);
        u.szName = DriverKit::TextToEnd(c, W::Name);
        return DriverKit::ReadSettings(reply.bytes[DriverKit::StatusOffset]);
    }

    // The record echoed at byte 1: another one gives index_out_of_range in
    // errors (decoded all the same, as a channel's settings are).
    template <class Record> static KaErrors RecordGet(DriverKit kit, std::int32_t iIndex, Record& r) {
        return kit.ReadChecked<Wire::SAcquire_MeasuredRecord>(Command::Acquire_MeasuredRecord_Get, iIndex, r,
                                                              Wire::MeasuredRecordLayout,
                                                              Wire::SAcquire_MeasuredRecord::RecordIndex);
    }
    static KaErrors RecordClear(DriverKit kit, std::int32_t iIndex) {
        return kit.ActionIndexed(Command::Acquire_MeasuredRecord_Clear, iIndex);
    }

    // The record keeps no status: it is only returned.
    template <class Indexes> static KaErrors IndexesGet(DriverKit kit, Indexes& x) {
        using W = Wire::SAcquire_MeasuredRecordIndexes;
        return kit.ReadStatus<W>(Command::Acquire_MeasuredRecordIndexes_Get, [&](FieldCodec& c, KaErrors) {
            x.iTotalIndex = c.get_u8(W::TotalIndex);
            x.iWatchingIndex = c.get_u8(W::WatchingIndex);
            x.iWatchingCount = c.get_u8(W::WatchingCount);
            x.Indexes_Create();
        });
    }
};

} // namespace Corvane::Controlers::Family
