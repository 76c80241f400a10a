// The K12's whole-program record in both byte orders: the header with its
// status byte at offset 5, the four segments, and the ending step in the view
// the program type names, with the overlay of its views.

#include <gtest/gtest.h>

#include "K12Fixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12;
using namespace TestSupport;
using K12Test::ByteVector;

namespace {

class K12Program : public K12Test::K12Driver {
protected:
    // Header bytes 0..5 and the four segments as the device lays them out.
    Bytes Front(std::uint8_t type, std::uint8_t number, std::uint8_t status) const {
        Bytes b = bytes();
        b.u8(programValid).u8(2).u8(type).u8(4).u8(number).u8(status);
        for (int i = 0; i < 4; ++i)
            b.u16(static_cast<std::uint16_t>(100 + i))
                .u16(static_cast<std::uint16_t>(200 + i))
                .i16(static_cast<std::int16_t>(-300 - i))
                .u8(0);
        return b;
    }
    static void ExpectSegments(const ProgramOne& p) {
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(p.segments[i].wRiseTime, 100 + int(i));
            EXPECT_EQ(p.segments[i].wHoldTime, 200 + int(i));
            EXPECT_EQ(p.segments[i].sValue, -300 - int(i));
        }
    }
    static ProgramOne Stale() {
        ProgramOne p;
        p.ending.opt1 = {0x1111, 0x2222, 0x3333, 0x4444};
        return p;
    }
};
INSTANTIATE_TEST_SUITE_P(ByteOrders, K12Program, ::testing::Values(Order::Little, Order::Big),
                         K12Test::OrderName);

TEST_P(K12Program, ReadFillsTheHeaderTheSegmentsAndTheStatus) {
    port.expect(0x88, {7}).reply(Front(opt1, 7, 0xFF).u16(600).i16(-5).i16(30).i16(-40));
    ProgramOne p;
    EXPECT_EQ(driver->ProgramOne_Get(7, p), no_errors); // the program's status is not the result
    EXPECT_EQ(port.last().capacity, 42u);
    EXPECT_EQ(p.header, (ProgramOne_Header{programValid, 2, opt1, 4, 7, data_record_corrupted}));
    ExpectSegments(p);
    EXPECT_EQ(p.ending.opt1.wMaxProgramTime, 600);
    EXPECT_EQ(p.ending.opt1.sEndValue, -5);
    EXPECT_EQ(p.ending.opt1.sValue_FlapSwitchOn, 30);
    EXPECT_EQ(p.ending.opt1.sValue_FlapSwitchOff, -40);
    // opt2 shares the first two values.
    EXPECT_EQ(p.ending.opt2.wMaxProgramTime, 600);
    EXPECT_EQ(p.ending.opt2.sEndValue, -5);
}

TEST_P(K12Program, AnotherProgramsAnswerIsTakenForNothing) {
    port.expect(0x88, {7}).reply(Front(opt1, 6, 0).u16(600).i16(-5).i16(30).i16(-40));
    ProgramOne p;
    const ProgramOne before = p;
    EXPECT_EQ(driver->ProgramOne_Get(7, p), index_read_invalid);
    EXPECT_EQ(p.header, before.header);
    EXPECT_EQ(line.channel()->LastExchange().failure,
              Telvik::IO::CommunicationInterfaces::EExchangeFailure::OtherItem);
}

