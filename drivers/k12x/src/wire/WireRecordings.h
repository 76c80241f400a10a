#pragma once

// Wire records of the K12X's program recordings: the directory header and
// the data blocks. Offsets are bytes from the start of the record;
// multi-byte fields, the recorded values included, travel in the channel's
// byte order. Byte 0 of a reply is the status.

#include <cstddef>
#include <cstdint>

#include "driverk12x/RecordsRecordings.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12X::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x90 (request: the record index).
//   0  status   1  echoed record index   2  program number
//   3  number of values (u16, unaligned)   5  time of the recording (u32, unaligned)
//   9  recording interval   10  validity
struct SProgramRecord_Directory_Header : WireRecord<11> {
    static constexpr std::size_t Status = 0, RecordIndex = 1, ProgramNumber = 2, Length = 3, RecordTime = 5,
                                 RecordInterval = 9, Validity = 10;
};

// Read only; the record index and the validity are the caller's.
inline void DirectoryHeaderLayout(const FieldCodec& c, ProgramRecord_Directory_Header& h) {
    using W = SProgramRecord_Directory_Header;
    h.wLength = c.get_u16(W::Length);
    h.bRecordInterval = c.get_u8(W::RecordInterval);
    h.bProgramNumber = c.get_u8(W::ProgramNumber);
    h.dwRecordTime = c.get_u32(W::RecordTime);
}

// Request of 0x92.
//   0  record index   1  block index
struct SProgramRecord_DataBlockAddress : WireRecord<2> {
    static constexpr std::size_t RecordIndex = 0, BlockIndex = 1;
};

// Reply of 0x92.
//   0  status   1  16 values (i16 each, unaligned), value i at 1 + 2i
struct SProgramRecord_DataBlock : WireRecord<33> {
    static constexpr std::size_t Status = 0, Values = 1;
    static constexpr std::size_t Items = ProgramRecord_DataBlock::ITEMS_IN_BLOCK;
    static constexpr std::size_t Value(std::size_t i) noexcept { return Values + 2 * i; }
};

static_assert(sizeof(SProgramRecord_Directory_Header) == 11);
static_assert(sizeof(SProgramRecord_DataBlockAddress) == 2);
static_assert(sizeof(SProgramRecord_DataBlock) == 33);
static_assert(SProgramRecord_DataBlock::Value(SProgramRecord_DataBlock::Items) ==
              SProgramRecord_DataBlock::Size);

} // namespace Corvane::Controlers::K12X::Wire
