// Acquisition: settings both ways, the unit count and entries with their
// whole-number echo, measured records with their 64-bit quantities, the
// record indexes, clearing, and the unit conversions at zero and at the
// extremes.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "P9GKFixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;
using namespace TestSupport;
using P9GKTest::ByteVector;

namespace {

// Checks the acquisition calls against scripted replies, and the arithmetic of their records
// without a device. The driver tests queue a request with its reply, make the call and compare the
// whole record; where nothing answers, the record must keep its earlier content. Unit and Value
// build the multi-byte fields through bytes(), so the same test holds in both byte orders. The
// plain TESTs at the end use no port and cover index lists, unit conversions and sums at their
// numeric limits.
class P9GKAcquisition : public P9GKTest::P9GKDriver {
protected:
    // A unit reply of 14 bytes: status, echoed index, 32-bit quantity factor, 16-bit time factor
    // and a name of 6. The echo at byte 1 decides whether an entry is accepted, and it carries the
    // count when 0xFF is asked for.
    ByteVector Unit(std::uint8_t status, std::uint8_t index, std::uint32_t quantity, std::uint16_t time,
                    const char* name) const {
        return bytes().u8(status).u8(index).u32(quantity).u16(time).text(name, 6);
    }
    // A measured value: billions part, remainder part, time.
    TestSupport::Bytes& Value(TestSupport::Bytes& b, std::uint16_t billions, std::uint32_t remainder,
                              std::uint32_t time) const {
        // Ten bytes for one value; the quantity is billions * 1'000'000'000 + remainder. Returning
        // b lets the caller chain the unused bytes that follow.
        return b.u16(billions).u32(remainder).u32(time);
    }
};
P9GK_BOTH_ORDERS(P9GKAcquisition);

TEST_P(P9GKAcquisition, SettingsBothWays) {
    // The 0xEE bytes at 2, 3 and 9 are unused and must not reach the record; the write below has
    // to send 0 in their place.
    port.expect(0xB0, {}).reply(
        bytes().u8(0).u8(2).u8(0xEE).u8(0xEE).i16(-9999).i16(9999).u8(250).u8(0xEE).i16(1234));
    Acquire_Settings s;
    EXPECT_EQ(driver->Acquire_Settings_Get(s), no_errors);
    EXPECT_EQ(port.last().capacity, 12u);
    EXPECT_EQ(s, (Acquire_Settings{no_errors, 2, -9999, 9999, 250, 1234}));

    port.expect(0xB1, bytes().u8(0).u8(2).zeros(2).i16(-9999).i16(9999).u8(250).u8(0).i16(1234))
        .reply({0xFE});
    EXPECT_EQ(driver->Acquire_Settings_Set(s), write_access_denied);
    port.expect(0xB1).noReply();
    EXPECT_EQ(driver->Acquire_Settings_Set(s), write_data_fail);
}

// The count is the echoed index of the answer to 0xFF, and it is taken only with status 0xFD. Even
// a status of success gives operation_fail here and leaves the caller's 99.
TEST_P(P9GKAcquisition, UnitCountOnlyFromTheOutOfRangeAnswer) {
    const struct {
        bool answered;
        std::uint8_t status;
        KaErrors result;
        std::int32_t count; // from 99
    } cases[] = {{true, 0xFD, no_errors, 4},
                 {true, 0x00, operation_fail, 99},
                 {true, 0xFE, operation_fail, 99},
                 {false, 0, read_data_fail, 99}};
    for (const auto& k : cases) {
        auto& e = port.expect(0xB2, {0xFF});
        if (k.answered)
            e.reply(Unit(k.status, 4, 0, 0, ""));
        else
            e.noReply();
        std::int32_t count = 99;
        EXPECT_EQ(driver->Acquire_Settings_Unit_Count(count), k.result) << int{k.status};
        EXPECT_EQ(count, k.count);
    }
}

TEST_P(P9GKAcquisition, UnitEntriesComparedAsWholeNumbers) {
    Acquire_Settings_Unit u;
    // The echo matches the index asked for, so the entry is stored although its status is a
    // failure.
    port.expect(0xB2, {1}).reply(Unit(0xFB, 1, 100000, 60000, "m3/h"));
    EXPECT_EQ(driver->Acquire_Settings_Unit_Get(1, u), incorrect_operation); // the status, fields filled
    EXPECT_EQ(u, (Acquire_Settings_Unit{100000, 60000, "m3/h"}));
    // 100000 * 60000 needs more than 32 bits; cut to 32 it would be 1'705'032'704.
    EXPECT_EQ(u.QuantityUnits(), 6'000'000'000ull); // not wrapped at 32 bits

    // The three reads that follow, two with an echo that does not match and one without an answer,
    // must all leave u as it is here.
    const Acquire_Settings_Unit before = u;
    port.expect(0xB2, {0}).reply(Unit(0x00, 0, 1, 1, "s")); // 256 asks for unit 0, and never matches
    EXPECT_EQ(driver->Acquire_Settings_Unit_Get(256, u), index_out_of_range);
    // Asked for 2 and echoed 3: the mismatch gives index_out_of_range although the status is 0.
    port.expect(0xB2, {2}).reply(Unit(0x00, 3, 1, 1, "s"));
    EXPECT_EQ(driver->Acquire_Settings_Unit_Get(2, u), index_out_of_range);
    port.expect(0xB2, {2}).noReply();
    EXPECT_EQ(driver->Acquire_Settings_Unit_Get(2, u), read_data_fail);
    EXPECT_EQ(u, before);

    // A name that fills its six bytes ends with the record.
    port.expect(0xB2, {0}).reply(Unit(0x00, 0, 1, 60, "minute"));
    EXPECT_EQ(driver->Acquire_Settings_Unit_Get(0, u), no_errors);
    EXPECT_EQ(u.szName, "minute");
}

TEST_P(P9GKAcquisition, MeasuredRecordsWithTheirQuantitiesInSixtyFourBits) {
    auto b = bytes();
    // The record takes 30 bytes: 8 up to the first value, 10 for that value, 2 unused and 10 for
    // the second. The 0xEEEE pairs fill the unused places and must not show up in r.
    b.u8(0xFD).u8(7).u32(0x12345678).u16(0xEEEE);
    // 2 * 1'000'000'000 + 5 gives the 2'000'000'005 expected below; the next value, 65535 billions
    // and 999'999'999, needs 64 bits.
    Value(b, 2, 5, 3600).u16(0xEEEE);
    Value(b, 0xFFFF, 999'999'999, 0xFFFFFFFF);
    port.expect(0xB4, {7}).reply(b);
    Acquire_MeasuredRecord r;
    // 263 travels as its low byte, 263 - 256 = 7.
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Get(263, r), index_out_of_range); // decoded all the same
    EXPECT_EQ(port.last().request, ByteVector{7});
    EXPECT_EQ(port.last().capacity, 30u);
    EXPECT_EQ(r, (Acquire_MeasuredRecord{index_out_of_range,
                                         7,
                                         0x12345678,
                                         {3600, 2'000'000'005ull},
                                         {0xFFFFFFFF, 65'535'999'999'999ull}}));

    // A short answer decodes as zeros, not as the last one.
    port.expect(0xB4, {1}).reply({0x00, 1});
    // r still holds the large values from above, so anything left over from them would fail the
    // comparison.
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Get(1, r), no_errors);
    EXPECT_EQ(r, (Acquire_MeasuredRecord{no_errors, 1, 0, {}, {}}));

    const Acquire_MeasuredRecord before = r;
    port.expect(0xB4).noReply();
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Get(1, r), read_data_fail);
    EXPECT_EQ(r, before);
}