TEST_P(K12Program, ReadFillsOnlyTheViewOfTheTypeRead) {
    // opt2: two values; the flap values of opt1 keep what they were.
    port.expect(0x88, {1}).reply(Front(opt2, 1, 0).u16(900).i16(-7).i16(1).i16(2));
    ProgramOne p = Stale();
    EXPECT_EQ(driver->ProgramOne_Get(1, p), no_errors);
    EXPECT_EQ(p.header.errors, no_errors);
    EXPECT_EQ(p.ending.opt2.wMaxProgramTime, 900);
    EXPECT_EQ(p.ending.opt2.sEndValue, -7);
    EXPECT_EQ(p.ending.opt1.sValue_FlapSwitchOn, 0x3333);
    EXPECT_EQ(p.ending.opt1.sValue_FlapSwitchOff, 0x4444);

    // opt3: plus at 34, minus at 36, seen through opt1 as the same bits.
    port.expect(0x88, {2}).reply(Front(opt3, 2, 0).i16(-2).i16(3).i16(1).i16(2));
    p = Stale();
    EXPECT_EQ(driver->ProgramOne_Get(2, p), no_errors);
    EXPECT_EQ(p.ending.opt3.sValueOtep_Plus, -2);
    EXPECT_EQ(p.ending.opt3.sValueOtep_Minus, 3);
    EXPECT_EQ(p.ending.opt1.wMaxProgramTime, 0xFFFE);
    EXPECT_EQ(p.ending.opt1.sEndValue, 3);
    EXPECT_EQ(p.ending.opt1.sValue_FlapSwitchOn, 0x3333);

    // opt4 and types that are not members: the ending stays as it was.
    for (std::uint8_t type : {std::uint8_t(opt4), std::uint8_t(9)}) {
        port.expect(0x88, {3}).reply(Front(type, 3, 0).i16(5).i16(6).i16(7).i16(8));
        p = Stale();
        EXPECT_EQ(driver->ProgramOne_Get(3, p), no_errors);
        EXPECT_EQ(p.header.programType, type);
        ExpectSegments(p);
        EXPECT_EQ(p.ending, Stale().ending);
    }
}

TEST_P(K12Program, WriteTakesTheNumberAndSendsTheViewOfItsType) {
    ProgramOne p;
    p.header = {programValid, 2, opt1, 4, 33, index_out_of_range};
    for (std::size_t i = 0; i < 4; ++i)
        p.segments[i] = {static_cast<std::uint16_t>(100 + i), static_cast<std::uint16_t>(200 + i),
                         static_cast<std::int16_t>(-300 - int(i))};
    p.ending.opt1 = {600, -5, 30, -40};

    struct Case {
        EProgramTypes type;
        ByteVector ending;
    };
    const Case cases[] = {
        {opt1, bytes().u16(600).i16(-5).i16(30).i16(-40)},
        {opt2, bytes().u16(600).i16(-5).zeros(4)},
        {opt3, bytes().u16(600).i16(-5).zeros(4)}, // opt3's values are opt1's first two places
        {opt4, bytes().zeros(8)},
        {static_cast<EProgramTypes>(7), bytes().zeros(8)},
    };
    for (const auto& c : cases) {
        p.header.programType = c.type;
        p.header.bProgramNumber = 33;
        // The status position carries the low byte of header.errors: -15 is 0xF1.
        ByteVector wire = Front(static_cast<std::uint8_t>(c.type), 5, 0xF1);
        wire.insert(wire.end(), c.ending.begin(), c.ending.end());
        port.expect(0x89, wire).reply({0x00});
        EXPECT_EQ(driver->ProgramOne_Set(5, p), no_errors);
        EXPECT_EQ(p.header.bProgramNumber, 5); // the caller's program changed
    }
    EXPECT_EQ(p.ending.opt3.sValueOtep_Plus, 600);

    // The number is its low byte, taken even when the write is refused.
    port.expect(0x89).reply({0xFE});
    EXPECT_EQ(driver->ProgramOne_Set(0x127, p), write_access_denied);
    EXPECT_EQ(p.header.bProgramNumber, 0x27);
    EXPECT_EQ(sent()[4], 0x27);
}

TEST_P(K12Program, AProgramReadIsWrittenBackByteForByte) {
    const ByteVector wire = Front(opt2, 11, 0).u16(1234).i16(-321).zeros(4);
    port.expect(0x88, {11}).reply(wire);
    ProgramOne p;
    ASSERT_EQ(driver->ProgramOne_Get(11, p), no_errors);
    port.expect(0x89, wire).reply({0x00});
    EXPECT_EQ(driver->ProgramOne_Set(11, p), no_errors);
}

} // namespace

TEST(K12ProgramObject, ClearCopyAndCompare) {
    ProgramOne a;
    a.header.bStepsCount = 3;
    a.ending.opt3.sValueOtep_Minus = 8;
    ProgramOne b;
    EXPECT_NE(a, b);
    b.copyFrom(a);
    EXPECT_EQ(a, b);
    b.ending.opt1.sValue_FlapSwitchOff = 1; // a difference in any view counts
    EXPECT_NE(a, b);
    a.clear();
    EXPECT_EQ(a, ProgramOne{});
}
