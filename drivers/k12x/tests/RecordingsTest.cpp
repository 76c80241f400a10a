// Program recordings against a scripted K12X: the directory header with its
// echo, the data blocks in the channel's byte order, and the whole recording
// block by block, on and across block borders, at 4096 values and beyond.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "K12XFixture.h"
#include "hostcontrols/KaControls.h"
#include "testsupport/Printers.h"

namespace Corvane::Controlers::K12X {
using testsupport::PrintTo;
}

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12X;
using namespace TestSupport;
using K12XTest::ByteVector;

namespace {

// Everything one progress window was told.
struct WindowLog {
    std::string caption;
    std::int32_t first = -1, last = -1;
    bool shown = false, closed = false;
    std::vector<std::int32_t> values;
};

// The driver's operation owns the sink through a unique_ptr, while the log is shared with the
// fixture. A test can therefore still read what a window was told after the sink itself is gone.
class LoggingSink : public Corvane::KaControls::ProgressSink {
public:
    explicit LoggingSink(std::shared_ptr<WindowLog> log) : log_(std::move(log)) {}
    void Show() override { log_->shown = true; }
    void SetValue(std::int32_t value) override { log_->values.push_back(value); }
    // Dropped on purpose of the log: WindowLog::last stays the range the window was opened with.
    void SetValueMax(std::int32_t) override {}
    void Close() override { log_->closed = true; }

private:
    std::shared_ptr<WindowLog> log_;
};

class K12XRecordings : public K12XTest::K12XDriver {
protected:
    void SetUp() override {
        // The base fixture comes up first, and TearDown undoes the two steps in reverse order.
        K12XDriver::SetUp();
        Corvane::KaControls::FKaRunningOperation::SetSinkFactory(
            [this](const std::string& caption, std::int32_t first, std::int32_t last) {
                auto log = std::make_shared<WindowLog>();
                log->caption = caption;
                log->first = first;
                log->last = last;
                windows.push_back(log);
                return std::make_unique<LoggingSink>(log);
            });
    }
    void TearDown() override {
        // The factory is static and its lambda holds this fixture's pointer. Left in place, it
        // would push the next window's log into a fixture that no longer exists.
        Corvane::KaControls::FKaRunningOperation::SetSinkFactory({});
        K12XDriver::TearDown();
    }

    // A directory reply is 11 bytes: status, echoed record number, 42, two bytes of length, four
    // bytes 01020304, 30 and the validity. The length is passed through unchecked, so it need not
    // match the blocks a test scripts.
    ByteVector Header(std::uint8_t status, std::uint8_t echo, std::uint16_t length,
                      EProgramRecordValidity validity = validity_finished) const {
        return bytes()
            .u8(status)
            .u8(echo)
            .u8(42)
            .u16(length)
            .u32(0x01020304)
            .u8(30)
            .u8(static_cast<std::uint8_t>(validity));
    }
    // Block b holds the values 16 b + i, so a block out of place shows.
    ByteVector Block(std::size_t b, std::uint8_t status = 0) const {
        // One status byte and 16 values of two bytes make 33 bytes. Block 2 holds 32 to 47, and
        // block 255 ends at 4095, so every block number a request byte can carry stays within
        // int16.
        Bytes out = bytes();
        out.u8(status);
        for (std::size_t i = 0; i < 16; ++i)
            out.i16(static_cast<std::int16_t>(16 * b + i));
        return out;
    }
    // Answers every block request of a record from Block(); notes the blocks asked for.
    Expectation::Responder Blocks(std::uint8_t record) {
        return [this, record](const Exchange& x) -> std::optional<ByteVector> {
            // A request of another shape or for another record gets no answer and is not noted, so
            // asked holds only the block requests that were served, in their order.
            if (x.request.size() != 2 || x.request[0] != record) return std::nullopt;
            asked.push_back(x.request[1]);
            return Block(x.request[1]);
        };
    }

