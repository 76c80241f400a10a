// Programs between the driver and a scripted K40: the single-part exchanges
// byte by byte, and the whole-program transfers with their order of
// commands, progress window, automatic-refresh switch and retries.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ProgramsRecordingsFixture.h"

namespace K40ProgramsTesting {
namespace {

using F = ERelayProgramFunctions;
using TestSupport::Hex;

// ---- device replies, built field by field as the device lays them out ----

std::vector<std::uint8_t> HeaderReply(Order o, std::uint8_t status, std::uint8_t number, std::uint8_t steps = 3,
                                      std::uint8_t type = withTime) {
    // The number sits at offset 5 and the three 32-bit values start at offset 8. With the 12
    // closing zeros that makes 8 + 12 + 12 = 32 bytes, the capacity the header read must offer.
    return Bytes(o).u8(status).u8(programValid).u8(2).u8(type).u8(steps).u8(number).zeros(2)
        .u32(41).u32(0x12345678).u32(0x0A0B0C0D).zeros(12);
}

std::vector<std::uint8_t> StepReply(Order o, std::uint8_t status, std::uint8_t type, std::uint8_t program,
                                    std::uint8_t step, std::int16_t first = 250) {
    // Twenty bytes: status, type, etap and flags, the 16-bit time at offset 4, the program and
    // step echo at 6 and 7, four zeros, then four 16-bit values. 0x0102 and 0x7F01 have unequal
    // bytes, so a decoder using the wrong byte order gets other numbers.
    return Bytes(o).u8(status).u8(type).u8(etap_riseControled).u8(flag_record).u16(0x0102).u8(program).u8(step)
        .zeros(4).i16(first).i16(-2).i16(3).i16(static_cast<std::int16_t>(0x7F01));
}

// Relays 0..7: segments, bands, servo, watching, cooler, programStop, none,
// and function 9 (unknown); the index bytes are deliberately wrong.
std::vector<std::uint8_t> RelaysReply(Order o, std::uint8_t status, std::uint8_t program) {
    // A 16-byte head with the program echo at offset 1, then eight records of 8 bytes: function,
    // index, two zeros and a four-byte parameter area. 16 + 8 * 8 = 80 bytes.
    Bytes b(o);
    b.u8(status).u8(program).zeros(14);
    // 0x8015 has its top bit set, so a decoder that took the segments as a signed 16-bit value
    // would yield a negative number and fail the comparison.
    b.u8(segments).u8(7).zeros(2).u16(0x8015).zeros(2);
    b.u8(bands).u8(7).zeros(2).u16(0x0006).u8(12).u8(34);
    b.u8(servo).u8(7).zeros(2).i16(-100).i16(200);
    // This function uses only the first two bytes of its area. 0xBEEF fills the other two, so that
    // reading the wrong half shows up at once.
    b.u8(watching).u8(7).zeros(2).i16(1300).u16(0xBEEF);
    b.u8(cooler).u8(7).zeros(2).i16(-5).u16(0xBEEF);
    b.u8(programStop).u8(7).zeros(2).u16(0x4001).u16(0xBEEF);
    b.u8(F::none).u8(7).zeros(2).u32(0xCAFEF00D);
    b.u8(9).u8(7).zeros(2).u32(0x01020304);
    return b;
}

using ProgramParts = K40Test;

// ---- header ----

TEST_P(ProgramParts, HeaderReadDecodesEveryFieldEvenWithAnErrorStatus) {
    // The number echoed is the one asked for in each round, so the fields must be decoded whatever
    // the status says. The status only decides the result and the errors field.
    for (const auto& [status, expected] : {std::pair{std::uint8_t{0x00}, Base::no_errors},
                                           std::pair{std::uint8_t{0xFF}, Base::data_record_corrupted},
                                           std::pair{std::uint8_t{0xFD}, Base::index_out_of_range}}) {
        port().reset();
        port().expect(0x80, {5}).reply(HeaderReply(GetParam(), status, 5));
        ProgramOne_Header h;
        EXPECT_EQ(k40->ProgramOne_Header_Get(5, h), expected);
        EXPECT_EQ(port().problems(), "");
        // The driver has to offer room for the whole 32-byte header, including the reserve at its
        // end that it does not decode.
        EXPECT_EQ(port().last().capacity, 32u);
        EXPECT_EQ(h.errors, expected);
        EXPECT_EQ(h.validity, programValid);
        EXPECT_EQ(h.prgLock, Base::level_programs);
        EXPECT_EQ(h.programType, withTime);
        EXPECT_EQ(h.bStepsCount, 3);
        EXPECT_EQ(h.bProgramNumber, 5);
        EXPECT_EQ(h.dwRunCount, 41u);
        EXPECT_EQ(h.dwLastModify, 0x12345678u);
        EXPECT_EQ(h.dwLastRunning, 0x0A0B0C0Du);
    }
}

// A good status is not enough: the reply must also carry the number that was asked for. Here 5 is
// requested and 4 comes back, so the read fails and the caller's header keeps its 9 steps.
TEST_P(ProgramParts, AnotherProgramsHeaderIsTakenForNothing) {
    port().expect(0x80, {5}).reply(HeaderReply(GetParam(), 0x00, 4));
    ProgramOne_Header h;
    h.bStepsCount = 9;
    EXPECT_EQ(k40->ProgramOne_Header_Get(5, h), Base::index_read_invalid);
    EXPECT_EQ(h.bStepsCount, 9);
    // The failure report must tell a reply about the wrong item apart from other failed exchanges.
    EXPECT_EQ(Telvik::IO::CommunicationInterfaces::LastFailedExchangeReport().failure,
              Telvik::IO::CommunicationInterfaces::EExchangeFailure::OtherItem);
    // "No such program" may carry anything there.
    port().expect(0x80, {200}).reply(HeaderReply(GetParam(), 0xFD, 0));
    // The device's own error goes before the echo check: number 0 does not match 200, yet the
    // result is index_out_of_range and not index_read_invalid.
    EXPECT_EQ(k40->ProgramOne_Header_Get(200, h), Base::index_out_of_range);
    EXPECT_EQ(port().problems(), "");
}

// With no reply at all even the errors fields stay as they were, and the caller learns of the
// failure from the return value alone. A step reply with the wrong echo differs: there the result
// is also stored in errors.
TEST_P(ProgramParts, FailedReadsLeaveTheRecordsAlone) {
    port().expect(0x80).noReply();
    port().expect(0x84).noReply();
    port().expect(0x86).noReply();
    ProgramOne p;
    p.header.bStepsCount = 9;
    // A value that is neither success nor read_data_fail, so a driver that touched the field in
    // either way would be noticed.
    p.header.errors = Base::operation_fail;
    p.steps[2].bStepIndex = 7;
    p.steps[2].errors = Base::operation_fail;
    p.relays.errors = Base::operation_fail;
    // Taken after the marks are set, so the comparisons below cover them too.
    const ProgramOne before = p;
    EXPECT_EQ(k40->ProgramOne_Header_Get(1, p.header), Base::read_data_fail);
    EXPECT_EQ(k40->ProgramOne_Step_Get(1, 2, p.steps[2]), Base::read_data_fail);
    EXPECT_EQ(k40->ProgramOne_RelaysAll_Get(1, p.relays), Base::read_data_fail);
    EXPECT_EQ(p.header, before.header);
    EXPECT_TRUE(p.steps[2].Equals(before.steps[2]));
    EXPECT_EQ(p.relays.errors, Base::operation_fail);
    EXPECT_EQ(port().problems(), "");
}

TEST_P(ProgramParts, HeaderWriteSendsTheHeaderAloneWithZeroStatusAndReserves) {
    ProgramOne_Header h;
    h.validity = programValid;
    h.prgLock = Base::level_technology;
    h.programType = withSlope;
    h.bStepsCount = 4;
    h.bProgramNumber = 12;
    h.errors = Base::data_record_corrupted; // never sent
    h.dwRunCount = 0x01020304;
    h.dwLastModify = 7;
    h.dwLastRunning = 0xFFFFFFFE;
    // Same layout as the reply. The first byte is the status slot and goes out as 0 although
    // h.errors is set; validity, lock, type, step count and number follow in offsets 1 to 5.
    const std::vector<std::uint8_t> expected =
        bytes().u8(0).u8(0xAE).u8(3).u8(1).u8(4).u8(12).zeros(2).u32(0x01020304).u32(7).u32(0xFFFFFFFE).zeros(12);
    port().expect(0x81, expected).reply({0x00});
    EXPECT_EQ(k40->ProgramOne_Header_Set(h), Base::no_errors);
    // No request bytes are given from here on, since only the mapping of the answer matters: 0xFE
    // becomes write_access_denied, and a missing answer becomes write_data_fail.
    port().expect(0x81).reply({0xFE});
    EXPECT_EQ(k40->ProgramOne_Header_Set(h), Base::write_access_denied);
    port().expect(0x81).noReply();
    EXPECT_EQ(k40->ProgramOne_Header_Set(h), Base::write_data_fail);
    EXPECT_EQ(port().problems(), "");
}

// ---- steps ----

struct StepReadCase {
    const char* name;
    // The last two are the program and step the reply claims to be about; the request is for
    // program 9, step 4 in each case.
    std::uint8_t status, type, echoProgram, echoStep;
    KaErrors result;
    // Whether the reply's fields must reach the record. This follows the echo and not the status:
    // an error status with the right echo is still decoded.
    bool decoded;
};

TEST_P(ProgramParts, StepReadByEchoAndType) {
    // Both echo bytes must match before anything is decoded. On a mismatch a good status turns
    // into index_read_invalid, while an error status is passed on as it is, as in the last case
    // with 0xFD.
    const StepReadCase cases[] = {
        {"withTime", 0x00, withTime, 9, 4, Base::no_errors, true},
        {"withSlope", 0x00, withSlope, 9, 4, Base::no_errors, true},
        {"unknown type: no value part", 0x00, 2, 9, 4, Base::no_errors, true},
        {"error status, right echo", 0xFF, withTime, 9, 4, Base::data_record_corrupted, true},
        {"another program", 0x00, withTime, 8, 4, Base::index_read_invalid, false},
        {"another step", 0x00, withTime, 9, 5, Base::index_read_invalid, false},
        {"another step, error status", 0xFD, withTime, 9, 5, Base::index_out_of_range, false},
    };
    for (const auto& c : cases) {
        port().reset();
        port().expect(0x84, {9, 4}).reply(StepReply(GetParam(), c.status, c.type, c.echoProgram, c.echoStep));
        ProgramOne_Step s;
        s.bStepIndex = 77;
        s.programType = withSlope; // overwritten by a decoded reply
        // Both value parts get marks of their own, because a decoded reply may fill only the part
        // that belongs to its type and must leave the other one alone.
        s.valuesWithTime.aiGoalValues = {11, 12, 13, 14};
        s.valuesWithSlope = {21, 22};
        EXPECT_EQ(k40->ProgramOne_Step_Get(9, 4, s), c.result) << c.name;
        EXPECT_EQ(s.errors, c.result) << c.name;
        EXPECT_EQ(s.bStepIndex, 4) << c.name; // the step asked for, whatever the reply
        // 12 bytes up to the values plus four 16-bit values, which is the same room whatever the
        // type, since the type is known only from the reply.
        EXPECT_EQ(port().last().capacity, 20u);
        if (!c.decoded) {
            // The undecoded replies carry withTime, so finding withSlope here proves that the type
            // was not taken over.
            EXPECT_EQ(s.programType, withSlope) << c.name;
            EXPECT_EQ(s.wStepTime, 0) << c.name;
            continue;
        }
        EXPECT_EQ(s.programType, c.type) << c.name;
        EXPECT_EQ(s.stepEtap, etap_riseControled) << c.name;
        EXPECT_EQ(s.stepFlags, flag_record) << c.name;
        EXPECT_EQ(s.wStepTime, 0x0102) << c.name;
        // The four values of StepReply. A slope step takes only the first two, 250 and -2, and
        // ignores the rest.
        const std::array<std::int16_t, 4> goals{250, -2, 3, 0x7F01};
        if (c.type == withTime) {
            EXPECT_EQ(s.valuesWithTime.aiGoalValues, goals) << c.name;
            EXPECT_EQ(s.valuesWithSlope, (ProgramOne_Step_WithSlope{21, 22})) << c.name;
        } else if (c.type == withSlope) {
            EXPECT_EQ(s.valuesWithSlope, (ProgramOne_Step_WithSlope{250, -2})) << c.name;
            EXPECT_EQ(s.valuesWithTime.aiGoalValues, (std::array<std::int16_t, 4>{11, 12, 13, 14})) << c.name;
        } else {
            // An unknown type is still stored in programType, but neither value part may change,
            // as there is no telling how the bytes are to be read.
            EXPECT_EQ(s.valuesWithSlope, (ProgramOne_Step_WithSlope{21, 22})) << c.name;
            EXPECT_EQ(s.valuesWithTime.aiGoalValues, (std::array<std::int16_t, 4>{11, 12, 13, 14})) << c.name;
        }
    }
    EXPECT_EQ(port().problems(), "");
}

TEST_P(ProgramParts, StepWriteLaysOutTheStepsOwnTypeAndTheArgumentsSlot) {
    ProgramOne_Step s;
    s.stepEtap = etap_holdControled;
    s.stepFlags = static_cast<EProgramStepFlags>(flag_print | flag_record);
    s.wStepTime = 600;
    // The slot comes from the arguments: the calls below send 2, 3 and 15, and 13 must not appear
    // in any request.
    s.bStepIndex = 13; // not what is sent
    s.errors = Base::operation_fail;
    s.valuesWithTime.aiGoalValues = {100, -200, 300, -400};
    s.valuesWithSlope = {55, 66};

    s.programType = withTime;
    // In order: status 0, type 0, etap 3, flags 3 (print and record together), time 600, program
    // 42, step 2, four reserve bytes and the four goal values, 20 bytes in total.
    port().expect(0x85, bytes().u8(0).u8(0).u8(3).u8(3).u16(600).u8(42).u8(2).zeros(4)
                            .i16(100).i16(-200).i16(300).i16(-400)).reply({0x00});
    s.programType = withTime;
    EXPECT_EQ(k40->ProgramOne_Step_Set(42, 2, s), Base::no_errors);

    s.programType = withSlope;
    // A slope step has two values only. Four zero bytes take the place of the other two, so the
    // request keeps its 20 bytes and the goal values held in the same step do not leak into it.
    port().expect(0x85, bytes().u8(0).u8(1).u8(3).u8(3).u16(600).u8(42).u8(3).zeros(4).i16(55).i16(66).zeros(4))
        .reply({0xFA});
    EXPECT_EQ(k40->ProgramOne_Step_Set(42, 3, s), Base::try_change_locked_item);

    s.programType = maxIndex; // no value part travels
    // The 12 zeros are the 4 reserve bytes and the 8 bytes of the value part, which still has its
    // place in the request when the type has no values.
    port().expect(0x85, bytes().u8(0).u8(2).u8(3).u8(3).u16(600).u8(42).u8(15).zeros(12)).reply({0x00});
    EXPECT_EQ(k40->ProgramOne_Step_Set(42, 15, s), Base::no_errors);
    EXPECT_EQ(port().problems(), "");
}

// ---- relays ----

TEST_P(ProgramParts, RelayReadDecodesEachFunctionsParameters) {
    port().expect(0x86, {6}).reply(RelaysReply(GetParam(), 0x00, 6));
    ProgramOne_RelaysAll r;
    // The per-function views and dwFreeThisArea share the same four bytes, so this marks the whole
    // area whichever function the reply then selects.
    for (auto& relay : r.relays) relay.dwFreeThisArea = 0x55555555; // what the reply does not cover stays
    ASSERT_EQ(k40->ProgramOne_RelaysAll_Get(6, r), Base::no_errors);
    EXPECT_EQ(port().last().capacity, 80u);
    // RelaysReply puts 7 in every index byte, so these values can only come from the position of
    // the record in the reply.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(r.relays[i].bRelayIndex, i);
    const auto& x = r.relays;
    EXPECT_EQ(x[0].programFunction, segments);
    // Only the first two bytes of the area are taken for segments. The band view of the same
    // relay, checked next, shows that the other two kept their mark.
    EXPECT_EQ(x[0].segments.wStepSegments, 0x8015);
    EXPECT_EQ(x[0].band.bDeviationPlus, 0x55); // the other two bytes of the area were not in the reply
    EXPECT_EQ(x[1].programFunction, bands);
    EXPECT_EQ(x[1].band.wStepSegments, 0x0006);
    EXPECT_EQ(x[1].band.bDeviationPlus, 12);
    EXPECT_EQ(x[1].band.bDeviationMinus, 34);
    EXPECT_EQ(x[2].servo.sValueOff, -100);
    EXPECT_EQ(x[2].servo.sValueOn, 200);
    EXPECT_EQ(x[3].watching.sMaxValue, 1300);
    EXPECT_EQ(x[4].cooler.sStartValue, -5);
    EXPECT_EQ(x[5].programStop.wStepSegments, 0x4001);
    EXPECT_EQ(x[6].programFunction, F::none);
    EXPECT_EQ(x[6].dwFreeThisArea, 0xCAFEF00Du);
    // An unknown function code is no error: the code is kept as it came and the area is kept whole
    // as one 32-bit value, just as for none.
    EXPECT_EQ(x[7].programFunction, 9);
    EXPECT_EQ(x[7].dwFreeThisArea, 0x01020304u);
    EXPECT_EQ(port().problems(), "");
}

TEST_P(ProgramParts, RelayReadForAnotherProgramDecodesNothing) {
    // The reply is for program 7 while 6 was asked for. With status 0 the result is the mismatch;
    // with 0xFF the device's own error is kept. Neither may let a relay through.
    for (const auto& [status, expected] : {std::pair{std::uint8_t{0x00}, Base::index_read_invalid},
                                           std::pair{std::uint8_t{0xFF}, Base::data_record_corrupted}}) {
        port().reset();
        port().expect(0x86, {6}).reply(RelaysReply(GetParam(), status, 7));
        ProgramOne_RelaysAll r;
        EXPECT_EQ(k40->ProgramOne_RelaysAll_Get(6, r), expected);
        EXPECT_EQ(r.errors, expected);
        // The records start with function none, while the reply gives most relays another one, so
        // a decoded reply would be seen here.
        for (const auto& relay : r.relays) EXPECT_EQ(relay.programFunction, F::none);
    }
}

TEST_P(ProgramParts, RelayWriteSendsOnlyEachFunctionsParameters) {
    ProgramOne_RelaysAll r;
    // Every area starts full of marks, so the zeros expected below for two-byte functions must be
    // written by the driver and cannot be copied from the record.
    for (auto& relay : r.relays) relay.dwFreeThisArea = 0xA5A5A5A5; // left over from another function
    r.relays[0].programFunction = segments;
    r.relays[0].segments.wStepSegments = 0x0103;
    r.relays[1].programFunction = bands;
    r.relays[1].band = {0x0007, 3, 4};
    r.relays[2].programFunction = servo;
    r.relays[2].servo = {-1, 2};
    r.relays[3].programFunction = watching;
    r.relays[3].watching.sMaxValue = 900;
    r.relays[4].programFunction = cooler;
    r.relays[4].cooler.sStartValue = 40;
    r.relays[5].programFunction = programStop;
    r.relays[5].programStop.wStepSegments = 0x0010;
    r.relays[6].dwFreeThisArea = 0x11223344; // none: the whole area as one value
    r.relays[7].bRelayIndex = 0x17;          // written as held
    r.errors = Base::operation_fail;          // never sent

    // Same 80-byte layout as the reply: status 0, program 33 from the argument, 14 zeros, then the
    // eight records with function code and index in front of each area.
    Bytes b(GetParam());
    b.u8(0).u8(33).zeros(14);
    b.u8(1).u8(0).zeros(2).u16(0x0103).zeros(2);
    b.u8(2).u8(1).zeros(2).u16(0x0007).u8(3).u8(4);
    b.u8(3).u8(2).zeros(2).i16(-1).i16(2);
    b.u8(4).u8(3).zeros(2).i16(900).zeros(2);
    b.u8(5).u8(4).zeros(2).i16(40).zeros(2);
    b.u8(6).u8(5).zeros(2).u16(0x0010).zeros(2);
    b.u8(0).u8(6).zeros(2).u32(0x11223344);
    // Here the index goes out as held, 0x17, whereas a read sets it by position. The function is
    // none, so the marks are this relay's real content and travel complete.
    b.u8(0).u8(0x17).zeros(2).u32(0xA5A5A5A5);
    port().expect(0x87, b).reply({0x00});
    EXPECT_EQ(k40->ProgramOne_RelaysAll_Set(33, r), Base::no_errors);
    EXPECT_EQ(port().problems(), "") << Hex(port().last().request);
}

TEST_P(ProgramParts, LockAndProgramWideSettings) {
    // Only the low byte of the number is sent: 0x1FF becomes 0xFF. The second byte is the lock
    // level, 2 for level_programs and 0 for unlocked.
    port().expect(0x83, {0xFF, 0x02}).reply({0x00});
    EXPECT_EQ(k40->ProgramOne_Lock_Set(0x1FF, Base::level_programs), Base::no_errors);
    port().expect(0x83, {0x04, 0x00}).noReply();
    EXPECT_EQ(k40->ProgramOne_Lock_Set(4, Base::unlocked), Base::write_data_fail);

    // Nine single bytes, three zeros and a 32-bit value, 16 bytes. There is no number to echo, so
    // the fields are decoded although the status is an error. The sound byte is 5 to show that it
    // need not be 1.
    port().expect(0x70).reply(bytes().u8(0xFF).u8(30).u8(1).u8(0).u8(2).u8(3).u8(60).u8(5).u8(1).zeros(3)
                                      .u32(0x01000002));
    ProgramsGlobal_Settings g;
    EXPECT_EQ(k40->ProgramsGlobal_Settings_Get(g), Base::data_record_corrupted);
    EXPECT_EQ(port().last().capacity, 16u);
    EXPECT_EQ(g.errors, Base::data_record_corrupted);
    EXPECT_EQ(g.bTimeOfShutDown, 30);
    EXPECT_EQ(g.recordSelected, EProgramPrintAndRecord::selected);
    EXPECT_EQ(g.printSelected, EProgramPrintAndRecord::all);
    EXPECT_EQ(g.programExitStepEtap, etap_holdNeverEndings);
    EXPECT_EQ(g.bShowOnDisplay, 3);
    EXPECT_EQ(g.bRecordInterval, 60);
    EXPECT_TRUE(g.bfSoundOn); // any non-zero byte
    EXPECT_EQ(g.bRunRepeately, 1);
    EXPECT_EQ(g.dwTimeOfChange, 0x01000002u);

    // Writes back what was just read with two differences: the status byte is 0 although g.errors
    // still holds the error, and the sound byte, read as 5, goes out as 1.
    port().expect(0x71, bytes().u8(0).u8(30).u8(1).u8(0).u8(2).u8(3).u8(60).u8(1).u8(1).zeros(3).u32(0x01000002))
        .reply({0x00});
    EXPECT_EQ(k40->ProgramsGlobal_Settings_Set(g), Base::no_errors);
    EXPECT_EQ(port().problems(), "");
}

// Each test runs once per byte order, and OrderName puts Little or Big into its name.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ProgramParts, ::testing::Values(Order::Little, Order::Big), OrderName);

// ---- whole programs ----

class WholeProgram : public K40Test {
protected:
    // The device answers every read of program n; the refresh switch is
    // looked at in every exchange.
    void ScriptRead(std::uint8_t n) {
        // The header announces 3 steps, yet all 16 slots are scripted below: the transfer must not
        // shorten itself by the count. Step i carries i * 10 as its first value, so a mixed-up
        // slot is noticed.
        port().expect(0x80, {n}).answer(Watch(HeaderReply(GetParam(), 0, n, 3)));
        for (std::uint8_t i = 0; i < 16; ++i)
            port().expect(0x84, {n, i}).answer(Watch(StepReply(GetParam(), 0, withTime, n, i, static_cast<std::int16_t>(i * 10))));
        port().expect(0x86, {n}).answer(Watch(RelaysReply(GetParam(), 0, n)));
    }
    // Wraps a fixed reply so that the switch is checked at the moment the driver waits for it,
    // which no check after the transfer could do. The reply is captured by value because the
    // script runs it later.
    TestSupport::Expectation::Responder Watch(std::vector<std::uint8_t> reply) {
        return [this, reply](const TestSupport::Exchange&) -> std::optional<std::vector<std::uint8_t>> {
            if (!k40->AutoRefreash_Stop()) refreshRanDuringTransfer = true;
            return reply;
        };
    }
    void ExpectCleanedUp(const char* caption) {
        // Exactly one transfer may have run since windows was last cleared, so tests that run
        // several in a loop clear it first. The assertion also guards the windows[0] accesses that
        // follow.
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]->caption, caption);
        EXPECT_EQ(windows[0]->first, 0);
        // One unit for the header, 16 for the steps and one for the relays.
        EXPECT_EQ(windows[0]->last, 18);
        EXPECT_TRUE(windows[0]->shown);
        EXPECT_TRUE(windows[0]->closed);
        // The transfer holds the refresh by setting this switch and must clear it on every way
        // out, by return or by exception.
        EXPECT_FALSE(k40->AutoRefreash_Stop());
        EXPECT_TRUE(k40->AutoRefreash_IsActive());
        // Only replies scripted through Watch can set this flag; with plain replies it keeps its
        // initial false.
        EXPECT_FALSE(refreshRanDuringTransfer);
    }
    static std::vector<std::int32_t> AllProgress() {
        std::vector<std::int32_t> v;
        for (std::int32_t i = 1; i <= 18; ++i) v.push_back(i);
        return v;
    }
    static std::vector<std::uint8_t> ReadOrder() {
        std::vector<std::uint8_t> v{0x80};
        v.insert(v.end(), 16, 0x84);
        v.push_back(0x86);
        return v;
    }

