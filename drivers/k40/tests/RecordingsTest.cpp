// Program recordings against a scripted K40: the directory entry, the block
// reads with their big-endian address and values, delete and lock, and the
// whole recording taken apart into per-channel series across block borders.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ProgramsRecordingsFixture.h"

namespace K40ProgramsTesting {
namespace {

using TestSupport::Exchange;
using TestSupport::Hex;

// The fields of a directory entry that the tests vary; EntryReply fills the rest with fixed
// values. The defaults agree with each other: mask 0x05 flags channels 0 and 2, which at two bytes
// a value gives a record length of 4. A test that changes the mask for a block read should keep
// recLength in step.
struct EntryLayout {
    std::uint8_t status = 0;
    std::uint8_t index = 2;
    std::uint8_t mask = 0x05;
    std::uint8_t recLength = 4;
    std::uint16_t start = 0x0100;
    std::uint16_t count = 40;
};

// A directory entry as the device lays it out (fields in the channel's order).
std::vector<std::uint8_t> EntryReply(Order o, const EntryLayout& e) {
    Bytes b(o);
    // Byte offsets: status 0, index 1, validity 2, lock level 3, record length 4, interval 5,
    // program number 6, active step 7, mask 8, then three filler bytes so that the 16-bit start
    // lands on offset 12.
    b.u8(e.status).u8(e.index).u8(validity_finished).u8(3).u8(e.recLength).u8(10).u8(17).u8(5).u8(e.mask).zeros(3);
    b.u16(e.start).u16(e.count).u32(0x11111111).u32(0x22222222).u32(0x33333333);
    // Sixteen step headers of six bytes run from offset 28 to 123, and the last time stamp closes
    // the entry at 128 bytes. Each step gets its own index and time, so swapped or shifted steps
    // cannot compare equal.
    for (std::uint32_t i = 0; i < 16; ++i) b.u16(static_cast<std::uint16_t>(0x100 + i)).u32(1000 * i + 7);
    b.u32(0x44444444);
    return b;
}

// A block reply: count, status, then the values most significant byte first
// whatever the channel's order.
std::vector<std::uint8_t> BlockReply(Order o, std::uint8_t count, std::uint8_t status,
                                     const std::vector<std::int16_t>& values) {
    Bytes b(o);
    // The switch to Order::Big comes after the four single bytes and before the first value, so
    // the values ignore the order b was built with. Four bytes of head and 64 values of two bytes
    // make the 132 bytes a full block takes.
    b.zeros(2).u8(count).u8(status).order(Order::Big);
    for (const auto v : values) b.i16(v);
    return b;
}

// The record store of a run: record r holds one value per recorded channel,
// channels ascending; the value says where it belongs (100 r + channel), so
// a value in the wrong series or record shows.
struct Store {
    std::uint16_t base = 0;
    std::vector<std::int16_t> words;
    std::uint8_t perBlock = 64; // values the device delivers per block
    std::vector<std::uint16_t> addresses; // as requested