TEST_P(P9GKAcquisition, ClearingOneRecord) {
    port.expect(0xB5, {3}).reply({0x00});
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Clear(3), no_errors);
    port.expect(0xB5, {3}).reply({0xFE});
    // 259 travels as its low byte, 259 - 256 = 3, the same record as in the other two calls.
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Clear(259), write_access_denied);
    port.expect(0xB5, {3}).noReply();
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Clear(3), write_data_fail);
}

TEST_P(P9GKAcquisition, RecordIndexes) {
    Acquire_MeasuredRecordIndexes x;
    port.expect(0xB6, {}).reply({0x00, 0x00, 0x05, 0x03});
    EXPECT_EQ(driver->Acquire_MeasuredRecordIndexes_Get(x), no_errors);
    // The list is the total's index followed by the watching run: 0, then three entries from 5,
    // giving 5, 6, 7.
    EXPECT_EQ(x, (Acquire_MeasuredRecordIndexes{{0, 5, 6, 7}, 0, 5, 3}));

    // The status is returned, the indexes taken all the same; the watching
    // run may pass 255.
    port.expect(0xB6, {}).reply({0xFB, 0x01, 0xFE, 0x03});
    EXPECT_EQ(driver->Acquire_MeasuredRecordIndexes_Get(x), incorrect_operation);
    // The run counts on in 32 bits: three entries from 254 are 254, 255, 256, and the last does
    // not fold back to 0.
    EXPECT_EQ(x, (Acquire_MeasuredRecordIndexes{{1, 254, 255, 256}, 1, 254, 3}));

    port.expect(0xB6, {}).reply({0x00, 0x09, 0x00, 0x00});
    EXPECT_EQ(driver->Acquire_MeasuredRecordIndexes_Get(x), no_errors);
    // With a count of 0 the watching index adds nothing, and only the total's index 9 is left.
    EXPECT_EQ(x.Indexes, (std::vector<std::int32_t>{9}));

    const auto before = x;
    port.expect(0xB6).noReply();
    EXPECT_EQ(driver->Acquire_MeasuredRecordIndexes_Get(x), read_data_fail);
    EXPECT_EQ(x, before);
}

