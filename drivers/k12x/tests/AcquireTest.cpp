// Acquisition against a scripted K12X: settings, the unit table with its
// count and whole-index echo, measured records with their 64-bit quantities,
// the record indexes, and the unit conversions.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "K12XFixture.h"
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

// Checks the driver's acquisition calls by scripting the device: a test queues the expected
// request and its reply on the port, calls the driver, then compares the result code and the
// decoded record. Failure cases start from a known record, to show what a failed call leaves
// unchanged. The plain tests at the end need no port and exercise the arithmetic of the record
// types alone.
class K12XAcquire : public K12XTest::K12XDriver {};
K12X_BOTH_ORDERS(K12XAcquire);

TEST_P(K12XAcquire, SettingsReadAndWriteAtTheirOffsets) {
    // The fields add up to the 12 bytes of the capacity check. The 0x77 at byte 9 belongs to no
    // field, so it would show up in the comparison if an offset slipped by one.
    port.expect(0xB0, {}).reply(bytes().u8(0x00).u8(2).zeros(2).i16(-150).i16(9999).u8(250).u8(0x77).i16(40));
    Acquire_Settings s;
    EXPECT_EQ(driver->Acquire_Settings_Get(s), no_errors);
    EXPECT_EQ(port.last().capacity, 12u);
    EXPECT_EQ(s, (Acquire_Settings{no_errors, 2, -150, 9999, 250, 40}));

    // An error status still decodes the rest, so the zeros must replace the values of the first
    // read.
    port.expect(0xB0).reply(bytes().u8(0xFF).u8(1).zeros(10));
    EXPECT_EQ(driver->Acquire_Settings_Get(s), data_record_corrupted);
    EXPECT_EQ(s, (Acquire_Settings{data_record_corrupted, 1, 0, 0, 0, 0}));

    // Without a reply the record must stay exactly as it was, the errors field included.
    const Acquire_Settings before = s;
    port.expect(0xB0).noReply();
    EXPECT_EQ(driver->Acquire_Settings_Get(s), read_data_fail);
    EXPECT_EQ(s, before);

    // The record starts with an error on purpose: byte 0 of the expected request is 0, so a stored
    // error must not be sent.
    Acquire_Settings w{index_out_of_range, 3, -9999, 1234, 17, 9999};
    port.expect(0xB1, bytes().u8(0).u8(3).zeros(2).i16(-9999).i16(1234).u8(17).u8(0).i16(9999)).reply({0x00});
    EXPECT_EQ(driver->Acquire_Settings_Set(w), no_errors);
    port.expect(0xB1).reply({0xFE});
    EXPECT_EQ(driver->Acquire_Settings_Set(w), write_access_denied);
    port.expect(0xB1).noReply();
    EXPECT_EQ(driver->Acquire_Settings_Set(w), write_data_fail);
}

TEST_P(K12XAcquire, UnitCountNeedsTheOutOfRangeAnswer) {
    struct Case {
        std::optional<ByteVector> reply;
        KaErrors result;
        std::int32_t count;
    };
    // Index 0xFF names no unit, so the device answers 0xFD and puts the count in byte 1. Any other
    // status means that byte cannot be taken as a count.
    const Case cases[] = {
        {ByteVector{0xFD, 5}, no_errors, 5},       {ByteVector{0xFD, 0}, no_errors, 0},
        {ByteVector{0x00, 5}, operation_fail, -1}, // the count is left as it was
        {ByteVector{0xFF, 5}, operation_fail, -1}, {std::nullopt, read_data_fail, -1},
    };
    for (const auto& c : cases) {
        auto& e = port.expect(0xB2, {0xFF});
        if (c.reply)
            e.reply(*c.reply);
        else
            e.noReply();
        // Starting at -1 tells a count that was left alone from a genuine count of 0.
        std::int32_t n = -1;
        EXPECT_EQ(driver->Acquire_Settings_Unit_Count(n), c.result);
        EXPECT_EQ(n, c.count);
        // The driver makes room for a whole unit entry, 1 + 1 + 4 + 2 + 6 = 14 bytes, although
        // these count answers have only two.
        EXPECT_EQ(port.last().capacity, 14u);
    }
}

