// The K40's program recordings: the directory entries (0x90), deleting and
// locking an entry (0x91), and the record store read in blocks (0x92) and
// taken apart into one value series per recorded channel.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "K40Commands.h"
#include "driverbase/LongTransferGuard.h"
#include "driverk40/DeviceDriverK40.h"
#include "hostcontrols/KaTexts.h"
#include "wire/WireRecordings.h"

namespace Corvane::Controlers {

namespace {

using Base::KaErrors;
using Telvik::Convertions::Endians::EndianTarget;
using Telvik::Convertions::Endians::EndianTypes;
namespace W = K40::Wire;
namespace Command = K40::Command;

// The store's address and values travel most significant byte first on
// every channel.
const EndianTarget StoreOrder{EndianTypes::Big};

} // namespace

DeviceDriverK40::KaErrors
DeviceDriverK40::ProgramRecord_Directory_Header_Get(std::int32_t iIndex,
                                                    K40::ProgramRecord_Directory_Header& header) {
    using H = W::SProgramRecord_Directory_Header;
    const auto request = DriverKit::Indexed(iIndex);
    const std::uint8_t index = request.bytes[Base::Wire::SSerial_GetIndexed::Index];
    H reply{};
    if (Kit().Exchange(Command::ProgramRecord_Directory_Header_Get, request, reply) != Base::no_errors)
        return Base::read_data_fail;

    auto c = Kit().Reader(reply);
    header.errors = Base::index_out_of_range;
    if (c.get_u8(H::DirIndex) != index) return Base::index_out_of_range; // an answer for another entry

    header.errors = DriverKit::ReadSettings(c.get_u8(H::Status));
    W::DirectoryHeaderLayout(c, header);
    return header.errors;
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramRecord_DataBlock_Get(std::uint32_t wAddress,
                                                                       K40::ProgramRecord_DataBlock& block) {
    using B = W::SProgramRecord_ByteStreamBlock;
    W::SProgramRecord_DataBlockAddress request{};
    // Only the low 16 bits of the address travel.
    Kit()
        .Writer(request)
        .WithOrder(StoreOrder)
        .put_u16(W::SProgramRecord_DataBlockAddress::Address, static_cast<std::uint16_t>(wAddress));
    B reply{};
    if (Kit().Exchange(Command::ProgramRecord_DataBlock_Get, request, reply) != Base::no_errors)
        return Base::read_data_fail;

    const auto c = Kit().Reader(reply);
    block.dwItems = std::min<std::uint32_t>(c.get_u8(B::Items), B::ValuesMax);
    block.errors = DriverKit::ReadSettings(c.get_u8(B::Status));
    const auto values = c.WithOrder(StoreOrder);
    for (std::size_t k = 0; k < block.dwItems; ++k)
        block.asValues[k] = values.get_i16(B::Value(k));
    return block.errors;
}

DeviceDriverK40::KaErrors
DeviceDriverK40::ProgramRecord_Directory_Change(const K40::Wire::SProgramRecord_Directory_Change& lpsChange) {
    return Kit().WriteRecord(Command::ProgramRecord_Directory_Change, lpsChange);
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramRecord_Directory_Delete(std::int32_t iIndex) {
    using C = W::SProgramRecord_Directory_Change;
    C change{};
    auto c = Kit().Writer(change);
    c.put_u8(C::DirIndex, static_cast<std::uint8_t>(iIndex));
    c.put_u8(C::Operation, C::OperationDelete);
    return ProgramRecord_Directory_Change(change);
}

DeviceDriverK40::KaErrors DeviceDriverK40::ProgramRecord_Directory_Lock(std::int32_t iIndex,
                                                                        Base::EAccessLevels recLock) {
    using C = W::SProgramRecord_Directory_Change;
    C change{};
    auto c = Kit().Writer(change);
    c.put_u8(C::DirIndex, static_cast<std::uint8_t>(iIndex));
    c.put_u8(C::Operation, C::OperationLock);
    c.enum8(C::Lock, recLock);
    return ProgramRecord_Directory_Change(change);
}

DeviceDriverK40::KaErrors
DeviceDriverK40::ProgramRecord_Directory_Get(std::int32_t iIndex,
                                             K40::ProgramRecord_Directory& lpsDirectory) {
    LongTransferGuard transfer(*this, KaControls::TextBase_Program::szRecordProgramReading, 1);

    // No second try for recordings: a lost header or block ends the transfer.
    const KaErrors result = ProgramRecord_Directory_Header_Get(iIndex, lpsDirectory.header);
    if (result == Base::read_data_fail) throw Base::Exception_DeviceNotRespond();
    // Any other result, an echo mismatch included, goes on with the header as
    // it now stands.
    const auto& header = lpsDirectory.header;

    // The recorded channels in ascending order: the order of the values
    // within one record of the store.
    std::array<std::size_t, K40::ProgramRecord_Directory_Header::ChannelsCount> map{};
    std::size_t bandCount = 0;
    for (std::size_t ch = 0; ch < lpsDirectory.bands.size(); ++ch) {
        if (header.abfChannelMask[ch]) {
            map[bandCount++] = ch;
            lpsDirectory.bands[ch].emplace(header.dwRecCount);
        } else {
            lpsDirectory.bands[ch].reset();
        }
    }

    // A record holds bOneRecLength / 2 values; with no channel flagged there
    // is nowhere to put a value, so nothing is read.
    constexpr std::uint32_t perBlock = W::SProgramRecord_ByteStreamBlock::ValuesMax;
    const std::uint32_t valuesPerRecord = header.bOneRecLength / 2u;
    const std::uint32_t blocks =
        bandCount == 0 ? 0u : (header.dwRecCount * valuesPerRecord + perBlock - 1) / perBlock;
    transfer.set_ValueMax(static_cast<std::int32_t>(blocks));

    std::uint32_t address = header.dwStartIndex; // sent as its low 16 bits: the store wraps
    std::size_t slot = 0;
    std::uint32_t record = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        transfer.set_Value(static_cast<std::int32_t>(b));
        K40::ProgramRecord_DataBlock block;
        if (ProgramRecord_DataBlock_Get(address, block) == Base::read_data_fail)
            throw Base::Exception_DeviceNotRespond();
        address += 2u * block.dwItems;
        // A record may begin in one block and end in the next: slot and
        // record run on across the border. Values past the last record are
        // not stored.
        for (std::uint32_t k = 0; k < block.dwItems && record < header.dwRecCount; ++k) {
            lpsDirectory.bands[map[slot]]->aiValues[record] = block.asValues[k];
            if (++slot == bandCount) {
                slot = 0;
                ++record;
            }
        }
    }
    return result;
}

} // namespace Corvane::Controlers

namespace Corvane::Controlers::K40 {

ProgramRecord_Directory_OneBand::ProgramRecord_Directory_OneBand() : aiValues(4) {}

ProgramRecord_Directory_OneBand::ProgramRecord_Directory_OneBand(std::uint32_t dwItems) : aiValues(dwItems) {}

} // namespace Corvane::Controlers::K40
