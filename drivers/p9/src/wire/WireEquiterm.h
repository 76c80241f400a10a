#pragma once

// Wire records of the equithermal variant, with their layouts. Every
// multi-byte field travels least significant byte first, never through the
// channel's byte order.

#include <cstddef>
#include <cstdint>

#include "driverp9/RecordsEquiterm.h"
#include "wire/WireP9.h"

namespace Corvane::Controlers::P9::equiterm::Wire {

using P9::Wire::LE;
using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x32 from an equithermal device.
//   0  not used   1  measured value (i16, channel, tenths)
//   3  target value (i16, channel, tenths)   5  process state
//   6  time (u16, LE)
struct SMeasuredAndGoalValue_equiterm : WireRecord<8> {
    static constexpr std::size_t Measured = 1;
    static constexpr std::size_t Target = 3;
    static constexpr std::size_t ProcessState = 5;
    static constexpr std::size_t Time = 6;
    static constexpr std::uint8_t Decimals = 1;
};

// The one-byte request of 0x74, 0xA4 and 0xA8: a bare number (point, day, pool index).
struct SNumber : WireRecord<1> {
    explicit SNumber(std::uint8_t n = 0) noexcept { bytes[0] = n; }
};

// Reply of 0x70, request of 0x72.
//   0  point count   1  season   2  minimum (i16)   4  maximum (i16)
struct SEquitermData : WireRecord<6> {};

// Reply of 0x74, request of 0x76.
//   0  point number   1  outside temperature (i16)   3  water temperature (i16)
struct SEquitermTemp : WireRecord<5> {};

// Reply of 0x78.
//   0  measured outside temperature (i16)
struct SEquitermOutsideTemp : WireRecord<2> {};

// Reply of 0xA4, request of 0xA6 (no day number: the seven go in day order).
//   0  first day of the run   1  last day of the run   2  pool index of the first record
struct SEquiterm_Day : WireRecord<3> {};

// Reply of 0xA8, request of 0xAA.
//   0  pool index   1  temperature (u16)   3  time (u16)
//   5  previous record   6  next record (0xFF ends the chain)
//   7  reply: regulation flag; request: always 1
struct SRecord : WireRecord<8> {
    static constexpr std::size_t Next = 6;
    static constexpr std::size_t Regulation = 7;
    static constexpr std::uint8_t RequestRegulation = 1;
};

// Reply of 0xB0, request of 0xB2.
//   0  minute   1  hour   2  day   3  date   4  month   5  year
struct SEquiterm_DateTime : WireRecord<6> {};

static_assert(sizeof(SMeasuredAndGoalValue_equiterm) == 8);
static_assert(sizeof(SNumber) == 1);
static_assert(sizeof(SEquitermData) == 6);
static_assert(sizeof(SEquitermTemp) == 5);
static_assert(sizeof(SEquitermOutsideTemp) == 2);
static_assert(sizeof(SEquiterm_Day) == 3);
static_assert(sizeof(SRecord) == 8);
static_assert(sizeof(SEquiterm_DateTime) == 6);

// ---- layouts; each takes the codec as given and reads or writes LE ----

inline void EquitermDataLayout(FieldCodec c, Equiterm_Settings& s) {
    FieldCodec le = LE(c);
    le.u8(0, s.bTempCount);
    le.u8(1, s.bSeason);
    le.i16(2, s.sMinTemp);
    le.i16(4, s.sMaxTemp);
}

inline void EquitermTempLayout(FieldCodec c, SVEquitermTemp& t) {
    FieldCodec le = LE(c);
    le.u8(0, t.bIndex);
    le.i16(1, t.sOutsideTemp);
    le.i16(3, t.sWaterTemp);
}

inline void DayLayout(FieldCodec c, SVEquiterm_Day& d) {
    c.u8(0, d.bFirstDay);
    c.u8(1, d.bLastDay);
    c.u8(2, d.bIndex);
}

inline void RecordLayout(FieldCodec c, SVRecord& r) {
    FieldCodec le = LE(c);
    le.u8(0, r.bIndex);
    le.u16(1, r.wTemperature);
    le.u16(3, r.wTime);
    le.u8(5, r.bPrevIndex);
    le.u8(6, r.bNextIndex);
    if (le.reading())
        r.bRegulation = le.get_u8(SRecord::Regulation);
    else
        le.put_u8(SRecord::Regulation, SRecord::RequestRegulation);
}

inline void DateTimeLayout(FieldCodec c, Equiterm_DateTime& t) {
    c.u8(0, t.bMinute);
    c.u8(1, t.bHour);
    c.u8(2, t.bDay);
    c.u8(3, t.bDate);
    c.u8(4, t.bMonth);
    c.u8(5, t.bYear);
}

} // namespace Corvane::Controlers::P9::equiterm::Wire