    bool refreshRanDuringTransfer = false;
};

TEST_P(WholeProgram, ReadSendsHeaderSixteenStepsRelaysAndAdvancesOncePerPart) {
    ScriptRead(0x2A);
    ProgramOne p;
    // 0x12A & 0xFF is 0x2A, the number the script answers for and the one that must be in every
    // request.
    EXPECT_EQ(k40->ProgramOne_Get(0x12A, p), Base::no_errors); // the number's low byte
    EXPECT_EQ(port().problems(), "");
    EXPECT_EQ(commands(), ReadOrder());
    // Recorded requests do not include the command byte, so index 0 is the program and index 1 the
    // step. Exchange 0 is the header, hence the offset of 1.
    for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(port().exchanges()[1u + i].request[1], i);
    EXPECT_EQ(windows.at(0)->values, AllProgress());
    ExpectCleanedUp("Reading the program");
    EXPECT_EQ(p.header.bStepsCount, 3);
    EXPECT_EQ(p.steps[15].valuesWithTime.aiGoalValues[0], 150); // every slot, whatever the count
    EXPECT_EQ(p.steps[15].bStepIndex, 15);
    EXPECT_EQ(p.relays.relays[1].band.bDeviationMinus, 34);
}

TEST_P(WholeProgram, AStepThatFailsOnceIsReadAgainAndTheTransferGoesOn) {
    // A lost reply and an error status both count as a failed part.
    for (const bool byStatus : {false, true}) {
        // The second round needs an empty script and exchange list, and ExpectCleanedUp accepts
        // one window only.
        port().reset();
        windows.clear();
        port().expect(0x80, {3}).reply(HeaderReply(GetParam(), 0, 3));
        for (std::uint8_t i = 0; i < 5; ++i) port().expect(0x84, {3, i}).reply(StepReply(GetParam(), 0, withTime, 3, i));
        // The status is good, but the reply is about step 6 when 5 was asked for, so the part
        // fails by its echo.
        if (byStatus) port().expect(0x84, {3, 5}).reply(StepReply(GetParam(), 0, withTime, 3, 6)); // wrong echo
        else port().expect(0x84, {3, 5}).noReply();
        // Starts at 5 again because that step is asked for a second time. The value 555 instead of
        // the default 250 proves that the kept data came from the retry or later.
        for (std::uint8_t i = 5; i < 16; ++i) port().expect(0x84, {3, i}).reply(StepReply(GetParam(), 0, withTime, 3, i, 555));
        port().expect(0x86, {3}).reply(RelaysReply(GetParam(), 0, 3));
        ProgramOne p;
        EXPECT_EQ(k40->ProgramOne_Get(3, p), Base::no_errors);
        EXPECT_EQ(port().problems(), "");
        // 1 header, 5 good steps, 1 failed try, 11 further steps and 1 relay read make 19. Only
        // the failed part is repeated, not the whole transfer.
        EXPECT_EQ(port().exchanges().size(), 19u);
        EXPECT_EQ(p.steps[5].valuesWithTime.aiGoalValues[0], 555);
        EXPECT_EQ(p.steps[5].errors, Base::no_errors);
        // The failed try must not advance the window: 19 exchanges still give 18 values.
        EXPECT_EQ(windows.at(0)->values, AllProgress());
        ExpectCleanedUp("Reading the program");
    }
}