    // Builds the words in the order the device stores them. With channels 0 and 2, record 31
    // becomes the pair 3100, 3102. The channels must be passed in ascending order, and 100 r +
    // channel has to fit in 16 signed bits, which limits a run to a little over 320 records.
    static Store Of(std::uint16_t base, const std::vector<std::size_t>& channels, std::uint32_t records) {
        Store s;
        s.base = base;
        for (std::uint32_t r = 0; r < records; ++r)
            for (const auto ch : channels) s.words.push_back(static_cast<std::int16_t>(100 * r + ch));
        // The tail lets the last block arrive full although the recording ends inside it. A reader
        // that runs past the record count would put a -1 into a series.
        for (int extra = 0; extra < 64; ++extra) s.words.push_back(-1); // whatever follows in the store
        return s;
    }
    // Answers block reads from this store and logs each address asked for. The responder holds a
    // plain pointer to the store, so the store must neither move nor go out of scope while the
    // port can still call it; perBlock may be changed after the call.
    TestSupport::Expectation::Responder Answer(Order o) {
        return [this, o](const Exchange& x) -> std::optional<std::vector<std::uint8_t>> {
            const auto address = static_cast<std::uint16_t>((x.request.at(0) << 8) | x.request.at(1));
            addresses.push_back(address);
            // Addresses count bytes, words count values, hence the division by two. The cast keeps
            // the difference in 16 bits, so a wrapped address still finds its place: base 0xFFC0
            // and address 0x0040 differ by 0x0080, which is word 64.
            const std::size_t first = static_cast<std::uint16_t>(address - base) / 2u;
            std::vector<std::int16_t> values;
            for (std::size_t k = first; k < words.size() && values.size() < perBlock; ++k) values.push_back(words[k]);
            return BlockReply(o, static_cast<std::uint8_t>(values.size()), 0, values);
        };
    }
};

using Recordings = K40Test;

// Every field carries a different value, and the 16-bit ones have unequal bytes, so a swapped pair
// or a field read from the wrong offset shows in either byte order.
TEST_P(Recordings, EntryDecodesEveryFieldInTheChannelsOrder) {
    EntryLayout e;
    e.mask = 0xF9; // channels 0 and 3; the high bits mean nothing
    e.start = 0xABCD;
    e.count = 0x0102;
    port().expect(0x90, {2}).reply(EntryReply(GetParam(), e));
    ProgramRecord_Directory_Header h;
    EXPECT_EQ(k40->ProgramRecord_Directory_Header_Get(2, h), Base::no_errors);
    EXPECT_EQ(port().problems(), "");
    EXPECT_EQ(port().last().capacity, 128u);
    EXPECT_EQ(h.bDirIndex, 2);
    EXPECT_EQ(h.recValidity, validity_finished);
    EXPECT_EQ(h.recLock, Base::level_technology);
    EXPECT_EQ(h.bOneRecLength, 4);
    EXPECT_EQ(h.bRecordInterval, 10);
    EXPECT_EQ(h.bProgramNumber, 17);
    EXPECT_EQ(h.bActiveStep, 5);
    EXPECT_EQ(h.abfChannelMask, (std::array<bool, 4>{true, false, false, true}));
    EXPECT_EQ(h.dwStartIndex, 0xABCDu);
    EXPECT_EQ(h.dwRecCount, 0x0102u);
    EXPECT_EQ(h.dwProgramChangeDate, 0x11111111u);
    EXPECT_EQ(h.dwProgramStartTime, 0x22222222u);
    EXPECT_EQ(h.dwProgramEndTime, 0x33333333u);
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(h.stepHeaders[i].dwStartIndex, 0x100 + i);
        EXPECT_EQ(h.stepHeaders[i].dwTime, 1000 * i + 7);
    }
    EXPECT_EQ(h.dwTimeOfChange, 0x44444444u);

