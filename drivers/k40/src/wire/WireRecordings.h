#pragma once

// Wire records of the K40's recording commands (0x90 to 0x92). Each is
// exactly its payload size and all zero until filled; fields are read and
// written through FieldCodec at the offsets listed (widths in parentheses,
// one byte where none is given). The store address and the store's values
// are always most significant byte first; every other multi-byte field is in
// the channel's byte order.

#include <cstddef>
#include <cstdint>

#include "driverk40/RecordsRecordings.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0x90 (request: SSerial_GetIndexed with the directory index).
//   0  status               1  directory index (echo)   2  validity
//   3  lock level           4  bytes per record         5  recording interval
//   6  program number       7  active step
//   8  channel mask: bit i = analog channel i recorded (i = 0..3)
//   9  reserved (3)
//  12  first record's byte address (2)                 14  records count (2)
//  16  program change date (4)  20  start time (4)     24  end time (4)
//  28 + 6 i  step i start address (2), 30 + 6 i  step i time (4)  (i = 0..15)
// 124  time of change (4)
struct SProgramRecord_Directory_Header : WireRecord<128> {
    static constexpr std::size_t Status = 0, DirIndex = 1, Validity = 2, Lock = 3, OneRecLength = 4,
                                 RecordInterval = 5, ProgramNumber = 6, ActiveStep = 7, ChannelMask = 8,
                                 StartIndex = 12, RecCount = 14, ProgramChangeDate = 16,
                                 ProgramStartTime = 20, ProgramEndTime = 24, FirstStepHeader = 28,
                                 StepHeaderSize = 6, TimeOfChange = 124;
    static constexpr std::size_t StepStartIndex(std::size_t i) noexcept {
        return FirstStepHeader + StepHeaderSize * i;
    }
    static constexpr std::size_t StepTime(std::size_t i) noexcept { return StepStartIndex(i) + 2; }
};

// Request of 0x91 (delete or lock a directory entry).
//   0  directory index   1  operation   2  lock level (for OperationLock; 0 otherwise)
struct SProgramRecord_Directory_Change : WireRecord<3> {
    static constexpr std::size_t DirIndex = 0, Operation = 1, Lock = 2;
    static constexpr std::uint8_t OperationDelete = 0x33;
    static constexpr std::uint8_t OperationLock = 0x77;
};

// Request of 0x92 (read a block of the store).
//   0  byte address in the store (2), most significant byte first
struct SProgramRecord_DataBlockAddress : WireRecord<2> {
    static constexpr std::size_t Address = 0;
};

// Reply of 0x92.
//   0  reserved (2)   2  number of values delivered   3  status
//   4 + 2 k  value k (2, signed, most significant byte first), k = 0..63
struct SProgramRecord_ByteStreamBlock : WireRecord<132> {
    static constexpr std::size_t Items = 2, Status = 3, FirstValue = 4, ValuesMax = 64;
    static constexpr std::size_t Value(std::size_t k) noexcept { return FirstValue + 2 * k; }
};

static_assert(sizeof(SProgramRecord_Directory_Header) == 128);
static_assert(SProgramRecord_Directory_Header::StepTime(15) + 4 ==
              SProgramRecord_Directory_Header::TimeOfChange);
static_assert(sizeof(SProgramRecord_Directory_Change) == 3);
static_assert(sizeof(SProgramRecord_DataBlockAddress) == 2);
static_assert(sizeof(SProgramRecord_ByteStreamBlock) == 132);
static_assert(SProgramRecord_ByteStreamBlock::Value(SProgramRecord_ByteStreamBlock::ValuesMax) ==
              SProgramRecord_ByteStreamBlock::Size);

// ---- layouts ----

// SProgramRecord_Directory_Header after its status (read only).
inline void DirectoryHeaderLayout(FieldCodec& c, ProgramRecord_Directory_Header& header) {
    using H = SProgramRecord_Directory_Header;
    header.bDirIndex = c.get_u8(H::DirIndex);
    c.enum8(H::Validity, header.recValidity);
    c.enum8(H::Lock, header.recLock);
    c.u8(H::OneRecLength, header.bOneRecLength);
    c.u8(H::RecordInterval, header.bRecordInterval);
    c.u8(H::ProgramNumber, header.bProgramNumber);
    c.u8(H::ActiveStep, header.bActiveStep);
    const std::uint8_t mask = c.get_u8(H::ChannelMask);
    for (std::size_t i = 0; i < header.abfChannelMask.size(); ++i)
        header.abfChannelMask[i] = ((mask >> i) & 1u) != 0;
    header.dwStartIndex = c.get_u16(H::StartIndex);
    header.dwRecCount = c.get_u16(H::RecCount);
    c.u32(H::ProgramChangeDate, header.dwProgramChangeDate);
    c.u32(H::ProgramStartTime, header.dwProgramStartTime);
    c.u32(H::ProgramEndTime, header.dwProgramEndTime);
    for (std::size_t i = 0; i < header.stepHeaders.size(); ++i) {
        header.stepHeaders[i].dwStartIndex = c.get_u16(H::StepStartIndex(i));
        c.u32(H::StepTime(i), header.stepHeaders[i].dwTime);
    }
    c.u32(H::TimeOfChange, header.dwTimeOfChange);
}

} // namespace Corvane::Controlers::K40::Wire
