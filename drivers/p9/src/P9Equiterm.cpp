// The equithermal variant: heating curve, day programs and their record
// chains, the device's clock. Every failed exchange here gives operation_fail.

#include <algorithm>
#include <bitset>

#include "P9Commands.h"
#include "P9Exchange.h"
#include "driverp9/DeviceDriverP9.h"
#include "wire/WireEquiterm.h"

namespace Corvane::Controlers {

namespace {
namespace EW = P9::equiterm::Wire;
using namespace P9::equiterm;
using Base::KaErrors;
using Base::KaErrors_Decoder;
using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;

// The day after a run. A run is meant to end on or after its own first day;
// whatever bLastDay says, the walk moves on by at least one day.
std::size_t NextRun(std::size_t day, const SVEquiterm_Day& d) {
    return std::max<std::size_t>(day + 1, static_cast<std::size_t>(d.bLastDay) + 1);
}
} // namespace

// ---- heating curve ----

KaErrors DeviceDriverP9::Equiterm_Settings_Get(Equiterm_Settings& lpsValue) {
    EW::SEquitermData data;
    if (!Exchange(P9::cmdEquitermData_Get, data)) return Base::operation_fail;
    EW::EquitermDataLayout(Reader(data), lpsValue);

    // The record holds four points: a device that reports more gets the
    // first four read and the operation fails.
    const bool tooMany = lpsValue.bTempCount > Equiterm_Settings::MaxPoints;
    if (tooMany) lpsValue.bTempCount = Equiterm_Settings::MaxPoints;
    for (std::uint8_t i = 0; i < lpsValue.bTempCount; ++i) {
        EW::SEquitermTemp point;
        if (!ExchangeNumbered(P9::cmdEquitermTemp_Get, i, point)) return Base::operation_fail;
        EW::EquitermTempLayout(Reader(point), lpsValue.stTemps[i]);
    }
    if (tooMany) return Base::operation_fail;

    EW::SEquitermOutsideTemp outside;
    if (!Exchange(P9::cmdEquitermOutsideTemp_Get, outside)) return Base::operation_fail;
    lpsValue.sOutsideTemp = P9::Wire::LE(Reader(outside)).get_i16(0);
    return Base::no_errors;
}

KaErrors DeviceDriverP9::Equiterm_Settings_Set(Equiterm_Settings& lpsValue) {
    // A count without points behind it is not sent at all.
    if (lpsValue.bTempCount > Equiterm_Settings::MaxPoints) return Base::operation_fail;

    EW::SEquitermData data{};
    EW::EquitermDataLayout(Writer(data), lpsValue);
    std::uint8_t status = 0;
    if (!Write(P9::cmdEquitermData_Set, data, status)) return Base::operation_fail;
    for (std::uint8_t i = 0; i < lpsValue.bTempCount; ++i) {
        EW::SEquitermTemp point{};
        EW::EquitermTempLayout(Writer(point), lpsValue.stTemps[i]);
        if (!Write(P9::cmdEquitermTemp_Set, point, status)) return Base::operation_fail;
    }
    return KaErrors_Decoder::ByteToErrorsIterop(status);
}

// ---- day programs ----

KaErrors DeviceDriverP9::Equiterm_Records_Get(SVEquiterm_Day& sEquitermDay) {
    // The chain is followed from the day's first record (asked for even when
    // it is 0xFF) to a record whose next is 0xFF. It ends in failure, with
    // the count as it was, when it would outgrow the day's 24 records or come
    // back to a record it has already read.
    std::bitset<256> seen;
    std::uint8_t index = sEquitermDay.bIndex;
    std::size_t n = 0;
    for (;;) {
        if (n == SVEquiterm_Day::MaxRecords || seen.test(index)) return Base::operation_fail;
        seen.set(index);
        EW::SRecord reply;
        if (!ExchangeNumbered(P9::cmdEquitermRecord_Get, index, reply)) return Base::operation_fail;
        SVRecord& record = sEquitermDay.sRecord[n++];
        EW::RecordLayout(Reader(reply), record);
        if (record.bNextIndex == SVRecord::NoRecord) break;
        index = record.bNextIndex;
    }
    sEquitermDay.bRecordCount = static_cast<std::uint8_t>(n);
    return Base::no_errors;
}

KaErrors DeviceDriverP9::Equiterm_Records_Set(SVEquiterm_Day& sEquitermDay) {
    if (sEquitermDay.bRecordCount > SVEquiterm_Day::MaxRecords) return Base::operation_fail;
    for (std::size_t i = 0; i < sEquitermDay.bRecordCount; ++i) {
        EW::SRecord request{};
        EW::RecordLayout(Writer(request), sEquitermDay.sRecord[i]);
        std::uint8_t status = 0; // not looked at
        if (!Write(P9::cmdEquitermRecord_Set, request, status)) return Base::operation_fail;
    }
    return Base::no_errors;
}

KaErrors DeviceDriverP9::Equiterm_TempCorrection_Get(Equiterm_TempCorrection& lpsValue) {
    for (std::uint8_t d = 0; d < Equiterm_TempCorrection::Days; ++d) {
        EW::SEquiterm_Day reply;
        if (!Exchange(P9::cmdEquitermDay_Get, EW::SNumber(d), reply)) return Base::operation_fail;
        SVEquiterm_Day& day = lpsValue.Day[d];
        EW::DayLayout(Reader(reply), day);
        // Every day reads its chain, also when an earlier day of its run has.
        const KaErrors result = Equiterm_Records_Get(day);
        if (result != Base::no_errors) return result;
    }
    return Base::no_errors;
}

KaErrors DeviceDriverP9::Equiterm_TempCorrection_Set(Equiterm_TempCorrection& lpsValue) {
    // Every chain the walk will write must fit its day, before anything is sent.
    for (std::size_t d = 0; d < Equiterm_TempCorrection::Days; d = NextRun(d, lpsValue.Day[d]))
        if (lpsValue.Day[d].bRecordCount > SVEquiterm_Day::MaxRecords) return Base::operation_fail;

    for (SVEquiterm_Day& day : lpsValue.Day) {
        EW::SEquiterm_Day request{};
        EW::DayLayout(Writer(request), day);
        std::uint8_t status = 0; // not looked at
        if (!Write(P9::cmdEquitermDay_Set, request, status)) return Base::operation_fail;
    }
    // A shared program is written once, from the first day of its run.
    for (std::size_t d = 0; d < Equiterm_TempCorrection::Days; d = NextRun(d, lpsValue.Day[d])) {
        const KaErrors result = Equiterm_Records_Set(lpsValue.Day[d]);
        if (result != Base::no_errors) return result;
    }
    return Base::no_errors;
}

KaErrors DeviceDriverP9::Equiterm_Day_Get(std::uint8_t bDay, SVEquiterm_Day& sEquitermDay) {
    EW::SEquiterm_Day reply;
    if (!Exchange(P9::cmdEquitermDay_Get, EW::SNumber(bDay), reply)) return Base::operation_fail;
    EW::DayLayout(Reader(reply), sEquitermDay);
    return Base::no_errors;
}

KaErrors DeviceDriverP9::Equiterm_Day_Set(SVEquiterm_Day& sEquitermDay) {
    EW::SEquiterm_Day request{};
    EW::DayLayout(Writer(request), sEquitermDay);
    std::uint8_t status = 0; // not looked at
    return Write(P9::cmdEquitermDay_Set, request, status) ? Base::no_errors : Base::operation_fail;
}

KaErrors DeviceDriverP9::Equiterm_Record_Get(std::uint8_t bIndex, SVRecord& sRecord) {
    EW::SRecord reply;
    if (!Exchange(P9::cmdEquitermRecord_Get, EW::SNumber(bIndex), reply)) return Base::operation_fail;
    EW::RecordLayout(Reader(reply), sRecord);
    return Base::no_errors;
}

KaErrors DeviceDriverP9::Equiterm_Record_Set(SVRecord& sRecord) {
    EW::SRecord request{};
    EW::RecordLayout(Writer(request), sRecord);
    std::uint8_t status = 0; // not looked at
    return Write(P9::cmdEquitermRecord_Set, request, status) ? Base::no_errors : Base::operation_fail;
}

// ---- clock ----

KaErrors DeviceDriverP9::Equiterm_DateTime_Get(Equiterm_DateTime& lpsValue) {
    EW::SEquiterm_DateTime reply;
    if (!Exchange(P9::cmdEquitermDateTime_Get, reply)) return Base::operation_fail;
    EW::DateTimeLayout(Reader(reply), lpsValue);
    return Base::no_errors;
}

KaErrors DeviceDriverP9::Equiterm_DateTime_Set(Equiterm_DateTime& lpsValue) {
    EW::SEquiterm_DateTime request{};
    EW::DateTimeLayout(Writer(request), lpsValue);
    std::uint8_t status = 0;
    if (!Write(P9::cmdEquitermDateTime_Set, request, status)) return Base::operation_fail;
    return KaErrors_Decoder::ByteToErrorsIterop(status);
}

} // namespace Corvane::Controlers