TEST(P9GKAcquisitionRecords, IndexesCreatedAtTheirBounds) {
    constexpr auto Max = std::numeric_limits<std::int32_t>::max();
    constexpr auto Min = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::int32_t total, watching, count;
        std::vector<std::int32_t> indexes;
    } cases[] = {
        {0, 5, 3, {0, 5, 6, 7}},
        {4, 9, 0, {4}},
        {4, 9, -1, {4}}, // a negative count counts as none
        {4, 9, Min, {4}},
        {0, Max - 1, 3, {0, Max - 1, Max, Min}}, // wraps, never overflows
        {0, 255, 2, {0, 255, 256}},
    };
    for (const auto& k : cases) {
        // The 42 must be gone afterwards: Indexes_Create replaces the list and does not append to
        // it.
        Acquire_MeasuredRecordIndexes x{{42}, k.total, k.watching, k.count};
        x.Indexes_Create();
        EXPECT_EQ(x.Indexes, k.indexes) << k.watching << " " << k.count;
    }
}

TEST(P9GKAcquisitionRecords, ConversionsExactAndWithoutAZeroDivisor) {
    const Acquire_Settings_Unit minutes{1000, 60, "min"};
    // 90 / 60 = 1.5. Time is divided by the time factor alone, quantity by the product of both
    // factors: 6000 / (1000 * 60) = 0.1.
    EXPECT_EQ(minutes.TimeToUnits(90).ToString(), "1.5");
    EXPECT_EQ(minutes.TimeToUnits(0).ToString(), "0");
    EXPECT_EQ(minutes.TimeToUnits(0xFFFFFFFF).ToString(), "71582788.25");
    EXPECT_EQ(minutes.QuantityToUnits(6000).ToString(), "0.1");
    EXPECT_EQ((Acquire_Settings_Unit{10, 1, ""}.QuantityToUnits(1).ToString()), "0.1");

    // The largest quantity over the largest factors.
    const Acquire_Settings_Unit big{0xFFFFFFFF, 0xFFFF, ""};
    EXPECT_EQ(big.QuantityUnits(), 0xFFFFull * 0xFFFFFFFFull);
    EXPECT_EQ(big.QuantityToUnits(0xFFFFull * 0xFFFFFFFFull).ToString(), "1");
    // The divisor is (2^16 - 1) * (2^32 - 1), so 2^64 - 1 over it equals (2^32 + 1) / (2^16 - 1),
    // which is 65537 and a small fraction.
    EXPECT_EQ(big.QuantityToUnits(std::numeric_limits<std::uint64_t>::max()).IntegerPart(), 65537u);

    // A zero factor gives no value, never a division.
    for (const Acquire_Settings_Unit& none :
         {Acquire_Settings_Unit{1000, 0, ""}, Acquire_Settings_Unit{0, 60, ""}}) {
        EXPECT_FALSE(none.QuantityToUnits(5).HasValue());
        EXPECT_EQ(none.QuantityToUnits(5).ToString(), "");
    }
    EXPECT_FALSE((Acquire_Settings_Unit{1000, 0, ""}.TimeToUnits(5).HasValue()));
    // A quantity factor of 0 does not stop the time conversion, which needs only the time factor.
    EXPECT_TRUE((Acquire_Settings_Unit{0, 60, ""}.TimeToUnits(5).HasValue()));
}

TEST(P9GKAcquisitionRecords, MeasuredValuesAddFieldByField) {
    const Acquire_MeasuredValue a{0xFFFFFFF0, 0xFFFFFFFFull}, b{0x20, 1};
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which the 32-bit time keeps 0x10; the 64-bit quantity
    // holds 0x100000000 in full.
    EXPECT_EQ(a + b, (Acquire_MeasuredValue{0x10, 0x100000000ull})); // the time wraps, the quantity does not
    const Acquire_MeasuredValue top{0, std::numeric_limits<std::uint64_t>::max()};
    // At the top of 64 bits the quantity wraps as well: the maximum plus 2 is 1.
    EXPECT_EQ((top + Acquire_MeasuredValue{1, 2}), (Acquire_MeasuredValue{1, 1}));
}

} // namespace
