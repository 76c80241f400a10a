#pragma once

// The K40's program recordings as the host holds them. While a program runs
// the device can record its analog channels into a record store; a directory
// of up to ProducerSettings::ProgramRecord_CountMax (8) entries describes the
// recorded runs. A recording read by DeviceDriverK40::ProgramRecord_Directory_Get
// comes back as the entry's header and one value series per recorded channel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverk40/Export.h"

namespace Corvane::Controlers::K40 {

// State of a directory entry, as the device reports it.
enum EProgramRecordValidity : std::int32_t {
    validity_deleted = 0,
    validity_running = 1,
    validity_finished = 2,
};

// Start position and time of one program step within a recording.
struct ProgramRecord_Directory_OneStep_Header {
    std::uint32_t dwStartIndex = 0;
    std::uint32_t dwTime = 0;

    friend bool operator==(const ProgramRecord_Directory_OneStep_Header&,
                           const ProgramRecord_Directory_OneStep_Header&) = default;
};
DRIVERBASE_FIELDS(ProgramRecord_Directory_OneStep_Header, dwStartIndex, dwTime);

struct ProgramRecord_Directory_Header {
    static constexpr std::size_t ChannelsCount = 4;
    static constexpr std::size_t StepHeadersCount = 16;

    std::uint8_t bDirIndex = 0;
    EProgramRecordValidity recValidity = validity_deleted;
    Base::EAccessLevels recLock = Base::unlocked;
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bOneRecLength = 0;   // bytes of one record: one value of every recorded channel
    std::uint8_t bRecordInterval = 0; // recording interval
    std::uint8_t bProgramNumber = 0;  // the recorded program
    std::uint8_t bActiveStep = 0;
    std::array<bool, ChannelsCount> abfChannelMask{}; // which analog channels are recorded
    std::uint32_t dwStartIndex = 0;                   // byte address of the first record in the store
    std::uint32_t dwRecCount = 0;                     // number of records
    std::uint32_t dwProgramChangeDate = 0;            // device time of the program's last change
    std::uint32_t dwProgramStartTime = 0;             // device time the run started
    std::uint32_t dwProgramEndTime = 0;               // device time the run ended
    std::array<ProgramRecord_Directory_OneStep_Header, StepHeadersCount> stepHeaders{};
    std::uint32_t dwTimeOfChange = 0;

    friend bool operator==(const ProgramRecord_Directory_Header&,
                           const ProgramRecord_Directory_Header&) = default;
};
DRIVERBASE_FIELDS(ProgramRecord_Directory_Header, bDirIndex, recValidity, recLock, errors, bOneRecLength,
                  bRecordInterval, bProgramNumber, bActiveStep, abfChannelMask, dwStartIndex, dwRecCount,
                  dwProgramChangeDate, dwProgramStartTime, dwProgramEndTime, stepHeaders, dwTimeOfChange);

// One block of the record store as the device delivers it. Used inside the
// driver's recording read.
struct ProgramRecord_DataBlock {
    static constexpr std::size_t ValuesMax = 64;

    std::uint32_t dwItems = 0; // number of valid values
    Base::KaErrors errors = Base::no_errors;
    std::array<std::int16_t, ValuesMax> asValues{};
};
DRIVERBASE_FIELDS(ProgramRecord_DataBlock, dwItems, errors, asValues);

// The request that deletes or locks a directory entry; the driver's own wire
// record, named here for the driver's internal ProgramRecord_Directory_Change.
namespace Wire {
struct SProgramRecord_Directory_Change;
}

// The value series of one recorded channel: one value per record.
class DRIVERK40_API ProgramRecord_Directory_OneBand {
public:
    ProgramRecord_Directory_OneBand();                               // 4 values
    explicit ProgramRecord_Directory_OneBand(std::uint32_t dwItems); // dwItems values

    std::vector<std::int16_t> aiValues;

    friend bool operator==(const ProgramRecord_Directory_OneBand&,
                           const ProgramRecord_Directory_OneBand&) = default;
};
DRIVERBASE_FIELDS(ProgramRecord_Directory_OneBand, aiValues);

// A whole recording: the directory entry and the series of its channels,
// indexed by analog channel; a channel that is not recorded has no band.
// Copies are deep.
class DRIVERK40_API ProgramRecord_Directory {
public:
    ProgramRecord_Directory_Header header;
    std::array<std::optional<ProgramRecord_Directory_OneBand>, ProgramRecord_Directory_Header::ChannelsCount>
        bands;

    friend bool operator==(const ProgramRecord_Directory&, const ProgramRecord_Directory&) = default;
};
DRIVERBASE_FIELDS(ProgramRecord_Directory, header, bands);

} // namespace Corvane::Controlers::K40