    e.status = 0xFF; // an error status still decodes
    port().expect(0x90, {2}).reply(EntryReply(GetParam(), e));
    // The request carries the low byte of the index, so 0x102 asks for entry 2 and the echoed 2 is
    // accepted. The status 0xFF comes back both as the result and in the header.
    EXPECT_EQ(k40->ProgramRecord_Directory_Header_Get(0x102, h), Base::data_record_corrupted);
    EXPECT_EQ(port().last().request, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(h.errors, Base::data_record_corrupted);
}

// The echoed index is checked before anything is taken over. The preset record count 9 and index 1
// would be overwritten by 40 and 4 if the reply were decoded first.
TEST_P(Recordings, EntryForAnotherIndexOrNoneChangesNothingButErrors) {
    ProgramRecord_Directory_Header h;
    h.dwRecCount = 9;
    h.bDirIndex = 1;
    EntryLayout e;
    e.index = 4;
    port().expect(0x90, {1}).reply(EntryReply(GetParam(), e));
    EXPECT_EQ(k40->ProgramRecord_Directory_Header_Get(1, h), Base::index_out_of_range);
    EXPECT_EQ(h.errors, Base::index_out_of_range);
    EXPECT_EQ(h.dwRecCount, 9u);
    EXPECT_EQ(h.bDirIndex, 1);

    // Cleared so that the next check can tell the two failures apart: a wrong index is noted in
    // the header, silence is reported through the return value alone.
    h.errors = Base::no_errors;
    port().expect(0x90, {1}).noReply();
    EXPECT_EQ(k40->ProgramRecord_Directory_Header_Get(1, h), Base::read_data_fail);
    EXPECT_EQ(h.errors, Base::no_errors);
    EXPECT_EQ(port().problems(), "");
}

TEST_P(Recordings, BlockAddressAndValuesAreBigEndianOnEveryChannel) {
    port().expect(0x92, {0x12, 0x34}).reply(BlockReply(GetParam(), 3, 0x00, {-2, 0x0102, 32767}));
    K40::ProgramRecord_DataBlock block;
    // The fill value marks the places a reply must not touch.
    block.asValues.fill(99);
    EXPECT_EQ(k40->ProgramRecord_DataBlock_Get(0x00051234, block), Base::no_errors); // the low 16 bits travel
    EXPECT_EQ(port().last().capacity, 132u);
    EXPECT_EQ(block.dwItems, 3u);
    EXPECT_EQ(block.asValues[0], -2);
    EXPECT_EQ(block.asValues[1], 0x0102);
    EXPECT_EQ(block.asValues[2], 32767);
    EXPECT_EQ(block.asValues[3], 99); // past the count: left as it was

    std::vector<std::int16_t> full(64);
    // Gives -32 to 31, so the last place holds 31 and both signs pass through the block.
    for (std::size_t k = 0; k < 64; ++k) full[k] = static_cast<std::int16_t>(k - 32);
    // The reply claims 200 values but carries 64, the size of the value array; without the limit
    // the copy would run past both. The error status does not keep the values from being taken
    // over.
    port().expect(0x92, {0x00, 0x00}).reply(BlockReply(GetParam(), 200, 0xFF, full));
    EXPECT_EQ(k40->ProgramRecord_DataBlock_Get(0, block), Base::data_record_corrupted);
    EXPECT_EQ(block.dwItems, 64u); // a count above 64 is 64
    EXPECT_EQ(block.errors, Base::data_record_corrupted);
    EXPECT_EQ(block.asValues[63], 31);

    port().expect(0x92).noReply();
    EXPECT_EQ(k40->ProgramRecord_DataBlock_Get(2, block), Base::read_data_fail);
    // Silence leaves the block as the previous read filled it, so a caller must look at the result
    // before using the count.
    EXPECT_EQ(block.dwItems, 64u);
    EXPECT_EQ(port().problems(), "");
}

// Both commands share code 0x91 and differ in the second byte: 0x33 deletes, 0x77 locks, and the
// third byte is the lock level or zero. The index travels as its low byte, so 0x102 addresses
// entry 2. Silence gives write_data_fail here, where the reads give read_data_fail.
TEST_P(Recordings, DeleteAndLockAnEntry) {
    port().expect(0x91, {0x03, 0x33, 0x00}).reply({0x00});
    EXPECT_EQ(k40->ProgramRecord_Directory_Delete(3), Base::no_errors);
    port().expect(0x91, {0x02, 0x77, 0x04}).reply({0xFE});
    EXPECT_EQ(k40->ProgramRecord_Directory_Lock(0x102, Base::level_service), Base::write_access_denied);
    port().expect(0x91).noReply();
    EXPECT_EQ(k40->ProgramRecord_Directory_Delete(1), Base::write_data_fail);
    EXPECT_EQ(port().problems(), "");
}

// ---- whole recordings ----

struct RunCase {
    const char* name;
    std::uint8_t mask;
    std::uint8_t recLength;
    std::uint16_t count;
    std::uint16_t start;
    std::uint8_t perBlock;                // values the device delivers per block
    std::vector<std::uint16_t> addresses; // the block addresses expected
};

class RecordingRun : public K40Test {
protected:
    // Lists the flagged channels in ascending order, the order Store::Of relies on; 0x0B gives 0,
    // 1 and 3. Bits above the fourth are ignored.
    static std::vector<std::size_t> Channels(std::uint8_t mask) {
        std::vector<std::size_t> out;
        for (std::size_t ch = 0; ch < 4; ++ch)
            if ((static_cast<unsigned>(mask) >> ch) & 1u) out.push_back(ch);
        return out;
    }
};

TEST_P(RecordingRun, TakesTheStoreApartIntoOneSeriesPerChannel) {
    // The number of reads follows from the header, values divided by 64 and rounded up, whatever
    // the blocks then deliver. Short blocks: 60 records x 2 values need 2 reads, each brings 40
    // values, and the second address is 0x1000 + 80 bytes = 0x1050.
    const RunCase cases[] = {
        // (40 records x 2 values + 63) / 64 = 2 blocks: 64 values, then the first 16 of the next.
        {"channels 0 and 2", 0x05, 4, 40, 0x0100, 64, {0x0100, 0x0180}},
        // 150 values: records 21 and 42 straddle the block borders (64 is no multiple of 3).
        {"three channels", 0x0B, 6, 50, 0x0200, 64, {0x0200, 0x0280, 0x0300}},
        {"four channels, one record", 0x0F, 8, 1, 0x0000, 64, {0x0000}},
        // A device that hands out 40 values per block: the address follows
        // what was delivered, the records run on across the borders.
        {"short blocks", 0x03, 4, 60, 0x1000, 40, {0x1000, 0x1050}},
        // The store's address wraps in 16 bits.
        {"store top", 0x01, 2, 100, 0xFFC0, 64, {0xFFC0, 0x0040}},
        {"no records", 0x06, 4, 0, 0x0100, 64, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the script and the recorded windows of the case before
        // must go first; the checks below count exactly one window.
        port().reset();
        windows.clear();
        const auto channels = Channels(c.mask);
        EntryLayout e;
        e.mask = c.mask;
        e.recLength = c.recLength;
        e.count = c.count;
        e.start = c.start;
        Store store = Store::Of(c.start, channels, c.count);
        store.perBlock = c.perBlock;
        port().expect(0x90, {2}).reply(EntryReply(GetParam(), e));
        // With no records there is no expectation for 0x92, so a needless block read would turn up
        // in problems().
        if (!c.addresses.empty()) port().expect(0x92).answer(store.Answer(GetParam())).times(c.addresses.size());

        ProgramRecord_Directory run;
        // Must be gone afterwards where the mask leaves channel 3 out, and be replaced by a series
        // of the new length where it is recorded.
        run.bands[3].emplace(7); // a band from an earlier read
        EXPECT_EQ(k40->ProgramRecord_Directory_Get(2, run), Base::no_errors);
        EXPECT_EQ(port().problems(), "");
        EXPECT_EQ(store.addresses, c.addresses);
        EXPECT_EQ(run.header.dwRecCount, c.count);

        // Records the short blocks never reached stay 0.
        const std::uint32_t delivered =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(c.addresses.size()) * c.perBlock,
                                    static_cast<std::uint32_t>(c.count * channels.size()));
        // Records that arrived whole. Short blocks: 80 values delivered over 2 channels give 40 of
        // the 60 records; in the other cases this equals the record count.
        const std::uint32_t complete = static_cast<std::uint32_t>(delivered / channels.size());
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const bool recorded = std::find(channels.begin(), channels.end(), ch) != channels.end();
            ASSERT_EQ(run.bands[ch].has_value(), recorded) << "channel " << ch;
            if (!recorded) continue;
            const auto& values = run.bands[ch]->aiValues;
            ASSERT_EQ(values.size(), c.count) << "channel " << ch;
            for (std::uint32_t r = 0; r < c.count; ++r) {
                const int expected = r < complete ? static_cast<int>(100 * r + ch) : 0;
                if (r == complete) continue; // the last partial record may be half filled
                ASSERT_EQ(values[r], expected) << "channel " << ch << " record " << r;
            }
        }

        ASSERT_EQ(windows.size(), 1u);
        const auto& w = *windows[0];
        EXPECT_EQ(w.caption, "Reading the program recording");
        EXPECT_EQ(w.first, 0);
        EXPECT_EQ(w.last, 1);
        EXPECT_TRUE(w.shown);
        EXPECT_TRUE(w.closed);
        // The maximum is set once, to the number of blocks, and the progress then counts the
        // blocks from 0. An empty recording sets a maximum of 0 and reports no progress.
        EXPECT_EQ(w.maxima, (std::vector<std::int32_t>{static_cast<std::int32_t>(c.addresses.size())}));
        std::vector<std::int32_t> progress;
        for (std::size_t b = 0; b < c.addresses.size(); ++b) progress.push_back(static_cast<std::int32_t>(b));
        EXPECT_EQ(w.values, progress);
        // The read must leave the stop switch as it found it, or the automatic refresh would stay
        // off after a recording was fetched.
        EXPECT_FALSE(k40->AutoRefreash_Stop());
    }
}

// The entry still claims 40 records of 4 bytes, so the flagged channels alone must decide that
// there is nothing to fetch. The old band is dropped, and the status of the entry becomes the
// result.
TEST_P(RecordingRun, AnEntryWithNoChannelFlaggedReadsNoBlock) {
    EntryLayout e;
    e.mask = 0xF0; // only the unused bits
    e.status = 0xFF;
    port().expect(0x90, {2}).reply(EntryReply(GetParam(), e));
    ProgramRecord_Directory run;
    run.bands[0].emplace(3);
    EXPECT_EQ(k40->ProgramRecord_Directory_Get(2, run), Base::data_record_corrupted);
    EXPECT_EQ(port().problems(), ""); // no 0x92
    for (const auto& band : run.bands) EXPECT_FALSE(band.has_value());
    EXPECT_EQ(windows.at(0)->maxima, (std::vector<std::int32_t>{0}));
    EXPECT_TRUE(windows.at(0)->closed);
}

// The refused entry leaves the mask, length, count and start preset below in force, and they drive
// one block read at 0x0300. The block itself succeeds, yet the result stays the error of the
// entry. Record 9 of channel 1 is 9 x 100 + 1 = 901.
TEST_P(RecordingRun, AnEntryForAnotherIndexGoesOnWithTheHeaderHeldBefore) {
    EntryLayout e;
    e.index = 5;
    port().expect(0x90, {2}).reply(EntryReply(GetParam(), e));
    Store store = Store::Of(0x0300, {1}, 10);
    port().expect(0x92, {0x03, 0x00}).answer(store.Answer(GetParam()));
    ProgramRecord_Directory run;
    run.header.abfChannelMask = {false, true, false, false};
    run.header.bOneRecLength = 2;
    run.header.dwRecCount = 10;
    run.header.dwStartIndex = 0x0300;
    EXPECT_EQ(k40->ProgramRecord_Directory_Get(2, run), Base::index_out_of_range);
    EXPECT_EQ(port().problems(), "");
    ASSERT_TRUE(run.bands[1].has_value());
    EXPECT_EQ(run.bands[1]->aiValues[9], 901);
    EXPECT_EQ(run.header.errors, Base::index_out_of_range);
}

// Here silence raises an exception, whereas the single reads return an error code. The window is
// already open when the entry is asked for, so it has to be closed on this path too.
TEST_P(RecordingRun, ALostEntryOrBlockRaisesWithTheSwitchRestoredAndTheWindowClosed) {
    port().expect(0x90, {2}).noReply(); // no second try for recordings
    ProgramRecord_Directory run;
    EXPECT_THROW(k40->ProgramRecord_Directory_Get(2, run), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(port().problems(), "");
    EXPECT_TRUE(windows.at(0)->closed);
    EXPECT_FALSE(k40->AutoRefreash_Stop());

    port().reset();
    EntryLayout e; // channels 0 and 2, 40 records: two blocks
    port().expect(0x90, {2}).reply(EntryReply(GetParam(), e));
    Store store = Store::Of(e.start, {0, 2}, e.count);
    port().expect(0x92).answer(store.Answer(GetParam()));
    port().expect(0x92).noReply();
    EXPECT_THROW(k40->ProgramRecord_Directory_Get(2, run), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(port().problems(), "");
    ASSERT_TRUE(run.bands[2].has_value());
    // The first 64 values fill records 0 to 31 of two channels, so record 31 of channel 2 holds
    // 3102 and record 32 is still 0.
    EXPECT_EQ(run.bands[2]->aiValues[31], 3102); // what the first block brought stays
    EXPECT_EQ(run.bands[2]->aiValues[32], 0);
    ASSERT_EQ(windows.size(), 2u);
    // Progress 1 is reported before the second block is requested, so it appears although that
    // block never came.
    EXPECT_EQ(windows[1]->values, (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(windows[1]->closed);
    EXPECT_FALSE(k40->AutoRefreash_Stop());
}

// Each suite runs once per byte order; GetParam() hands the order to the reply builders, so an
// expectation must hold for both.
INSTANTIATE_TEST_SUITE_P(ByteOrders, Recordings, ::testing::Values(Order::Little, Order::Big), OrderName);
INSTANTIATE_TEST_SUITE_P(ByteOrders, RecordingRun, ::testing::Values(Order::Little, Order::Big), OrderName);

} // namespace
} // namespace K40ProgramsTesting