TEST_P(K12XAcquire, UnitEntryComparesTheEchoWithTheWholeIndex) {
    const Acquire_Settings_Unit before{7, 7, "old"};
    struct Case {
        std::int32_t index;
        std::uint8_t sent;
        ByteVector reply;
        KaErrors result;
        Acquire_Settings_Unit unit;
    };
    // A wrong echo leaves the unit as it was, while a bad status with the right echo fills it. In
    // the last case -1 goes out as 0xFF and 0xFF comes back, yet it is refused because 255 is not
    // -1.
    const Case cases[] = {
        {2, 2, bytes().u8(0).u8(2).u32(2000000).u16(3600).text("kWh", 6), no_errors, {2000000, 3600, "kWh"}},
        {2,
         2,
         bytes().u8(0).u8(2).u32(1).u16(60).text("litres", 6),
         no_errors,
         {1, 60, "litres"}}, // six, no zero
        {2, 2, bytes().u8(0xFF).u8(2).u32(1).u16(1).text("x", 6), data_record_corrupted, {1, 1, "x"}},
        {2, 2, bytes().u8(0).u8(3).u32(1).u16(1).text("x", 6), index_out_of_range, before},
        // 256 goes out as 0; the answer for unit 0 is not the unit asked for.
        {256, 0, bytes().u8(0).u8(0).u32(1).u16(1).text("x", 6), index_out_of_range, before},
        {-1, 0xFF, bytes().u8(0).u8(0xFF).u32(1).u16(1).text("x", 6), index_out_of_range, before},
    };
    for (const auto& c : cases) {
        port.expect(0xB2, {c.sent}).reply(c.reply);
        Acquire_Settings_Unit u = before;
        EXPECT_EQ(driver->Acquire_Settings_Unit_Get(c.index, u), c.result) << c.index;
        EXPECT_EQ(u, c.unit);
    }
    port.expect(0xB2, {1}).noReply();
    Acquire_Settings_Unit u = before;
    EXPECT_EQ(driver->Acquire_Settings_Unit_Get(1, u), read_data_fail);
    EXPECT_EQ(u, before);
}

TEST_P(K12XAcquire, MeasuredRecordsAssembleTheirQuantitiesIn64Bits) {
    port.expect(0xB4, {9}).reply(bytes()
                                     .u8(0x00)
                                     .u8(9) // the record asked for
                                     .u32(0x12345678)
                                     .zeros(2)
                                     .u16(3)
                                     .u32(5)
                                     .u32(86400)
                                     .zeros(2)
                                     .u16(0xFFFF)
                                     .u32(0xFFFFFFFF)
                                     .u32(0xFFFFFFFF));
    Acquire_MeasuredRecord r;
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Get(9, r), no_errors);
    EXPECT_EQ(port.last().capacity, 30u);
    EXPECT_EQ(r.bRecordIndex, 9);
    EXPECT_EQ(r.dwClearDateTime, 0x12345678u);
    EXPECT_EQ(r.inBounds, (Acquire_MeasuredValue{86400, 3000000005ull}));
    EXPECT_EQ(r.outOfBounds, (Acquire_MeasuredValue{0xFFFFFFFFu, 65535ull * 1000000000ull + 0xFFFFFFFFull}));

    // A status that reports an error still decodes the fields.
    port.expect(0xB4, {0}).reply(bytes().u8(0xFD).u8(0).u32(1).zeros(2).u16(0).u32(2).u32(3).zeros(10));
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Get(0, r), index_out_of_range);
    EXPECT_EQ(r, (Acquire_MeasuredRecord{index_out_of_range, 0, 1, {3, 2}, {0, 0}}));

    const Acquire_MeasuredRecord before = r;
    port.expect(0xB4, {1}).noReply();
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Get(1, r), read_data_fail);
    EXPECT_EQ(r, before);
}

TEST_P(K12XAcquire, ClearAndDeleteAreActionsOnOneIndex) {
    struct Case {
        std::optional<std::uint8_t> reply;
        KaErrors result;
    };
    for (const auto& c :
         {Case{0x00, no_errors}, Case{0xFE, write_access_denied}, Case{std::nullopt, write_data_fail}}) {
        // Both expectations are queued before either call, and this reference is used after the
        // second is added, so the port must not move its earlier entries.
        auto& clear = port.expect(0xB5, {2});
        auto& remove = port.expect(0x94, {3});
        if (c.reply) {
            clear.reply({*c.reply});
            remove.reply({*c.reply});
        } else {
            // An action with no answer counts as a failed write, not as a failed read.
            clear.noReply();
            remove.noReply();
        }
        EXPECT_EQ(driver->Acquire_MeasuredRecord_Clear(2), c.result);
        EXPECT_EQ(driver->ProgramRecord_Directory_Delete(3), c.result);
    }
}

