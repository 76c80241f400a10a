// The equithermal operations against a scripted line: the heating curve with
// its four-point bound, the day programs (the chain reads with their bounds,
// the walk over shared days) and the clock. None of these fields follows the
// channel's byte order, so both orders must send and decode the same bytes.

#include <gtest/gtest.h>

#include "P9Fixture.h"

#include <cstdint>
#include <vector>

#include "driverp9/DeviceDriverP9.h"
#include "testsupport/Bytes.h"

namespace P9EquitermTesting {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::P9::equiterm;
using P9Test::ByteVector;
using TestSupport::Order;

// Each test scripts the requests it expects and their replies on the port, calls one driver
// operation, then checks the result code, the decoded record and often the number of exchanges.
// That number counts from the start of the test or the last port.reset(), so a read followed by a
// write adds up. The helpers below build chain replies and record requests least significant byte
// first whatever order the test runs with, in the byte layout of the wire records. Fields are
// often preset to odd values before a failing read, to show which ones a failure leaves alone.
class EquitermTest : public P9Test::P9jDriver {
protected:
    // The device's answer to 0xA8 for one record of a chain.
    static ByteVector Record(std::uint8_t index, std::uint16_t temperature, std::uint16_t time,
                             std::uint8_t prev, std::uint8_t next, std::uint8_t regulation = 0) {
        // The eight bytes follow the layout of SRecord. For example Record(3, 1, 2, 0xFF, 0xFF)
        // gives 03 01 00 02 00 FF FF 00.
        return LE().u8(index).u16(temperature).u16(time).u8(prev).u8(next).u8(regulation);
    }
    // Scripts a chain of n records from pool index first (first, first+1, ...).
    void ExpectChain(std::uint8_t first, std::size_t n) {
        // Each record's values derive from its index, so a record stored in the wrong slot shows.
        // A chain of 3 from 10 has temperatures 210, 211, 212 and times 600, 660, 720.
        for (std::size_t i = 0; i < n; ++i) {
            const auto index = static_cast<std::uint8_t>(first + i);
            // The last record ends the chain with 0xFF, and the first has 0xFF as its previous
            // one. For 3 records from 10 the next links are 11, 12, 0xFF and the previous ones
            // 0xFF, 10, 11.
            const std::uint8_t next = i + 1 == n ? 0xFF : static_cast<std::uint8_t>(index + 1);
            const std::uint8_t prev = i == 0 ? 0xFF : static_cast<std::uint8_t>(index - 1);
            port.expectP9(0xA8, {index})
                .reply(Record(index, static_cast<std::uint16_t>(200 + index),
                              static_cast<std::uint16_t>(60 * index), prev, next, 1));
        }
    }
    // Temperature and time both need two bytes, so swapped bytes would show: index 10 gives 310
    // (0x0136) and 0x010A. Both links are 0xFF in each record, yet the write tests expect a day's
    // second record too: the write goes by bRecordCount, not by the links.
    static SVRecord MakeRecord(std::uint8_t index) {
        SVRecord r;
        r.bIndex = index;
        r.wTemperature = static_cast<std::uint16_t>(300 + index);
        r.wTime = static_cast<std::uint16_t>(0x0100 + index);
        r.bPrevIndex = 0xFF;
        r.bNextIndex = 0xFF;
        r.bRegulation = 0;
        return r;
    }
    // The last byte is a fixed 1, not r.bRegulation, because a request carries that constant
    // whatever the record holds.
    static ByteVector RecordRequest(const SVRecord& r) {
        return LE().u8(r.bIndex).u16(r.wTemperature).u16(r.wTime).u8(r.bPrevIndex).u8(r.bNextIndex).u8(1);
    }
};
INSTANTIATE_TEST_SUITE_P(BothOrders, EquitermTest, ::testing::Values(Order::Little, Order::Big),
                         P9Test::OrderName);

// ---- heating curve ----

TEST_P(EquitermTest, CurveIsReadPointByPointThenTheOutsideTemperature) {
    // The count in this reply decides how many 0x74 requests follow: 2 here, so points 0 and 1 are
    // asked for, then 0x78.
    port.expectP9(0x70, {}).reply(LE().u8(2).u8(1).i16(-150).i16(850));
    port.expectP9(0x74, {0}).reply(LE().u8(0).i16(-200).i16(700));
    port.expectP9(0x74, {1}).reply(LE().u8(1).i16(150).i16(350));
    port.expectP9(0x78, {}).reply(LE().i16(-35));
    Equiterm_Settings s;
    EXPECT_EQ(driver->Equiterm_Settings_Get(s), Base::no_errors);
    EXPECT_EQ(s.bTempCount, 2);
    EXPECT_EQ(s.bSeason, 1);
    EXPECT_EQ(s.sMinTemp, -150);
    EXPECT_EQ(s.sMaxTemp, 850);
    EXPECT_EQ(s.sOutsideTemp, -35);
    EXPECT_EQ(s.stTemps[0], (SVEquitermTemp{0, -200, 700}));
    EXPECT_EQ(s.stTemps[1], (SVEquitermTemp{1, 150, 350}));

    // Written back: each point with its own number, the outside temperature never.
    port.expectP9(0x72, LE().u8(2).u8(1).i16(-150).i16(850)).reply({0xFE});
    port.expectP9(0x76, LE().u8(0).i16(-200).i16(700)).reply({0xFE});
    // The result of the write comes from the last status. The two 0xFE before it do not stop the
    // sequence or show in the result.
    port.expectP9(0x76, LE().u8(1).i16(150).i16(350)).reply({0x00});
    EXPECT_EQ(driver->Equiterm_Settings_Set(s), Base::no_errors);
}

// With a count of 0 the read goes straight from 0x70 to 0x78, and the write consists of the 0x72
// record alone.
TEST_P(EquitermTest, CurveWithoutPoints) {
    port.expectP9(0x70, {}).reply(LE().u8(0).u8(0).i16(0).i16(0));
    port.expectP9(0x78, {}).reply(LE().i16(12));
    Equiterm_Settings s;
    EXPECT_EQ(driver->Equiterm_Settings_Get(s), Base::no_errors);
    EXPECT_EQ(s.sOutsideTemp, 12);

    // Without a payload argument the request's bytes are not checked, while {} expects an empty
    // request. As no point follows, this status is the last one and becomes the result.
    port.expectP9(0x72).reply({0xFB});
    EXPECT_EQ(driver->Equiterm_Settings_Set(s), Base::KaErrors_Decoder::ByteToErrorsIterop(0xFB));
    EXPECT_EQ(port.exchanges().size(), 3u);
}

TEST_P(EquitermTest, CurveOfMoreThanFourPointsIsBounded) {
    // The device claims six points, but only numbers 0 to 3 are asked for. The read then fails,
    // and the count is cut to 4 so that it never points past the stored entries.
    port.expectP9(0x70, {}).reply(LE().u8(6).u8(0).i16(0).i16(0));
    for (std::uint8_t i = 0; i < 4; ++i)
        port.expectP9(0x74, {i}).reply(LE().u8(i).i16(i).i16(i));
    Equiterm_Settings s;
    EXPECT_EQ(driver->Equiterm_Settings_Get(s), Base::operation_fail);
    EXPECT_EQ(s.bTempCount, 4); // consistent with what was stored; no 0x78
    EXPECT_EQ(s.stTemps[3].bIndex, 3);

    // One more than the bound: the write is refused before its first record, so the five exchanges
    // counted below are the read's 0x70 and four 0x74.
    s.bTempCount = 5;
    EXPECT_EQ(driver->Equiterm_Settings_Set(s), Base::operation_fail);
    EXPECT_EQ(port.exchanges().size(), 5u); // nothing sent for the write
}

// The curve is stored as it arrives. When point 1 stays silent, the season from 0x70 and point 0
// are already in the caller's record, although the call fails.
TEST_P(EquitermTest, CurveFailuresKeepWhatWasStored) {
    port.expectP9(0x70, {}).reply(LE().u8(2).u8(3).i16(1).i16(2));
    port.expectP9(0x74, {0}).reply(LE().u8(0).i16(10).i16(20));
    port.expectP9(0x74, {1}).noReply();
    Equiterm_Settings s;
    EXPECT_EQ(driver->Equiterm_Settings_Get(s), Base::operation_fail);
    EXPECT_EQ(s.bSeason, 3);
    EXPECT_EQ(s.stTemps[0].sWaterTemp, 20);

    // The header is answered and the first point is not, so the write ends with operation_fail
    // after the device has already taken the 0x72 record.
    port.expectP9(0x72).reply({0});
    port.expectP9(0x76).noReply();
    EXPECT_EQ(driver->Equiterm_Settings_Set(s), Base::operation_fail);
    EXPECT_EQ(port.last().command, 0x76);
}

// ---- day programs: reading ----

TEST_P(EquitermTest, WeekIsReadDayByDayEachWithItsOwnCopyOfASharedChain) {
    // Days 0-4 share the chain at 10 (3 records), days 5-6 the one at 20 (1 record).
    for (std::uint8_t d = 0; d < 7; ++d) {
        const bool workday = d <= 4;
        // The three bytes are the first day of the run, its last day and the pool index where its
        // chain starts.
        port.expectP9(0xA4, {d}).reply({static_cast<std::uint8_t>(workday ? 0 : 5),
                                        static_cast<std::uint8_t>(workday ? 4 : 6),
                                        static_cast<std::uint8_t>(workday ? 10 : 20)});
        // The reader does not reuse a chain it has already read: the one at 10 is fetched five
        // times, once for each of days 0 to 4.
        ExpectChain(workday ? 10 : 20, workday ? 3 : 1);
    }
    Equiterm_TempCorrection week;
    EXPECT_EQ(driver->Equiterm_TempCorrection_Get(week), Base::no_errors);
    for (std::size_t d = 0; d < 7; ++d) {
        const auto& day = week.Day[d];
        EXPECT_EQ(day.bRecordCount, d <= 4 ? 3 : 1) << d;
        EXPECT_EQ(day.bFirstDay, d <= 4 ? 0 : 5);
        EXPECT_EQ(day.bLastDay, d <= 4 ? 4 : 6);
    }
    // The third record of the chain at 10 has index 12, so its temperature is 200 + 12 = 212 and
    // its time 60 * 12 = 720. It links back to 11 and ends the chain.
    EXPECT_EQ(week.Day[3].sRecord[2], (SVRecord{12, 212, 720, 11, 0xFF, 1}));
    EXPECT_EQ(week.Day[6].sRecord[0], (SVRecord{20, 220, 1200, 0xFF, 0xFF, 1}));
}

TEST_P(EquitermTest, ChainEndsAtOnceOnNextNone) {
    port.expectP9(0xA4, {0}).reply({0, 6, 3});
    port.expectP9(0xA8, {3}).reply(Record(3, 1, 2, 0xFF, 0xFF));
    for (std::uint8_t d = 1; d < 7; ++d) {
        port.expectP9(0xA4, {d}).reply({0, 6, 0xFF});
        // A record is fetched before any link is tested, so a start index of 0xFF is requested
        // like any other number. Only the next link of the reply ends the chain.
        port.expectP9(0xA8, {0xFF}).reply(Record(0xFF, 0, 0, 0xFF, 0xFF)); // asked for even at 0xFF
    }
    Equiterm_TempCorrection week;
    EXPECT_EQ(driver->Equiterm_TempCorrection_Get(week), Base::no_errors);
    EXPECT_EQ(week.Day[0].bRecordCount, 1);
}

TEST_P(EquitermTest, ChainReadIsBoundedTo24Records) {
    port.expectP9(0xA4, {0}).reply({0, 6, 0});
    // Each record links to the one after it, and the last points on to 24, so only the bound can
    // stop this chain.
    for (std::uint8_t i = 0; i < 24; ++i)
        port.expectP9(0xA8, {i}).reply(Record(i, 0, 0, 0xFF, static_cast<std::uint8_t>(i + 1)));
    Equiterm_TempCorrection week;
    // A preset value shows that the count is written only once a chain is complete. The records
    // themselves are stored on the way, up to slot 23.
    week.Day[0].bRecordCount = 9;
    EXPECT_EQ(driver->Equiterm_TempCorrection_Get(week), Base::operation_fail);
    EXPECT_EQ(week.Day[0].bRecordCount, 9); // as on a failed exchange
    EXPECT_EQ(week.Day[0].sRecord[23].bIndex, 23);
    EXPECT_EQ(port.exchanges().size(), 25u); // no 25th record read
}

// Record 4 leads to 7 and 7 back to 4. The read must notice this before asking for 4 again, which
// leaves one 0xA4 and two 0xA8, and it fails without setting a count.
TEST_P(EquitermTest, ChainReadEndsOnACycle) {
    port.expectP9(0xA4, {0}).reply({0, 6, 4});
    port.expectP9(0xA8, {4}).reply(Record(4, 0, 0, 0xFF, 7));
    port.expectP9(0xA8, {7}).reply(Record(7, 0, 0, 4, 4)); // back to the first
    Equiterm_TempCorrection week;
    EXPECT_EQ(driver->Equiterm_TempCorrection_Get(week), Base::operation_fail);
    EXPECT_EQ(week.Day[0].bRecordCount, 0);
    EXPECT_EQ(port.exchanges().size(), 3u);
}

TEST_P(EquitermTest, AnAnswerForAnotherRecordOrPointIsAFailedExchange) {
    // An earlier request's late answer: record 2 where 1 was asked (its next
    // would send the walk back), point 0 where 1 was asked.
    port.expectP9(0xA4, {0}).reply({0, 6, 0});
    port.expectP9(0xA8, {0}).reply(Record(0, 5, 6, 0xFF, 1));
    // The first byte of a numbered reply must equal the number asked for. Here 2 answers a request
    // for 1, so the reply is dropped although the exchange itself worked.
    port.expectP9(0xA8, {1}).reply(Record(2, 7, 8, 1, 0xFF));
    Equiterm_TempCorrection week;
    week.Day[0].bRecordCount = 5;
    // The counter may already hold failures from other exchanges, so only its growth by one is
    // checked.
    const auto failures = Telvik::IO::CommunicationInterfaces::FailedExchangeCount();
    EXPECT_EQ(driver->Equiterm_TempCorrection_Get(week), Base::operation_fail);
    EXPECT_EQ(week.Day[0].bRecordCount, 5);
    EXPECT_EQ(Telvik::IO::CommunicationInterfaces::FailedExchangeCount(), failures + 1);
    EXPECT_EQ(line.channel()->LastExchange().failure, Telvik::IO::CommunicationInterfaces::EExchangeFailure::OtherItem);

    port.expectP9(0x70, {}).reply(LE().u8(2).u8(0).i16(0).i16(0));
    port.expectP9(0x74, {0}).reply(LE().u8(0).i16(1).i16(2));
    // The same check guards the curve: the reply names point 0 where 1 was asked for, and 0x78 is
    // no longer sent. With the three exchanges of the week read, that makes six.
    port.expectP9(0x74, {1}).reply(LE().u8(0).i16(1).i16(2));
    Equiterm_Settings s;
    EXPECT_EQ(driver->Equiterm_Settings_Get(s), Base::operation_fail);
    EXPECT_EQ(Telvik::IO::CommunicationInterfaces::LastFailedExchangeReport().failure,
              Telvik::IO::CommunicationInterfaces::EExchangeFailure::OtherItem);
    EXPECT_EQ(port.exchanges().size(), 6u) << "nothing read after the wrong answer";
}

TEST_P(EquitermTest, FailureInTheMiddleOfDayTwoKeepsWhatCameBefore) {
    for (std::uint8_t d = 0; d < 2; ++d) {
        // Days 0 and 1 are runs of their own with two-record chains at 0 and at 10, and both are
        // complete before day 2 fails.
        port.expectP9(0xA4, {d}).reply({d, d, static_cast<std::uint8_t>(10 * d)});
        ExpectChain(static_cast<std::uint8_t>(10 * d), 2);
    }
    port.expectP9(0xA4, {2}).reply({2, 3, 40});
    // Records 40 to 43 arrive, each linking to the next, so 44 is the fifth request of this chain
    // and the one that gets no answer.
    for (std::uint8_t i = 0; i < 4; ++i)
        port.expectP9(0xA8, {static_cast<std::uint8_t>(40 + i)})
            .reply(Record(static_cast<std::uint8_t>(40 + i), 0, 0, 0xFF, static_cast<std::uint8_t>(41 + i)));
    port.expectP9(0xA8, {44}).noReply();

    Equiterm_TempCorrection week;
    week.Day[2].bRecordCount = 17;
    EXPECT_EQ(driver->Equiterm_TempCorrection_Get(week), Base::operation_fail);
    EXPECT_EQ(week.Day[0].bRecordCount, 2);
    EXPECT_EQ(week.Day[1].bRecordCount, 2);
    // The run's bounds are stored as soon as 0xA4 is answered, and each record as it comes. The
    // count would be set last, so it keeps the preset 17.
    EXPECT_EQ(week.Day[2].bFirstDay, 2);
    EXPECT_EQ(week.Day[2].bLastDay, 3);
    EXPECT_EQ(week.Day[2].sRecord[3].bIndex, 43);
    EXPECT_EQ(week.Day[2].bRecordCount, 17);
}

// ---- day programs: writing ----

struct Runs {
    const char* name;
    // Indexed by day: the bounds that each day's record carries, which need not agree within a
    // run.
    std::array<std::uint8_t, 7> firstDay, lastDay;
    std::vector<std::size_t> written; // days whose records are sent, in order
};

class WeekWriteTest : public EquitermTest {};
// Instantiating the parent suite does not cover a derived one, so this suite needs its own
// parameters for its tests to run.
INSTANTIATE_TEST_SUITE_P(BothOrders, WeekWriteTest, ::testing::Values(Order::Little, Order::Big),
                         P9Test::OrderName);

TEST_P(WeekWriteTest, DaysThenEachRunsRecordsOnce) {
    // After sending day d's records the walk goes on behind d's last day, but at least to d + 1. A
    // last day of 4 on day 0 leads to day 5, a last day of 0 on day 3 leads to day 4, and a last
    // day of 0xFF must end the walk instead of wrapping round to day 0.
    const Runs cases[] = {
        {"one run", {0, 0, 0, 0, 0, 0, 0}, {6, 6, 6, 6, 6, 6, 6}, {0}},
        {"workdays and weekend", {0, 0, 0, 0, 0, 5, 5}, {4, 4, 4, 4, 4, 6, 6}, {0, 5}},
        {"every day its own", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
        // Inconsistent runs: the walk still moves on by at least a day and ends.
        {"a run ending before it starts",
         {0, 1, 2, 3, 4, 5, 6},
         {0, 0, 0, 0, 0, 0, 0},
         {0, 1, 2, 3, 4, 5, 6}},
        {"a last day of 0xFF", {0, 0, 0, 0, 0, 0, 0}, {0xFF, 0, 0, 0, 0, 0, 0}, {0}},
        {"a last day beyond the week", {0, 1, 1, 1, 1, 1, 1}, {0, 9, 9, 9, 9, 9, 9}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty script and log, so nothing left from the previous one can
        // satisfy or disturb it.
        port.reset();
        Equiterm_TempCorrection week;
        for (std::uint8_t d = 0; d < 7; ++d) {
            auto& day = week.Day[d];
            day.bFirstDay = c.firstDay[d];
            day.bLastDay = c.lastDay[d];
            day.bIndex = static_cast<std::uint8_t>(10 * d);
            day.bRecordCount = 2;
            day.sRecord[0] = MakeRecord(static_cast<std::uint8_t>(10 * d));
            day.sRecord[1] = MakeRecord(static_cast<std::uint8_t>(10 * d + 1));
            // The seven day records go out before the first chain record, and in day order, since
            // the request holds no day number.
            port.expectP9(0xA6, {day.bFirstDay, day.bLastDay, day.bIndex}).reply({0xFE}); // statuses ignored
        }
        for (const std::size_t d : c.written)
            for (std::size_t i = 0; i < 2; ++i)
                port.expectP9(0xAA, RecordRequest(week.Day[d].sRecord[i])).reply({0xFE});
        EXPECT_EQ(driver->Equiterm_TempCorrection_Set(week), Base::no_errors);
        EXPECT_EQ(port.problems(), "");
    }
}

TEST_P(WeekWriteTest, RecordsGoOutWithRegulationOne) {
    Equiterm_TempCorrection week;
    // With a last day of 6 on day 0 the whole week is one run, so day 0's single record is the
    // only one sent.
    for (auto& day : week.Day)
        day.bLastDay = 6;
    week.Day[0].bRecordCount = 1;
    week.Day[0].sRecord[0] = SVRecord{3, 0x1234, 0x0506, 2, 0xFF, 0};
    port.expectP9(0xA6).reply({0}).times(7);
    // 0x1234 travels as 34 12 and 0x0506 as 06 05. The final 1 replaces the record's own
    // regulation value of 0.
    port.expectP9(0xAA, {3, 0x34, 0x12, 0x06, 0x05, 2, 0xFF, 1}).reply({0});
    EXPECT_EQ(driver->Equiterm_TempCorrection_Set(week), Base::no_errors);
}

TEST_P(WeekWriteTest, TooManyRecordsSendNothingAndSilenceStops) {
    Equiterm_TempCorrection week;
    for (auto& day : week.Day) {
        day.bFirstDay = 0;
        day.bLastDay = 4;
    }
    week.Day[5].bFirstDay = 5;
    week.Day[5].bLastDay = 6;
    // 25 is one above the limit of 24. The walk reaches day 5 from day 0's last day of 4, and its
    // count is checked before the first 0xA6 goes out.
    week.Day[5].bRecordCount = 25;
    EXPECT_EQ(driver->Equiterm_TempCorrection_Set(week), Base::operation_fail);
    EXPECT_TRUE(port.exchanges().empty());

    // A day the walk skips is not looked at.
    week.Day[5].bRecordCount = 0;
    // Day 5's run lasts until day 6, so the walk never visits day 6 and its count of 200 does not
    // matter.
    week.Day[6].bRecordCount = 200;
    port.expectP9(0xA6).reply({0}).times(3);
    // The fourth day record gets no answer, so the remaining three days are not sent.
    port.expectP9(0xA6).noReply();
    EXPECT_EQ(driver->Equiterm_TempCorrection_Set(week), Base::operation_fail);
    EXPECT_EQ(port.exchanges().size(), 4u);
}

// ---- clock ----

TEST_P(EquitermTest, ClockBytesPassThroughUnchanged) {
    // The order is minute, hour, day, date, month, year. No number conversion takes place: 0x30 is
    // stored as 0x30 and written back the same.
    port.expectP9(0xB0, {}).reply({0x30, 0x12, 0x03, 0x24, 0x12, 0x26});
    Equiterm_DateTime t;
    EXPECT_EQ(driver->Equiterm_DateTime_Get(t), Base::no_errors);
    EXPECT_EQ(t, (Equiterm_DateTime{0x30, 0x12, 0x03, 0x24, 0x12, 0x26}));

    port.expectP9(0xB2, {0x30, 0x12, 0x03, 0x24, 0x12, 0x26}).reply({0xFE});
    EXPECT_EQ(driver->Equiterm_DateTime_Set(t), Base::KaErrors_Decoder::ByteToErrorsIterop(0xFE));
    port.expectP9(0xB2).noReply();
    EXPECT_EQ(driver->Equiterm_DateTime_Set(t), Base::operation_fail);
    // A failed equithermal read gives operation_fail, not the read_data_fail of the plain P9
    // reads.
    port.expectP9(0xB0).noReply();
    EXPECT_EQ(driver->Equiterm_DateTime_Get(t), Base::operation_fail);
}

} // namespace P9EquitermTesting