TEST_P(WholeProgram, AStepThatFailsTwiceRaisesWithTheSwitchRestoredAndTheWindowClosed) {
    port().expect(0x80, {3}).reply(HeaderReply(GetParam(), 0, 3));
    for (std::uint8_t i = 0; i < 7; ++i) port().expect(0x84, {3, i}).reply(StepReply(GetParam(), 0, withTime, 3, i));
    // Two tries are the limit for a part; a third request would find nothing in the script.
    port().expect(0x84, {3, 7}).noReply().times(2);
    ProgramOne p;
    EXPECT_THROW(k40->ProgramOne_Get(3, p), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(port().problems(), ""); // and no relay read was sent
    // The header, steps 0 to 6 and the two tries for step 7: 1 + 7 + 2 = 10.
    EXPECT_EQ(port().exchanges().size(), 10u);
    // Progress moves only after a part has succeeded: 1 for the header and 2 to 8 for steps 0 to
    // 6.
    EXPECT_EQ(windows.at(0)->values, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    ExpectCleanedUp("Reading the program");
    EXPECT_EQ(p.steps[6].bStepIndex, 6); // what was read stays
    EXPECT_EQ(p.header.bStepsCount, 3);
}

TEST_P(WholeProgram, AHeaderThatFailsTwiceRaisesBeforeAnyStep) {
    // The echo is right, so the error status alone makes the read fail. When reading, such an
    // answer is tried again; a header write treats the same 0xFD as final and goes on.
    port().expect(0x80, {3}).reply(HeaderReply(GetParam(), 0xFD, 3)).times(2);
    ProgramOne p;
    EXPECT_THROW(k40->ProgramOne_Get(3, p), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(port().problems(), "");
    EXPECT_TRUE(windows.at(0)->values.empty());
    ExpectCleanedUp("Reading the program");
}

ProgramOne SampleProgram() {
    ProgramOne p;
    // The header's own number is 20. Tests that pass another number to ProgramOne_Set can tell
    // which of the two ends up in a request.
    p.header.clear(20, withTime);
    p.header.validity = programValid;
    // Two steps in use, but the write tests expect all 16 to be sent.
    p.header.bStepsCount = 2;
    for (std::uint8_t i = 0; i < 16; ++i) {
        p.steps[i].clear(i, withTime);
        p.steps[i].valuesWithTime.aiGoalValues[0] = static_cast<std::int16_t>(100 + i);
    }
    p.relays.relays[0].clear(0, segments);
    p.relays.relays[0].segments.wStepSegments = 0x0003;
    return p;
}

TEST_P(WholeProgram, WriteSendsHeaderSixteenStepsRelaysToTheSlotsOfItsNumbers) {
    ProgramOne p = SampleProgram();
    port().expect(0x81).reply({0x00});
    for (std::uint8_t i = 0; i < 16; ++i) port().expect(0x85).reply({0x00});
    // An error at the relays is returned as a value after a single try, with no exception, unlike
    // a step that fails twice.
    port().expect(0x87).reply({0xFF}); // the result is the relay write's
    EXPECT_EQ(k40->ProgramOne_Set(21, p), Base::data_record_corrupted);
    EXPECT_EQ(port().problems(), "");
    std::vector<std::uint8_t> order{0x81};
    order.insert(order.end(), 16, 0x85);
    order.push_back(0x87);
    EXPECT_EQ(commands(), order);
    const auto& x = port().exchanges();
    EXPECT_EQ(x[0].request[5], 20); // the header's own number
    for (std::uint8_t i = 0; i < 16; ++i) {
        // In a step request the program is at offset 6 and the step at 7, as in the step reply.
        // The header keeps 20 while the steps and relays go to 21.
        EXPECT_EQ(x[1u + i].request[6], 21) << int(i); // steps to the argument's number
        EXPECT_EQ(x[1u + i].request[7], i) << int(i);
    }
    EXPECT_EQ(x[17].request[1], 21);
    EXPECT_EQ(windows.at(0)->values, AllProgress());
    ExpectCleanedUp("Writing the program");
}

TEST_P(WholeProgram, WriteDeniedAtTheHeaderWritesNothingMoreAndStillCleansUp) {
    ProgramOne p = SampleProgram();
    // Among the header statuses tried in these tests, 0xFE is the one that ends the transfer. It
    // comes back as the result, without a retry and without an exception.
    port().expect(0x81).reply({0xFE});
    EXPECT_EQ(k40->ProgramOne_Set(20, p), Base::write_access_denied);
    EXPECT_EQ(port().problems(), "");
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0x81}));
    EXPECT_TRUE(windows.at(0)->values.empty());
    ExpectCleanedUp("Writing the program");
}

