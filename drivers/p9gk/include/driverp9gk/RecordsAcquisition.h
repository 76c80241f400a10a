#pragma once

// The P9GK's measured records (acquisition) as a host holds them. A unit
// whose family derivation says it acquires (FamilyDerivations::CanAcquire)
// sums, separately for the time the measured value spends inside and outside
// the alarm bounds, the time elapsed and an accumulated quantity since a
// record was last cleared: one total record and a run of watching records.
// The settings hold the alarm bounds, a signal duration and quantity, and
// the unit chosen from the device's unit table; a unit turns raw counts into
// the unit a person reads. The units of the raw counts and the meaning of
// the signal settings are the device's.

#include <cstdint>
#include <string>
#include <vector>

#include "driverbase/DecimalQuotient.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverp9gk/Export.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::P9GK {

struct Acquire_Settings {
    static constexpr KaTypes::MinMaxSHORT AlarmValueBound{-9999, 9999}; // both bounds
    static constexpr KaTypes::MinMaxBYTE SignalDurationTime{0, 250};
    static constexpr KaTypes::MinMaxSHORT SignalQuantity{0, 9999};

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bUnits = 0; // index of the selected unit in the unit table
    std::int16_t sAlarmValueBound_Low = 0;
    std::int16_t sAlarmValueBound_High = 0;
    std::uint8_t bSignalDurationTime = 0;
    std::int16_t sSignalQuantity = 0;

    friend bool operator==(const Acquire_Settings&, const Acquire_Settings&) = default;
};
DRIVERBASE_FIELDS(Acquire_Settings, errors, bUnits, sAlarmValueBound_Low, sAlarmValueBound_High,
                  bSignalDurationTime, sSignalQuantity);

// One unit of the device's table: a time factor and a quantity factor.
struct Acquire_Settings_Unit {
    std::uint32_t dwQuantity = 0; // quantity factor
    std::uint16_t wTime = 0;      // time factor
    std::string szName;

    std::uint32_t TimeUnits() const noexcept { return wTime; }
    // wTime x dwQuantity, in 64 bits (6,000,000,000 for 60000 x 100000).
    std::uint64_t QuantityUnits() const noexcept { return std::uint64_t{wTime} * dwQuantity; }
    // The counts in this unit, exactly; no value (HasValue() false) when the
    // factor is 0.
    DecimalQuotient TimeToUnits(std::uint32_t dwTimeValue) const noexcept {
        return DecimalQuotient(dwTimeValue, TimeUnits());
    }
    DecimalQuotient QuantityToUnits(std::uint64_t qwQuantityValue) const noexcept {
        return DecimalQuotient(qwQuantityValue, QuantityUnits());
    }

    friend bool operator==(const Acquire_Settings_Unit&, const Acquire_Settings_Unit&) = default;
};
DRIVERBASE_FIELDS(Acquire_Settings_Unit, dwQuantity, wTime, szName);

// A time count and a quantity count.
struct Acquire_MeasuredValue {
    std::uint32_t dwTime = 0;
    std::uint64_t qwQuantum = 0;

    constexpr Acquire_MeasuredValue() noexcept = default;
    constexpr Acquire_MeasuredValue(std::uint32_t time, std::uint64_t quantum) noexcept
        : dwTime(time), qwQuantum(quantum) {}

    // Field by field; the time wraps at 2^32, the quantity at 2^64.
    friend constexpr Acquire_MeasuredValue operator+(const Acquire_MeasuredValue& a,
                                                     const Acquire_MeasuredValue& b) noexcept {
        return {static_cast<std::uint32_t>(a.dwTime + b.dwTime), a.qwQuantum + b.qwQuantum};
    }
    friend bool operator==(const Acquire_MeasuredValue&, const Acquire_MeasuredValue&) = default;
};
DRIVERBASE_FIELDS(Acquire_MeasuredValue, dwTime, qwQuantum);

struct Acquire_MeasuredRecord {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bRecordIndex = 0;
    std::uint32_t dwClearDateTime = 0; // device time of the last clearing, as it comes
    Acquire_MeasuredValue inBounds;
    Acquire_MeasuredValue outOfBounds;

    friend bool operator==(const Acquire_MeasuredRecord&, const Acquire_MeasuredRecord&) = default;
};
DRIVERBASE_FIELDS(Acquire_MeasuredRecord, errors, bRecordIndex, dwClearDateTime, inBounds, outOfBounds);

// Where the device keeps its measured records: the total record and
// iWatchingCount watching records from iWatchingIndex on.
struct DRIVERP9GK_API Acquire_MeasuredRecordIndexes {
    std::vector<std::int32_t> Indexes; // as Indexes_Create makes it
    std::int32_t iTotalIndex = 0;
    std::int32_t iWatchingIndex = 0;
    std::int32_t iWatchingCount = 0;

    // Indexes becomes the total index, then iWatchingIndex + i for each
    // watching record i: the indexes to read every record with (they may
    // pass 255, and a read sends the low byte). A negative count counts as
    // none; an index past the int32 range wraps.
    void Indexes_Create();

    friend bool operator==(const Acquire_MeasuredRecordIndexes&,
                           const Acquire_MeasuredRecordIndexes&) = default;
};
DRIVERBASE_FIELDS(Acquire_MeasuredRecordIndexes, Indexes, iTotalIndex, iWatchingIndex, iWatchingCount);

} // namespace Corvane::Controlers::P9GK
