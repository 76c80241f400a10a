#pragma once

// Wire records of the P9GK's acquisition: settings, the unit table, measured
// records and their indexes, with their layouts. Multi-byte fields travel in
// the channel's byte order. Byte 0 of a reply is the status, 0 in the
// request; every byte not named is 0 in a request.

#include <cstddef>
#include <cstdint>

#include "driverp9gk/RecordsAcquisition.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::P9GK::Wire {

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

inline void AcquireSettingsLayout(FieldCodec& c, Acquire_Settings& s) {
    using W = SAcquire_Settings;
    c.u8(W::Units, s.bUnits);
    c.i16(W::AlarmLow, s.sAlarmValueBound_Low);
    c.i16(W::AlarmHigh, s.sAlarmValueBound_High);
    c.u8(W::SignalDuration, s.bSignalDurationTime);
    c.i16(W::SignalQuantity, s.sSignalQuantity);
}

// Reply of 0xB2 (request: the unit as SSerial_GetIndexed, 0xFF for the count).
//   0  status   1  echoed unit index; for the request 0xFF the number of units
//   2  quantity factor (u32)   6  time factor (u16)
//   8  name, zero-terminated within the record's last 6 bytes
struct SAcquire_Settings_Unit : WireRecord<14> {
    static constexpr std::size_t Index = 1, Quantity = 2, Time = 6, Name = 8;
};

// Read only.
inline void AcquireUnitLayout(const FieldCodec& c, Acquire_Settings_Unit& u) {
    using W = SAcquire_Settings_Unit;
    u.dwQuantity = c.get_u32(W::Quantity);
    u.wTime = c.get_u16(W::Time);
    u.szName = c.get_text(W::Name, W::Size - W::Name);
}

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
inline Acquire_MeasuredValue MeasuredValueAt(const FieldCodec& c, std::size_t at) {
    using W = SAcquire_MeasuredRecord;
    const std::uint64_t quantum = std::uint64_t{c.get_u32(at + W::Remainder)} +
                                  std::uint64_t{c.get_u16(at + W::Billions)} * W::BillionsFactor;
    return {c.get_u32(at + W::Time), quantum};
}

inline void MeasuredRecordLayout(const FieldCodec& c, Acquire_MeasuredRecord& r) {
    using W = SAcquire_MeasuredRecord;
    r.bRecordIndex = c.get_u8(W::RecordIndex);
    r.dwClearDateTime = c.get_u32(W::ClearDateTime);
    r.inBounds = MeasuredValueAt(c, W::InBounds);
    r.outOfBounds = MeasuredValueAt(c, W::OutOfBounds);
}

// Reply of 0xB6.
//   0  status   1  total record index   2  first watching record index   3  watching records
struct SAcquire_MeasuredRecordIndexes : WireRecord<4> {
    static constexpr std::size_t TotalIndex = 1, WatchingIndex = 2, WatchingCount = 3;
};

static_assert(sizeof(SAcquire_Settings) == 12);
static_assert(sizeof(SAcquire_Settings_Unit) == 14);
static_assert(sizeof(SAcquire_MeasuredRecord) == 30);
static_assert(sizeof(SAcquire_MeasuredRecordIndexes) == 4);

} // namespace Corvane::Controlers::P9GK::Wire