TEST_P(WholeProgram, WriteGoesOnAfterAnyOtherHeaderAnswer) {
    // A locked item or an index error is the device's answer, not a lost
    // exchange: not tried again, and the steps and relays still go out.
    for (const std::uint8_t status : {std::uint8_t{0xFA}, std::uint8_t{0xFD}}) {
        port().reset();
        windows.clear();
        ProgramOne p = SampleProgram();
        port().expect(0x81).reply({status});
        port().expect(0x85).reply({0x00}).times(16);
        port().expect(0x87).reply({0x00});
        // The header's error leaves no trace in the result, which is the relay write's alone.
        EXPECT_EQ(k40->ProgramOne_Set(20, p), Base::no_errors);
        EXPECT_EQ(port().problems(), "");
        ExpectCleanedUp("Writing the program");
    }
}

TEST_P(WholeProgram, WriteRetriesALostHeaderOnceAndRaisesOnTheSecondLoss) {
    ProgramOne p = SampleProgram();
    port().expect(0x81).noReply();
    port().expect(0x81).reply({0x00});
    port().expect(0x85).reply({0x00}).times(16);
    port().expect(0x87).reply({0x00});
    EXPECT_EQ(k40->ProgramOne_Set(20, p), Base::no_errors);
    EXPECT_EQ(port().problems(), "");

    port().reset();
    windows.clear();
    // Only a lost header exchange is repeated; after the second loss the transfer ends with an
    // exception instead of a result.
    port().expect(0x81).noReply().times(2);
    EXPECT_THROW(k40->ProgramOne_Set(20, p), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(port().problems(), "");
    ExpectCleanedUp("Writing the program");
}

TEST_P(WholeProgram, WriteRaisesWhenAStepFailsTwiceAndSendsNoRelays) {
    ProgramOne p = SampleProgram();
    port().expect(0x81).reply({0x00});
    port().expect(0x85).reply({0x00}).times(3);
    port().expect(0x85).noReply();
    // For a step any answer but success counts as a failure, so 0xFA raises here, although the
    // same status on the header lets the transfer go on.
    port().expect(0x85).reply({0xFA}); // the retry answered, but not with success
    EXPECT_THROW(k40->ProgramOne_Set(20, p), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(port().problems(), "");
    // The header, three good steps and two tries for step 3: 1 + 3 + 2 = 6. The last request
    // therefore still names step 3, and progress stops at 4.
    EXPECT_EQ(port().exchanges().size(), 6u);
    EXPECT_EQ(port().exchanges().back().request[7], 3);
    EXPECT_EQ(windows.at(0)->values, (std::vector<std::int32_t>{1, 2, 3, 4}));
    ExpectCleanedUp("Writing the program");
}

TEST_P(WholeProgram, WithoutAChannelEveryTransferRaisesAndCleansUp) {
    // Closed after SetUp has identified the device, so the driver exists but none of its exchanges
    // can reach the line.
    line.closeChannel(line.envelope());
    ProgramOne p;
    EXPECT_THROW(k40->ProgramOne_Get(1, p), Base::Exception_DeviceNotRespond);
    EXPECT_THROW(k40->ProgramOne_Set(1, p), Base::Exception_DeviceNotRespond);
    EXPECT_TRUE(port().exchanges().empty());
    // Both transfers open their window before they find the channel gone. With two windows
    // ExpectCleanedUp does not fit, so its main checks are made one by one.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_TRUE(windows[0]->closed);
    EXPECT_TRUE(windows[1]->closed);
    EXPECT_FALSE(k40->AutoRefreash_Stop());
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, WholeProgram, ::testing::Values(Order::Little, Order::Big), OrderName);

} // namespace
} // namespace K40ProgramsTesting
