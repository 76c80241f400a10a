#pragma once

// The K12X's program recordings as a host holds them: up to four recordings
// of the process value during a program run, each a directory header and the
// recorded 16-bit values, which the device delivers in blocks of 16.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"

namespace Corvane::Controlers::K12X {

enum EProgramRecordValidity : std::int32_t {
    validity_free = 0,
    validity_corrupted = 1,
    validity_finished = 2,
    validity_running = 3,
};

struct ProgramRecord_Directory_Header {
    static constexpr std::int32_t RECORD_COUNT = 4;

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bRecordIndex = 0;
    std::uint8_t bProgramNumber = 0; // the program recorded
    std::uint16_t wLength = 0;       // number of recorded values
    std::uint32_t dwRecordTime = 0;  // device time of the recording
    std::uint8_t bRecordInterval = 0;
    EProgramRecordValidity bValidity = validity_free;

    friend bool operator==(const ProgramRecord_Directory_Header&,
                           const ProgramRecord_Directory_Header&) = default;
};
DRIVERBASE_FIELDS(ProgramRecord_Directory_Header, errors, bRecordIndex, bProgramNumber, wLength, dwRecordTime,
                  bRecordInterval, bValidity);

// A whole recording. data holds whole blocks: wLength rounded up to a
// multiple of 16 values, those past wLength as the device sent them.
struct ProgramRecords {
    // The most values one read reaches: block indexes are one byte (256
    // blocks of 16).
    static constexpr std::size_t ValuesReadable = 4096;

    ProgramRecord_Directory_Header header;
    std::vector<std::int16_t> data;

    // The recording is longer than a read reaches: ProgramRecord_Get then
    // returns index_out_of_range with the first ValuesReadable values in
    // data, which are good values (show them, and say the rest is missing).
    bool IsCut() const noexcept { return header.wLength > ValuesReadable; }

    friend bool operator==(const ProgramRecords&, const ProgramRecords&) = default;
};
DRIVERBASE_FIELDS(ProgramRecords, header, data);

struct ProgramRecord_DataBlock {
    static constexpr std::size_t ITEMS_IN_BLOCK = 16;
    // Block indexes are one byte: 256 blocks, 4096 values at most.
    static constexpr std::size_t BLOCKS_MAX = 256;
    static_assert(ITEMS_IN_BLOCK * BLOCKS_MAX == ProgramRecords::ValuesReadable);

    Base::KaErrors errors = Base::no_errors;
    std::array<std::int16_t, ITEMS_IN_BLOCK> asValues{};

    friend bool operator==(const ProgramRecord_DataBlock&, const ProgramRecord_DataBlock&) = default;
};
DRIVERBASE_FIELDS(ProgramRecord_DataBlock, errors, asValues);

} // namespace Corvane::Controlers::K12X