    // One log per window, in the order the windows were opened. Tests that loop over cases clear
    // it themselves.
    std::vector<std::shared_ptr<WindowLog>> windows;
    std::vector<std::uint8_t> asked;
};
K12X_BOTH_ORDERS(K12XRecordings);

TEST_P(K12XRecordings, HeaderIsCopiedOnlyForTheRecordAskedFor) {
    // 0x1234 and 0x01020304 change when their bytes are swapped, so a field read in the wrong
    // order cannot pass.
    port.expect(0x90, {2}).reply(Header(0x00, 2, 0x1234, validity_running));
    ProgramRecord_Directory_Header h;
    EXPECT_EQ(driver->ProgramRecord_Directory_Header_Get(2, h), no_errors);
    EXPECT_EQ(port.last().capacity, 11u);
    EXPECT_EQ(h,
              (ProgramRecord_Directory_Header{no_errors, 2, 42, 0x1234, 0x01020304, 30, validity_running}));

    // Status 0xFF gives data_record_corrupted, yet the fields are still decoded. Validity 9 lies
    // outside the enumeration and has to come through unchanged.
    port.expect(0x90, {1}).reply(Header(0xFF, 1, 7, static_cast<EProgramRecordValidity>(9)));
    EXPECT_EQ(driver->ProgramRecord_Directory_Header_Get(1, h), data_record_corrupted);
    EXPECT_EQ(h, (ProgramRecord_Directory_Header{data_record_corrupted, 1, 42, 7, 0x01020304, 30,
                                                 static_cast<EProgramRecordValidity>(9)}));

    // Another record echoed: errors says so, nothing else moves.
    ProgramRecord_Directory_Header kept = h;
    port.expect(0x90, {3}).reply(Header(0x00, 2, 99));
    EXPECT_EQ(driver->ProgramRecord_Directory_Header_Get(3, h), index_out_of_range);
    kept.errors = index_out_of_range;
    EXPECT_EQ(h, kept);

    // A lost reply does not even touch errors: it still holds index_out_of_range from the read
    // before, not read_data_fail.
    port.expect(0x90, {0}).noReply();
    EXPECT_EQ(driver->ProgramRecord_Directory_Header_Get(256, h), read_data_fail); // sent as its low byte
    EXPECT_EQ(h, kept);
}

TEST_P(K12XRecordings, BlocksCarryValuesInTheChannelsOrder) {
    // -2 is 0xFFFE and would read as -257 with its bytes swapped. The status, two values and 28
    // zeros fill the 33 bytes of a whole block.
    port.expect(0x92, {1, 7}).reply(bytes().u8(0xFF).i16(-2).i16(0x1234).zeros(28));
    // The two old entries must be replaced, not appended to: the list ends up with exactly 16
    // values.
    std::vector<std::int16_t> list{9, 9};
    EXPECT_EQ(driver->ProgramRecord_DataBlock_Get(1, 7, list), no_errors); // status not evaluated
    EXPECT_EQ(port.last().capacity, 33u);
    std::vector<std::int16_t> expected(16, 0);
    expected[0] = -2;
    expected[1] = 0x1234;
    EXPECT_EQ(list, expected);

    // The list overload empties its list when the exchange fails, unlike the record overload
    // below, which keeps what it had.
    port.expect(0x92, {1, 8}).noReply();
    EXPECT_EQ(driver->ProgramRecord_DataBlock_Get(1, 8, list), read_data_fail);
    EXPECT_TRUE(list.empty());

    // A block reply does not say which block it is, so Block(2) can answer the request for block
    // 255. The record overload turns status 0xFD into index_out_of_range and decodes the values
    // all the same.
    port.expect(0x92, {3, 255}).reply(Block(2, 0xFD));
    ProgramRecord_DataBlock block;
    EXPECT_EQ(driver->ProgramRecord_DataBlock_Get(3, 255, block), index_out_of_range);
    EXPECT_EQ(block.errors, index_out_of_range);
    EXPECT_EQ(block.asValues[0], 32);
    EXPECT_EQ(block.asValues[15], 47);

    const ProgramRecord_DataBlock before = block;
    port.expect(0x92).noReply();
    EXPECT_EQ(driver->ProgramRecord_DataBlock_Get(3, 0, block), read_data_fail);
    EXPECT_EQ(block, before);
}

TEST_P(K12XRecordings, WholeRecordingReadsWholeBlocksUpTo256) {
    struct Case {
        std::uint16_t length;
        std::size_t blocks;
        KaErrors result;
    };
    const Case cases[] = {
        {0, 0, no_errors},
        {1, 1, no_errors},
        {16, 1, no_errors},
        {17, 2, no_errors},
        {20, 2, no_errors},
        {32, 2, no_errors},
        {4095, 256, no_errors},
        {4096, 256, no_errors},
        {4097, 256, index_out_of_range},
        {65535, 256, index_out_of_range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        windows.clear();
        asked.clear();
        port.expect(0x90, {1}).reply(Header(0x00, 1, c.length));
        if (c.blocks) port.expect(0x92).answer(Blocks(1)).times(c.blocks);
        ProgramRecords r;
        r.data = {5, 5, 5};
        EXPECT_EQ(driver->ProgramRecord_Get(1, r), c.result);
        EXPECT_EQ(port.problems(), "");
        port.reset();

        ASSERT_EQ(asked.size(), c.blocks);
        for (std::size_t b = 0; b < c.blocks; ++b)
            EXPECT_EQ(asked[b], b);
        ASSERT_EQ(r.data.size(), 16 * c.blocks);
        for (std::size_t i = 0; i < r.data.size(); ++i)
            ASSERT_EQ(r.data[i], static_cast<std::int16_t>(i));
        EXPECT_EQ(r.header.wLength, c.length);
        // A cut recording says so, its values kept.
        EXPECT_EQ(r.IsCut(), c.result == index_out_of_range);

        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]->caption, "Reading the program recording");
        EXPECT_EQ(windows[0]->first, 0);
        EXPECT_EQ(windows[0]->last, c.length / 16 + 2);
        EXPECT_TRUE(windows[0]->shown);
        EXPECT_TRUE(windows[0]->closed);
        EXPECT_EQ(windows[0]->values.size(), c.blocks);
        if (c.blocks) {
            EXPECT_EQ(windows[0]->values.back(), static_cast<std::int32_t>(c.blocks));
        }
        EXPECT_FALSE(driver->AutoRefreash_Stop());
    }
}

