#pragma once

#include <cstdint>

#include "driverbase/DeviceDriverBase.h"
#include "driverp9/Export.h"
#include "driverp9/Records.h"
#include "driverp9/RecordsEquiterm.h"

namespace Corvane::Controlers {

namespace P9::Wire {
struct SMeasuredAndGoalValue;
}
namespace P9::equiterm::Wire {
struct SMeasuredAndGoalValue_equiterm;
}

// The driver of the P9 controllers, which speak only the compact P9 frame
// (9600 baud): every exchange of this class is a P9 frame. Built from the
// host's generic driver: it takes over the channel, identifies the device
// again (the serial-number read of that identification is this class's own),
// and keeps a copy of the generic driver's version record, whose
// bFamilyDerivation chooses the form of the process-value reply. A generic
// driver built without the version check hands over derivation 0: on an
// equithermal device every process-value read then fails (its reply is longer
// than the plain form).
//
// Results. A read of the plain operations (serial number, process value, regulation
// constants, service settings, goal value) whose exchange fails returns
// read_data_fail and leaves the record as it was; a write whose exchange
// fails returns operation_fail and sends nothing after it. A write that
// reaches the device returns the status of its last write, decoded with
// ByteToErrorsIterop; earlier statuses of the same operation are not looked
// at. Every failed exchange of the equithermal operations gives
// operation_fail; what was stored before it stays in the caller's record.
//
// The equithermal variant (p9j) adds the heating curve (at most 4 points),
// the day programs (chains of at most 24 records in the device's pool) and
// its own clock. Input beyond those capacities is never read or written past
// them: see the operations.
class DRIVERP9_API DeviceDriverP9 : public DeviceDriverBase {
public:
    explicit DeviceDriverP9(DeviceDriverBase& lpcCommanderBase);
    ~DeviceDriverP9() override;

    // The base's process-value read (main frame, all bands) stays callable
    // beside the P9 one.
    using DeviceDriverBase::Interoperability_ProcesValues_Get;

    // 0x06: the 16-bit number, widened; dwTime is always 0.
    KaErrors Identification_SerialNumber_Get(Base::Identification_SerialNumber& lpsSernumber) override;

private:
    virtual KaErrors MeasuredValues_P9_Get(P9::equiterm::Wire::SMeasuredAndGoalValue_equiterm* lpsValue);
    virtual KaErrors MeasuredValues_P9_Get(P9::Wire::SMeasuredAndGoalValue* lpsValue);

public:
    // 0x32. header.errors is no_errors and band.bfActive true whatever
    // happens; the band values (and on a p9j time and process state) are
    // assigned even when the read fails, as 0. A plain P9 leaves the
    // header's time and process state as they were.
    virtual KaErrors Interoperability_ProcesValues_Get(P9::Interoperability_ProcesValues_P9& lpsValue);

    // Three exchanges each (0x80, 0x84, 0x88 / 0x82, 0x86, 0x8A). A read
    // copies nothing unless all three succeed.
    virtual KaErrors RegulationConstants_Get(P9::RegulationConstants& lpsConstants);
    virtual KaErrors RegulationConstants_Set(P9::RegulationConstants& lpsConstants);
    // 0x94, 0x98, 0x9C / 0x96, 0x9A, 0x9E. The write does not carry
    // bInputType: the cell type goes out as the caller holds it.
    virtual KaErrors ServiceSettings_Values_Get(P9::ServiceSettings_Values& lpsSettings);
    virtual KaErrors ServiceSettings_Values_Set(P9::ServiceSettings_Values& lpsSettings);
    // 0xA0.
    virtual KaErrors GoalValue_Get(P9::GoalValue& lpsGoalValue);
    // 0x90 (the device's limits), then 0xA2 with the value clamped to them:
    // the maximum first, then the minimum. The caller's record is not changed.
    virtual KaErrors GoalValue_Set(P9::GoalValue& lpsGoalValue);

