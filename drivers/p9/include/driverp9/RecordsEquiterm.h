#pragma once

// Host records of the equithermal variant of the P9 (bFamilyDerivation 0x10):
// the heating curve, the temperature correction by day of the week with its
// switching records, and the device's own clock. Every value is the device's
// own number, passed through unchanged.

#include <array>
#include <cstddef>
#include <cstdint>

#include "driverbase/Fields.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::P9::equiterm {

// The host's editing range for the temperatures of the curve and the corrections.
struct TemperatureSettings {
    static constexpr KaTypes::MinMaxSHORT Temp{-1000, 2000};
};

// One point of the heating curve.
struct SVEquitermTemp {
    std::uint8_t bIndex = 0; // the point's number on the device
    std::int16_t sOutsideTemp = 0;
    std::int16_t sWaterTemp = 0;

    friend bool operator==(const SVEquitermTemp&, const SVEquitermTemp&) = default;
};
DRIVERBASE_FIELDS(SVEquitermTemp, bIndex, sOutsideTemp, sWaterTemp);

// The heating curve: up to four points, the water temperature limits, the
// season, and the outside temperature the device measures (read only).
struct Equiterm_Settings {
    static constexpr std::size_t MaxPoints = 4;

    std::uint8_t bTempCount = 0; // valid points in stTemps
    std::uint8_t bSeason = 0;
    std::int16_t sMinTemp = 0;
    std::int16_t sMaxTemp = 0;
    std::int16_t sOutsideTemp = 0;
    std::array<SVEquitermTemp, MaxPoints> stTemps{};

    friend bool operator==(const Equiterm_Settings&, const Equiterm_Settings&) = default;
};
DRIVERBASE_FIELDS(Equiterm_Settings, bTempCount, bSeason, sMinTemp, sMaxTemp, sOutsideTemp, stTemps);

// One switching record of a day program, a link of a chain in the device's pool.
struct SVRecord {
    static constexpr std::uint8_t NoRecord = 0xFF; // bPrevIndex / bNextIndex: no neighbour

    std::uint8_t bIndex = 0; // the record's place in the pool
    std::uint16_t wTemperature = 0;
    std::uint16_t wTime = 0;
    std::uint8_t bPrevIndex = 0;
    std::uint8_t bNextIndex = 0;
    std::uint8_t bRegulation = 0; // read only: a write always sends 1

    friend bool operator==(const SVRecord&, const SVRecord&) = default;
};
DRIVERBASE_FIELDS(SVRecord, bIndex, wTemperature, wTime, bPrevIndex, bNextIndex, bRegulation);

// One day: the run of consecutive days that shares its program, and the
// program's chain of records.
struct SVEquiterm_Day {
    static constexpr std::size_t MaxRecords = 24;

    std::uint8_t bFirstDay = 0;
    std::uint8_t bLastDay = 0;
    std::uint8_t bIndex = 0;       // pool index of the program's first record
    std::uint8_t bRecordCount = 0; // records held in sRecord
    std::array<SVRecord, MaxRecords> sRecord{};

    friend bool operator==(const SVEquiterm_Day&, const SVEquiterm_Day&) = default;
};
DRIVERBASE_FIELDS(SVEquiterm_Day, bFirstDay, bLastDay, bIndex, bRecordCount, sRecord);

// The week: days 0 to 6.
struct Equiterm_TempCorrection {
    static constexpr std::size_t Days = 7;

    std::array<SVEquiterm_Day, Days> Day{};

    friend bool operator==(const Equiterm_TempCorrection&, const Equiterm_TempCorrection&) = default;
};
DRIVERBASE_FIELDS(Equiterm_TempCorrection, Day);

// The device's clock, each byte as the device keeps it.
struct Equiterm_DateTime {
    std::uint8_t bMinute = 0;
    std::uint8_t bHour = 0;
    std::uint8_t bDay = 0;
    std::uint8_t bDate = 0;
    std::uint8_t bMonth = 0;
    std::uint8_t bYear = 0;

    friend bool operator==(const Equiterm_DateTime&, const Equiterm_DateTime&) = default;
};
DRIVERBASE_FIELDS(Equiterm_DateTime, bMinute, bHour, bDay, bDate, bMonth, bYear);

} // namespace Corvane::Controlers::P9::equiterm