TEST_P(K12XAcquire, RecordIndexesListTheTotalThenTheWatchingRecords) {
    struct Case {
        ByteVector reply;
        KaErrors result;
        std::vector<std::int32_t> indexes;
    };
    // The list is the total's index followed by consecutive watching indexes: start 5 and count 3
    // give 0, 5, 6, 7. A watching count of 0 leaves the total alone.
    const Case cases[] = {
        {{0x00, 0, 1, 3}, no_errors, {0, 1, 2, 3}},
        {{0x00, 0, 5, 3}, no_errors, {0, 5, 6, 7}},
        {{0x00, 7, 1, 0}, no_errors, {7}},
        {{0xFF, 0, 1, 2}, data_record_corrupted, {0, 1, 2}}, // filled all the same
        {{0x00, 0, 250, 255}, no_errors, {}},                // checked below: 256 entries
    };
    for (const auto& c : cases) {
        port.expect(0xB6, {}).reply(c.reply);
        Acquire_MeasuredRecordIndexes x;
        EXPECT_EQ(driver->Acquire_MeasuredRecordIndexes_Get(x), c.result);
        EXPECT_EQ(x.iTotalIndex, c.reply[1]);
        EXPECT_EQ(x.iWatchingIndex, c.reply[2]);
        EXPECT_EQ(x.iWatchingCount, c.reply[3]);
        // An empty expected list marks the long case and does not mean that no indexes are
        // expected.
        if (!c.indexes.empty())
            EXPECT_EQ(x.Indexes, c.indexes);
        else {
            ASSERT_EQ(x.Indexes.size(), 256u);
            // The last entry is 504; kept in a byte it would have become 248.
            EXPECT_EQ(x.Indexes.back(), 250 + 254); // indexes are not cut to a byte
        }
    }
    Acquire_MeasuredRecordIndexes x;
    // A value no default would give, so the check below proves that a missing reply does not reset
    // the field.
    x.iWatchingCount = 9;
    port.expect(0xB6).noReply();
    EXPECT_EQ(driver->Acquire_MeasuredRecordIndexes_Get(x), read_data_fail);
    EXPECT_EQ(x.iWatchingCount, 9);
    EXPECT_TRUE(x.Indexes.empty());
}

TEST(K12XAcquireRecords, UnitConversionsAreExactQuotients) {
    const Acquire_Settings_Unit kwh{2000000, 3600, "kWh"};
    EXPECT_EQ(kwh.TimeUnits(), 3600u);
    // 2000000 * 3600 is above the 32-bit limit of 4294967295, so the product has to be formed in
    // 64 bits.
    EXPECT_EQ(kwh.QuantityUnits(), 7200000000ull); // no 32-bit wrap
    EXPECT_EQ(kwh.QuantityToUnits(3000000005ull).ToString(), "0.4166666673611111111111111111");
    // A whole quotient prints without a decimal point or trailing zeros.
    EXPECT_EQ(kwh.QuantityToUnits(14400000000ull).ToString(), "2");
    EXPECT_EQ(kwh.TimeToUnits(5400).ToString(), "1.5");

    const Acquire_Settings_Unit minutes{1, 60, "min"};
    EXPECT_EQ(minutes.TimeToUnits(90).ToString(), "1.5");
    EXPECT_EQ(Acquire_Settings_Unit({1, 10, ""}).TimeToUnits(1).ToString(), "0.1");

    // Zero factors give no value, never a trap.
    for (const Acquire_Settings_Unit& u :
         {Acquire_Settings_Unit{1, 0, "t0"}, Acquire_Settings_Unit{0, 60, "q0"},
          Acquire_Settings_Unit{0, 0, "00"}}) {
        // The quantity divisor is the product of both factors, so one zero is enough to leave no
        // value. The time divisor is wTime alone, so "q0" still converts its 90 to a time.
        EXPECT_FALSE(u.QuantityToUnits(std::numeric_limits<std::uint64_t>::max()).HasValue()) << u.szName;
        EXPECT_EQ(u.TimeToUnits(90).HasValue(), u.wTime != 0) << u.szName;
    }
}

TEST(K12XAcquireRecords, MeasuredValuesAddFieldByField) {
    const Acquire_MeasuredValue a{0xFFFFFFF0u, 0xFFFFFFFFFFFFFFF0ull};
    const Acquire_MeasuredValue b{0x20, 0x10};
    // Both sums wrap as unsigned numbers, each in its own width: 0xFFFFFFF0 + 0x20 leaves 0x10,
    // and the carry does not reach the quantity.
    EXPECT_EQ(a + b, (Acquire_MeasuredValue{0x10, 0}));
    EXPECT_EQ(Acquire_MeasuredValue(1, 5000000000ull) + Acquire_MeasuredValue(2, 5000000000ull),
              (Acquire_MeasuredValue{3, 10000000000ull}));

    Acquire_MeasuredRecordIndexes x;
    x.iTotalIndex = 0;
    x.iWatchingIndex = 1;
    // A negative count must act like 0, leaving just the total's index in the list.
    x.iWatchingCount = -4; // a host's value: no entries past the total
    x.Indexes_Create();
    EXPECT_EQ(x.Indexes, std::vector<std::int32_t>{0});
}

} // namespace