    // ---- Equithermal regulation ----
    // The day programs. A read takes the seven day records (0xA4) and each
    // day's chain (0xA8 from the day's bIndex along bNextIndex to 0xFF), so
    // every day of a shared run holds its own copy. A chain longer than 24
    // records, or one that comes back to a record it already read, ends the
    // read with operation_fail and the day's bRecordCount as it was; so does
    // a record that comes back with another pool index than the one asked.
    virtual KaErrors Equiterm_TempCorrection_Get(P9::equiterm::Equiterm_TempCorrection& lpsValue);
    // Seven day records (0xA6), then the records of each run's first day
    // (0xAA); the statuses are not looked at. Nothing is sent when a day the
    // walk would write holds more than 24 records. The walk moves at least
    // one day at a time, whatever bLastDay says.
    virtual KaErrors Equiterm_TempCorrection_Set(P9::equiterm::Equiterm_TempCorrection& lpsValue);
    // The curve: 0x70, 0x74 per point, 0x78 (the measured outside
    // temperature). A device reporting more than 4 points: the first 4 are
    // stored, bTempCount becomes 4 and the result is operation_fail. A point
    // that comes back with another number than the one asked fails the read.
    virtual KaErrors Equiterm_Settings_Get(P9::equiterm::Equiterm_Settings& lpsValue);
    // 0x72, then 0x76 per point (each with its own bIndex). A bTempCount
    // above 4 returns operation_fail with nothing sent.
    virtual KaErrors Equiterm_Settings_Set(P9::equiterm::Equiterm_Settings& lpsValue);
    // 0xB0 / 0xB2: six bytes as they stand.
    virtual KaErrors Equiterm_DateTime_Get(P9::equiterm::Equiterm_DateTime& lpsValue);
    virtual KaErrors Equiterm_DateTime_Set(P9::equiterm::Equiterm_DateTime& lpsValue);

    // The parts of the week one exchange each, for a caller that reads only
    // what it needs and stops between two exchanges (not virtual: the slots
    // stay as they are). 0xA4: day bDay's run and first record (the chain is
    // not read; bRecordCount is left as it was).
    KaErrors Equiterm_Day_Get(std::uint8_t bDay, P9::equiterm::SVEquiterm_Day& sEquitermDay);
    // 0xA6: the next day record; the seven are sent in day order, from day 0.
    // The status is not looked at.
    KaErrors Equiterm_Day_Set(P9::equiterm::SVEquiterm_Day& sEquitermDay);
    // 0xA8 / 0xAA: one record of the pool, at its bIndex.
    KaErrors Equiterm_Record_Get(std::uint8_t bIndex, P9::equiterm::SVRecord& sRecord);
    KaErrors Equiterm_Record_Set(P9::equiterm::SVRecord& sRecord);

private:
    virtual KaErrors Equiterm_Records_Get(P9::equiterm::SVEquiterm_Day& sEquitermDay);
    virtual KaErrors Equiterm_Records_Set(P9::equiterm::SVEquiterm_Day& sEquitermDay);

public:
    // The version record of the driver this one was made from.
    const Base::Identification_DeviceVersion& CommanderVersion() const noexcept { return commanderVersion; }
    bool IsEquiterm() const noexcept { return commanderVersion.bFamilyDerivation == P9::p9j; }

private:
    // Exchanges of this driver: a P9 frame, a cleared reply, true when it came.
    template <class R> bool Exchange(std::uint8_t command, R& reply);
    template <class Q, class R> bool Exchange(std::uint8_t command, const Q& request, R& reply);
    // The one-byte number request whose reply echoes the number at byte 0:
    // a reply for another number is a failed exchange (an earlier request's
    // late answer), never data.
    template <class R> bool ExchangeNumbered(std::uint8_t command, std::uint8_t number, R& reply);
    // A write answered by a status byte; false when no answer came.
    template <class Q> bool Write(std::uint8_t command, const Q& request, std::uint8_t& status);

    Base::Identification_DeviceVersion commanderVersion;
};

} // namespace Corvane::Controlers
