// Program recordings: the directory header (0x90), the data blocks (0x92),
// the whole recording and deleting one (0x94).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "K12XCommands.h"
#include "driverbase/LongTransferGuard.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "hostcontrols/KaTexts.h"
#include "wire/WireRecordings.h"

namespace Corvane::Controlers {

using namespace K12X;
using FieldCodec = DriverKit::FieldCodec;

namespace {

// Reads program recordings from the device and deletes them. A whole read starts with the
// directory header: its validity decides whether data blocks are requested at all, its length how
// many. The blocks are then fetched one at a time by record and block index and appended to the
// caller's vector. The header and block reads can also be called alone, and report a failed
// exchange as read_data_fail.
Wire::SProgramRecord_DataBlockAddress BlockAddress(std::uint8_t record, std::uint8_t block) {
    Wire::SProgramRecord_DataBlockAddress request{};
    request.bytes[Wire::SProgramRecord_DataBlockAddress::RecordIndex] = record;
    request.bytes[Wire::SProgramRecord_DataBlockAddress::BlockIndex] = block;
    return request;
}

} // namespace

Base::KaErrors
DeviceDriverK12X::ProgramRecord_Directory_Header_Get(std::int32_t iRecordIndex,
                                                     ProgramRecord_Directory_Header& lpsHeader) {
    using W = Wire::SProgramRecord_Directory_Header;
    const auto request = DriverKit::Indexed(iRecordIndex);
    W reply{};
    // A failed exchange returns before the header is touched, so the caller's record keeps its old
    // contents, the errors field included.
    if (Kit().Exchange(Command::ProgramRecord_Directory_Header_Get, request, reply) != Base::no_errors)
        return Base::read_data_fail;

    const FieldCodec c = Kit().Reader(reply);
    // Set before the echo check, so that a mismatched answer leaves the same error in the record
    // as in the return value; the other fields stay as they were.
    lpsHeader.errors = Base::index_out_of_range;
    if (c.get_u8(W::RecordIndex) != request.bytes[DriverKit::SSerial_GetIndexed::Index])
        return lpsHeader.errors; // an answer for another record
    lpsHeader.bRecordIndex = c.get_u8(W::RecordIndex);
    lpsHeader.bValidity = static_cast<EProgramRecordValidity>(c.get_u8(W::Validity));
    // A status that reports an error does not stop the decoding: the layout below still fills the
    // remaining fields.
    lpsHeader.errors = DriverKit::ReadSettings(c.get_u8(W::Status));
    Wire::DirectoryHeaderLayout(c, lpsHeader);
    return lpsHeader.errors;
}

Base::KaErrors DeviceDriverK12X::ProgramRecord_DataBlock_Get(std::uint8_t bRecIndex, std::uint8_t bBlockIndex,
                                                             std::vector<std::int16_t>& alData) {
    using W = Wire::SProgramRecord_DataBlock;
    // Cleared before the exchange, so a failed read hands back an empty vector and never the
    // values of an earlier block.
    alData.clear();
    W reply{};
    if (Kit().Exchange(Command::ProgramRecord_DataBlock_Get, BlockAddress(bRecIndex, bBlockIndex), reply) !=
        Base::no_errors)
        return Base::read_data_fail;
    const FieldCodec c = Kit().Reader(reply);
    // Value i lies at byte 1 + 2i: the first at 1, the sixteenth at 31, which ends the 33-byte
    // reply.
    for (std::size_t i = 0; i < W::Items; ++i)
        alData.push_back(c.get_i16(W::Value(i)));
    return Base::no_errors;
}

Base::KaErrors DeviceDriverK12X::ProgramRecord_DataBlock_Get(std::uint8_t bRecIndex, std::uint8_t bBlockIndex,
                                                             ProgramRecord_DataBlock& lpsBlock) {
    using W = Wire::SProgramRecord_DataBlock;
    W reply{};
    if (Kit().Exchange(Command::ProgramRecord_DataBlock_Get, BlockAddress(bRecIndex, bBlockIndex), reply) !=
        Base::no_errors)
        return Base::read_data_fail;
    const FieldCodec c = Kit().Reader(reply);
    // Unlike the vector overload, this one keeps the status; the values are decoded even when it
    // reports an error.
    lpsBlock.errors = DriverKit::ReadSettings(c.get_u8(W::Status));
    for (std::size_t i = 0; i < W::Items; ++i)
        lpsBlock.asValues[i] = c.get_i16(W::Value(i));
    return lpsBlock.errors;
}

Base::KaErrors DeviceDriverK12X::ProgramRecord_Get(std::int32_t iRecordIndex, ProgramRecords& lpsRecords) {
    const Base::KaErrors header = ProgramRecord_Directory_Header_Get(iRecordIndex, lpsRecords.header);
    if (header != Base::no_errors) return header;

    constexpr std::size_t perBlock = ProgramRecord_DataBlock::ITEMS_IN_BLOCK;
    const std::size_t length = lpsRecords.header.wLength;
    // The divisor rounds down and 2 is added, so the progress value set in the loop stays below
    // this number: 40 values give 40 / 16 + 2 = 4, while the loop ends at 3.
    LongTransferGuard transfer(*this, KaControls::TextBase_Program::szRecordProgramReading,
                               static_cast<std::int32_t>(length / perBlock + 2));
    lpsRecords.data.clear();

    const auto validity = lpsRecords.header.bValidity;
    // With any other validity no block is requested: the caller gets an empty data vector and
    // no_errors, and must look at the header's validity.
    if (validity != validity_finished && validity != validity_running) return Base::no_errors;

    // The block index is one byte: past block 255 the device would be asked
    // for block 0 again, so the read stops there and says the recording is
    // longer than it can be read.
    const std::size_t blocks = (length + perBlock - 1) / perBlock;
    // The block count above is rounded up, so 33 values need (33 + 15) / 16 = 3 blocks.
    const std::size_t readable =
        blocks < ProgramRecord_DataBlock::BLOCKS_MAX ? blocks : ProgramRecord_DataBlock::BLOCKS_MAX;
    const auto record = static_cast<std::uint8_t>(iRecordIndex);
    std::vector<std::int16_t> block;
    for (std::size_t b = 0; b < readable; ++b) {
        // No second try: a lost block ends the read.
        if (ProgramRecord_DataBlock_Get(record, static_cast<std::uint8_t>(b), block) == Base::read_data_fail)
            return Base::read_data_fail;
        // Blocks are appended whole, so a length of 33 leaves 48 entries here. If a later block
        // fails, the ones already appended stay.
        lpsRecords.data.insert(lpsRecords.data.end(), block.begin(), block.end());
        transfer.set_Value(static_cast<std::int32_t>(b + 1));
    }
    // A recording that was cut short still delivers the blocks that could be read, along with the
    // error.
    return blocks > readable ? Base::index_out_of_range : Base::no_errors;
}

Base::KaErrors DeviceDriverK12X::ProgramRecord_Directory_Delete(std::int32_t iIndex) {
    return Kit().ActionIndexed(Command::ProgramRecord_Directory_Delete, iIndex);
}

} // namespace Corvane::Controlers