TEST_P(K12XRecordings, FreeAndCorruptedRecordingsHaveNoValues) {
    for (const auto validity : {validity_free, validity_corrupted}) {
        windows.clear();
        // The status is good and the length is 20, so validity alone keeps the blocks from being
        // read. The old data is still cleared, and the window still opens with 20 / 16 + 2 = 3 as
        // its end.
        port.expect(0x90, {0}).reply(Header(0x00, 0, 20, validity));
        ProgramRecords r;
        r.data = {1};
        EXPECT_EQ(driver->ProgramRecord_Get(0, r), no_errors);
        EXPECT_TRUE(r.data.empty());
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_TRUE(windows[0]->shown);
        EXPECT_TRUE(windows[0]->closed);
        EXPECT_EQ(windows[0]->last, 3);
    }
}

TEST_P(K12XRecordings, HeaderThatIsNotCleanEndsTheReadAtOnce) {
    struct Case {
        std::optional<ByteVector> reply;
        KaErrors result;
    };
    const Case cases[] = {
        {Header(0x00, 3, 20), index_out_of_range}, // another record echoed
        {Header(0xFF, 1, 20), data_record_corrupted},
        {std::nullopt, read_data_fail},
    };
    for (const auto& c : cases) {
        auto& e = port.expect(0x90, {1});
        if (c.reply)
            e.reply(*c.reply);
        else
            e.noReply();
        ProgramRecords r;
        r.data = {1, 2};
        EXPECT_EQ(driver->ProgramRecord_Get(1, r), c.result);
        // The header is judged before the data is cleared and before a window opens, so the
        // caller's old values survive and windows stays empty over all three cases.
        EXPECT_EQ(r.data, (std::vector<std::int16_t>{1, 2}));
    }
    EXPECT_TRUE(windows.empty());
}

TEST_P(K12XRecordings, LostBlockEndsTheReadWithoutASecondTry) {
    // 40 values would take three blocks. Only the first two are scripted, each once, so neither a
    // repeat of block 1 nor a request for block 2 is expected.
    port.expect(0x90, {2}).reply(Header(0x00, 2, 40, validity_running));
    port.expect(0x92, {2, 0}).reply(Block(0));
    port.expect(0x92, {2, 1}).noReply();
    ProgramRecords r;
    EXPECT_EQ(driver->ProgramRecord_Get(2, r), read_data_fail);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(r.data.size(), 16u); // the block before is kept
    EXPECT_EQ(r.data[15], 15);
    EXPECT_TRUE(windows[0]->closed);
    EXPECT_FALSE(driver->AutoRefreash_Stop());
}

TEST_P(K12XRecordings, RefreshIsStoppedWhileBlocksAreRead) {
    port.expect(0x90, {0}).reply(Header(0x00, 0, 16));
    bool stopped = false;
    // The responder runs inside ProgramRecord_Get, which lets it look at the refresh state in the
    // middle of the read.
    port.expect(0x92, {0, 0}).answer([&](const Exchange&) -> std::optional<ByteVector> {
        stopped = driver->AutoRefreash_Stop();
        return Block(0);
    });
    ProgramRecords r;
    EXPECT_EQ(driver->ProgramRecord_Get(0, r), no_errors);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(driver->AutoRefreash_Stop());
}

} // namespace
