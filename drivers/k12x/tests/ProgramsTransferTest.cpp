// Programs between the driver and a scripted K12X: the single-record
// exchanges byte by byte in both byte orders, the relay function codes both
// ways, and the whole-program transfers with their order of commands,
// progress window, automatic-refresh switch and retries.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "K12XFixture.h"
#include "hostcontrols/KaControls.h"
#include "testsupport/Printers.h"

namespace Corvane::Controlers::K12X {
using testsupport::PrintTo;
}

namespace {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K12X;
using Base::KaErrors;
using K12XTest::ByteVector;
using TestSupport::Bytes;
using TestSupport::Order;
using F = ERelayProgramFunctions;

// ---- device replies, laid out as the device sends them ----

ByteVector HeaderReply(Order o, std::uint8_t status, std::uint8_t number, std::uint8_t steps = 2) {
    // Six single bytes, one 16-bit and two 32-bit values make 16 bytes. The bytes within each wide
    // value differ, so a value read in the wrong order cannot pass: 0x0102 goes out as 02 01 with
    // the least significant byte first.
    return Bytes(o)
        .u8(status)
        .u8(programValid)
        .u8(number)
        .u8(steps)
        .u8(3)
        .u8(2)
        .u16(0x0102)
        .u32(0x12345678)
        .u32(0x0A0B0C0D);
}

// The echoed program and slot are arguments of their own, so a test can answer for a step that was
// not asked for. Tests that must tell slots or attempts apart pass their own goal.
ByteVector StepReply(Order o, std::uint8_t status, std::uint8_t program, std::uint8_t slot,
                     std::int16_t goal = -250) {
    // The fields are packed without padding between them: the one-byte step type at byte 8 puts
    // the 16-bit slope at the odd offset 9. The last byte, 0, brings the reply to 16.
    return Bytes(o)
        .u8(status)
        .u8(program)
        .u8(slot)
        .u8(flag_record)
        .i16(goal)
        .u16(0x0304)
        .u8(1)
        .i16(-7)
        .u8(etap_riseControled)
        .u16(0x0506)
        .u8(9)
        .u8(0);
}

// A relay reply: status (not evaluated), the program and relay echoed, the
// device's function code and the 8 parameter bytes.
ByteVector RelayReply(Order o, std::uint8_t code, std::uint8_t status = 0xEE, std::uint8_t program = 0,
                      std::uint8_t relay = 0) {
    Bytes b(o);
    b.u8(status).u8(program).u8(relay).u8(code);
    // Whatever the function, the parameters fill 8 bytes, zeros included, which gives 12 with the
    // four bytes before them. Servo, for example, is 2 + 1 + 2 + 3. A new case has to keep that
    // sum.
    switch (code) {
    case 1: // segments
        b.u16(0x0105).zeros(6);
        break;
    case 2: // bands
        b.u16(0x0022).u8(12).u8(34).zeros(4);
        break;
    case 3: // watching
        b.i16(1300).zeros(6);
        break;
    case 4: // servo
        b.i16(-100).u8(1).i16(200).zeros(3);
        break;
    case 5: // cooler
        b.i16(-5).zeros(6);
        break;
    default: // none and unknown codes
        // Four different bytes, so the tests can find them again as the raw area of a relay whose
        // function is decoded as none.
        b.u32(0x01020304).zeros(4);
        break;
    }
    return b;
}

// The same as the device gives it: program and relay echoed from the request.
TestSupport::Expectation::Responder Relay(Order o, std::uint8_t code, std::uint8_t status = 0xEE) {
    // Captures by value because the responder runs later, when the driver asks. It takes the echo
    // from request bytes 0 and 1, so one responder can serve all four relays through times(4).
    return [=](const TestSupport::Exchange& e) -> std::optional<ByteVector> {
        return RelayReply(o, code, status, e.request.at(0), e.request.at(1));
    };
}

// Everything one progress window was told.
struct WindowLog {
    std::string caption;
    // The -1 lies outside the range 0 to 11 that the tests expect.
    std::int32_t first = -1, last = -1;
    bool shown = false, closed = false;
    std::vector<std::int32_t> values;
};

// Passes what the driver tells its progress window on to a WindowLog. The log is shared because
// the sink itself is handed over as a unique_ptr, and the test reads the log after the transfer
// has ended.
class LoggingSink : public Corvane::KaControls::ProgressSink {
public:
    explicit LoggingSink(std::shared_ptr<WindowLog> log) : log_(std::move(log)) {}
    void Show() override { log_->shown = true; }
    void SetValue(std::int32_t value) override { log_->values.push_back(value); }
    // Not recorded, so a change of the maximum during a transfer would go unnoticed by these
    // tests.
    void SetValueMax(std::int32_t) override {}
    void Close() override { log_->closed = true; }

private:
    std::shared_ptr<WindowLog> log_;
};

// Adds the means to watch a whole transfer: a log for each progress window opened, the sequence of
// commands sent, and a check during the exchanges that automatic refresh is stopped.
class K12XPrograms : public K12XTest::K12XDriver {
protected:
    void SetUp() override {
        // GoogleTest calls just the most derived SetUp, so without this call there would be no
        // driver and no cleared port.
        K12XDriver::SetUp();
        // The factory is set on the class, not on the driver, and the lambda holds this. TearDown
        // has to replace it with an empty one before the fixture is destroyed, or a later window
        // would call into a dead object.
        Corvane::KaControls::FKaRunningOperation::SetSinkFactory(
            [this](const std::string& caption, std::int32_t first, std::int32_t last) {
                auto log = std::make_shared<WindowLog>();
                log->caption = caption;
                log->first = first;
                log->last = last;
                // The fixture and the sink hold the same log, so what the sink writes later can be
                // seen through windows.
                windows.push_back(log);
                return std::make_unique<LoggingSink>(log);
            });
    }
    void TearDown() override {
        Corvane::KaControls::FKaRunningOperation::SetSinkFactory({});
        K12XDriver::TearDown();
    }

    // Lists the command bytes in the order they were sent. Retries appear as repeated entries.
    std::vector<std::uint8_t> commands() const {
        std::vector<std::uint8_t> out;
        for (const auto& e : port.exchanges())
            out.push_back(e.command);
        return out;
    }
    // A reply that also notes whether the refresh switch was off when it was asked for.
    TestSupport::Expectation::Responder Watch(ByteVector reply) {
        return [this, reply](const TestSupport::Exchange&) -> std::optional<ByteVector> {
            // Runs while the driver waits for this answer, so it sees the switch in the middle of
            // a transfer. The flag is set and not cleared again, so one exchange with refresh on
            // is enough to fail the test in ExpectCleanedUp.
            if (!driver->AutoRefreash_Stop()) refreshOnDuringTransfer = true;
            return reply;
        };
    }
    void ExpectCleanedUp(const char* caption, bool shown = true) {
        // An ASSERT, because the lines below index windows[0]. It also means that a test running a
        // second transfer must clear windows first.
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]->caption, caption);
        EXPECT_EQ(windows[0]->first, 0);
        // The range counts parts, not exchanges: 1 header + 9 steps + 1 for the four relays
        // together = 11.
        EXPECT_EQ(windows[0]->last, 11);
        EXPECT_EQ(windows[0]->shown, shown);
        EXPECT_TRUE(windows[0]->closed);
        // The stop must be lifted however the transfer ended, by success, refusal or exception;
        // otherwise automatic refresh would stay off afterwards.
        EXPECT_FALSE(driver->AutoRefreash_Stop());
        // Only replies built with Watch can set this flag, so the line says something about the
        // transfer just in tests that use them.
        EXPECT_FALSE(refreshOnDuringTransfer);
    }
    // The values expected after upTo parts, in order and without repeats: Progress(3) is 1, 2, 3.
    static std::vector<std::int32_t> Progress(std::int32_t upTo) {
        std::vector<std::int32_t> v;
        for (std::int32_t i = 1; i <= upTo; ++i)
            v.push_back(i);
        return v;
    }

    std::vector<std::shared_ptr<WindowLog>> windows;
    bool refreshOnDuringTransfer = false;
};
K12X_BOTH_ORDERS(K12XPrograms);

// ---- header ----

TEST_P(K12XPrograms, HeaderReadDecodesEveryFieldWhateverTheStatus) {
    for (const auto& [status, expected] : {std::pair{std::uint8_t{0x00}, Base::no_errors},
                                           std::pair{std::uint8_t{0xFF}, Base::data_record_corrupted},
                                           std::pair{std::uint8_t{0xFD}, Base::index_out_of_range}}) {
        port.reset();
        port.expect(0x80, {42}).reply(HeaderReply(order(), status, 42, 7));
        // A new record each round, so a field left undecoded cannot pass with the value from the
        // round before.
        ProgramOne_Header h;
        EXPECT_EQ(driver->ProgramOne_Header_Get(42, h), expected);
        EXPECT_EQ(port.last().capacity, 16u);
        EXPECT_EQ(h.errors, expected);
        EXPECT_EQ(h.validity, programValid);
        EXPECT_EQ(h.bProgramNumber, 42);
        EXPECT_EQ(h.bStepsCount, 7);
        EXPECT_EQ(h.prgLock, Base::level_technology);
        EXPECT_EQ(h.programType, EProgramTypes::slope);
        EXPECT_EQ(h.wRunCount, 0x0102);
        EXPECT_EQ(h.dwLastModify, 0x12345678u);
        EXPECT_EQ(h.dwLastRunning, 0x0A0B0C0Du);
    }
}

TEST_P(K12XPrograms, HeaderWriteSendsTheHeadersOwnNumberWithStatusZero) {
    ProgramOne_Header h;
    h.validity = programCorrupted;
    h.bProgramNumber = 12;
    h.bStepsCount = 4;
    h.prgLock = Base::level_programs;
    h.programType = EProgramTypes::segment;
    h.errors = Base::data_record_corrupted; // never sent
    h.wRunCount = 0xA1B2;
    h.dwLastModify = 7;
    h.dwLastRunning = 0xFFFFFFFE;
    // The number 12 comes from the header, as the call has no number argument. Byte 0 is 0
    // although errors holds data_record_corrupted, and 0x33 is programCorrupted sent as it stands.
    port.expect(0x81, bytes().u8(0).u8(0x33).u8(12).u8(4).u8(2).u8(1).u16(0xA1B2).u32(7).u32(0xFFFFFFFE))
        .reply({0x00});
    EXPECT_EQ(driver->ProgramOne_Header_Set(h), Base::no_errors);
    // Without a payload the expectation does not compare the request bytes, just the command.
    port.expect(0x81).reply({0xFE});
    EXPECT_EQ(driver->ProgramOne_Header_Set(h), Base::write_access_denied);
    port.expect(0x81).noReply();
    EXPECT_EQ(driver->ProgramOne_Header_Set(h), Base::write_data_fail);
}

TEST_P(K12XPrograms, FailedReadsLeaveTheRecordsAlone) {
    port.expect(0x80).noReply();
    port.expect(0x84).noReply();
    port.expect(0x86).noReply();
    ProgramOne p;
    // The records get values other than their defaults, so a driver that cleared them before or
    // after a lost read would be caught.
    p.header.bStepsCount = 5;
    p.steps[3].wHoldTime = 99;
    p.steps[3].errors = Base::operation_fail;
    p.relays.relays[0].programFunction = F::cooler;
    const ProgramOne before = p;
    EXPECT_EQ(driver->ProgramOne_Header_Get(1, p.header), Base::read_data_fail);
    EXPECT_EQ(driver->ProgramOne_Step_Get(1, 3, p.steps[3]), Base::read_data_fail);
    EXPECT_EQ(driver->ProgramOne_RelaysAll_Get(1, p.relays), Base::read_data_fail);
    EXPECT_EQ(p.header, before.header);
    EXPECT_EQ(p.steps[3], before.steps[3]);
    EXPECT_EQ(p.relays.relays[0].programFunction, F::cooler);
}

// ---- steps ----

TEST_P(K12XPrograms, StepReadIsTakenOnlyWhenProgramAndSlotAreEchoed) {
    struct Case {
        const char* name;
        std::uint8_t status, echoProgram, echoSlot;
        KaErrors before; // what the record held
        KaErrors result;
        bool decoded;
    };
    // A foreign answer leaves the record's fields alone and gives index_read_invalid, unless the
    // record already held a failure, which is then kept. For example, {9, 4} answered by {9, 5}
    // turns no_errors into index_read_invalid but leaves write_data_fail as it was.
    const Case cases[] = {
        {"echoed", 0x00, 9, 4, Base::operation_fail, Base::no_errors, true},
        {"echoed, error status", 0xFF, 9, 4, Base::no_errors, Base::data_record_corrupted, true},
        {"another program", 0x00, 8, 4, Base::no_errors, Base::index_read_invalid, false},
        {"another slot", 0x00, 9, 5, Base::no_errors, Base::index_read_invalid, false},
        // A record left with data_record_corrupted (a success) by an earlier
        // read must not let another step's answer pass for success.
        {"another slot after a corrupted read", 0x00, 9, 5, Base::data_record_corrupted,
         Base::index_read_invalid, false},
        {"another slot after a failure", 0x00, 9, 5, Base::write_data_fail, Base::write_data_fail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port.reset();
        port.expect(0x84, {9, 4}).reply(StepReply(order(), c.status, c.echoProgram, c.echoSlot));
        ProgramOne_Step s;
        s.errors = c.before;
        // The reply carries 0x0304 here, so 11 surviving proves that nothing was decoded.
        s.wHoldTime = 11;
        EXPECT_EQ(driver->ProgramOne_Step_Get(9, 4, s), c.result);
        EXPECT_EQ(port.last().capacity, 16u);
        EXPECT_EQ(s.errors, c.result);
        if (!c.decoded) {
            EXPECT_EQ(s.wHoldTime, 11);
            EXPECT_EQ(s.bStepNumber, 0);
            continue;
        }
        EXPECT_EQ(s.bProgramNumber, 9);
        EXPECT_EQ(s.bStepNumber, 4);
        EXPECT_EQ(s.bFlags, flag_record);
        EXPECT_EQ(s.iGoalValue, -250);
        EXPECT_EQ(s.wHoldTime, 0x0304);
        EXPECT_EQ(s.stepType, EStepTypes::slope);
        EXPECT_EQ(s.iSlope, -7);
        EXPECT_EQ(s.stepEtap, etap_riseControled);
        EXPECT_EQ(s.wRiseTime, 0x0506);
        EXPECT_EQ(s.bSignalization, 9);
    }
}

TEST_P(K12XPrograms, StepWriteGoesToTheArgumentsProgramAndSlot) {
    ProgramOne_Step s;
    s.bProgramNumber = 1; // not what is sent
    s.bStepNumber = 2;
    // Combining two flags gives an integer, hence the cast back to the enum. Both bits go out in
    // one byte, the 3 in the payload below.
    s.bFlags = static_cast<EProgramStepFlags>(flag_print | flag_record);
    s.iGoalValue = -1200;
    s.wHoldTime = 600;
    s.stepType = EStepTypes::finish;
    s.iSlope = 0x1234;
    s.stepEtap = etap_holdControled;
    s.wRiseTime = 45;
    s.bSignalization = 2;
    s.errors = Base::operation_fail; // never sent
    port.expect(
            0x85,
            bytes().u8(0).u8(42).u8(8).u8(3).i16(-1200).u16(600).u8(2).i16(0x1234).u8(3).u16(45).u8(2).u8(0))
        .reply({0xFA});
    // Program 42 and slot 8 must replace the 1 and 2 held in the record. The 0xFA answer comes
    // back as try_change_locked_item.
    EXPECT_EQ(driver->ProgramOne_Step_Set(42, 8, s), Base::try_change_locked_item);
}

// ---- relays ----

TEST_P(K12XPrograms, RelayReadAsksForEachRelayAndDecodesItsFunctionsParameters) {
    port.expect(0x86, {6, 0}).answer(Relay(order(), 1));
    port.expect(0x86, {6, 1}).answer(Relay(order(), 2));
    port.expect(0x86, {6, 2}).answer(Relay(order(), 4));
    port.expect(0x86, {6, 3}).answer(Relay(order(), 5, 0xFD)); // a status is not evaluated
    ProgramOne_RelaysAll r;
    r.errors = Base::operation_fail; // returned as held
    // The index 9 matches no relay, so finding 0 to 3 afterwards proves that the read fills it in.
    for (auto& relay : r.relays)
        relay.bRelayIndex = 9;
    // The result is the record's own errors field: neither the 0xEE statuses nor the 0xFD of relay
    // 3 changes it. A caller that reuses a record with an old failure gets that failure back even
    // when all four relays were read.
    EXPECT_EQ(driver->ProgramOne_RelaysAll_Get(6, r), Base::operation_fail);
    EXPECT_EQ(port.last().capacity, 12u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.relays[i].bRelayIndex, i);
    const auto& x = r.relays;
    EXPECT_EQ(x[0].programFunction, F::segments);
    EXPECT_EQ(x[0].segments.wStepSegments, 0x0105);
    EXPECT_EQ(x[1].programFunction, F::bands);
    EXPECT_EQ(x[1].band.wStepSegments, 0x0022);
    EXPECT_EQ(x[1].band.bDeviationPlus, 12);
    EXPECT_EQ(x[1].band.bDeviationMinus, 34);
    EXPECT_EQ(x[2].programFunction, F::servo);
    EXPECT_EQ(x[2].servo.sValueOff, -100);
    EXPECT_EQ(x[2].servo.bServoLogic, 1);
    EXPECT_EQ(x[2].servo.sValueOn, 200);
    EXPECT_EQ(x[3].programFunction, F::cooler);
    EXPECT_EQ(x[3].cooler.sStartValue, -5);
    EXPECT_EQ(r.errors, Base::operation_fail);
}

TEST_P(K12XPrograms, RelayReadStopsAtALostExchangeWithTheEarlierRelaysRead) {
    port.expect(0x86, {2, 0}).answer(Relay(order(), 3));
    port.expect(0x86, {2, 1}).noReply();
    ProgramOne_RelaysAll r;
    EXPECT_EQ(driver->ProgramOne_RelaysAll_Get(2, r), Base::read_data_fail);
    EXPECT_EQ(r.relays[0].programFunction, F::watching);
    EXPECT_EQ(r.relays[0].watching.sMaxValue, 1300);
    EXPECT_EQ(r.relays[1].programFunction, F::none);
    // Relays 2 and 3 are not asked for once relay 1 is lost.
    EXPECT_EQ(port.exchanges().size(), 2u);
}

TEST_P(K12XPrograms, RelayReadStopsAtAnotherProgramsOrRelaysAnswer) {
    // The request is for program 2, relay 1. The first pair has the right program with the wrong
    // relay, the second the wrong program with the right relay, so each part of the echo is
    // checked separately.
    for (const auto& [program, relay] : {std::pair<std::uint8_t, std::uint8_t>{2, 0}, {3, 1}}) {
        port.reset();
        port.expect(0x86, {2, 0}).answer(Relay(order(), 3));
        port.expect(0x86, {2, 1}).reply(RelayReply(order(), 1, 0, program, relay));
        ProgramOne_RelaysAll r;
        EXPECT_EQ(driver->ProgramOne_RelaysAll_Get(2, r), Base::index_read_invalid);
        EXPECT_EQ(r.relays[0].programFunction, F::watching);
        EXPECT_EQ(r.relays[1].programFunction, F::none) << "nothing of it taken";
        EXPECT_EQ(port.exchanges().size(), 2u);
        // The channel records the reason as well, so an answer for another item can be told from
        // no answer at all.
        EXPECT_EQ(line.channel()->LastExchange().failure,
                  Telvik::IO::CommunicationInterfaces::EExchangeFailure::OtherItem);
    }
}

// Every host function on the way out, every device code on the way in.
TEST_P(K12XPrograms, RelayFunctionsTranslateBothWaysOnTheLine) {
    // The device has codes for five functions, and the others must go out as 0. The value 40 is
    // not an enumerator and stands for a damaged record, which must not reach the line as its raw
    // number.
    const std::pair<F, std::uint8_t> out[] = {
        {F::none, 0},     {F::Rplus0, 0},      {F::Rplus1, 0},         {F::Rminus0, 0}, {F::Rminus1, 0},
        {F::protect, 0},  {F::programStop, 0}, {F::segments, 1},       {F::bands, 2},   {F::servo, 4},
        {F::watching, 3}, {F::cooler, 5},      {static_cast<F>(40), 0}};
    for (const auto& [function, code] : out) {
        SCOPED_TRACE(static_cast<int>(function));
        port.reset();
        ProgramOne_RelaysAll r;
        for (auto& relay : r.relays)
            relay.programFunction = function;
        port.expect(0x87).reply({0}).times(4);
        EXPECT_EQ(driver->ProgramOne_RelaysAll_Set(0, r), Base::no_errors);
        ASSERT_EQ(port.exchanges().size(), 4u);
        for (const auto& e : port.exchanges())
            EXPECT_EQ(e.request.at(3), code);
    }
    // Codes above 5 are not rejected but read as none, up to the largest byte value.
    const std::pair<std::uint8_t, F> in[] = {{0, F::none},     {1, F::segments}, {2, F::bands},
                                             {3, F::watching}, {4, F::servo},    {5, F::cooler},
                                             {6, F::none},     {11, F::none},    {255, F::none}};
    for (const auto& [code, function] : in) {
        SCOPED_TRACE(static_cast<int>(code));
        port.reset();
        port.expect(0x86).answer(Relay(order(), code)).times(4);
        ProgramOne_RelaysAll r;
        driver->ProgramOne_RelaysAll_Get(0, r);
        for (const auto& relay : r.relays)
            EXPECT_EQ(relay.programFunction, function);
        // The raw bytes are kept for unknown codes too. The write sends this area back for a relay
        // without a device code, so those four bytes are not lost between reading and writing,
        // although the code itself becomes 0.
        if (function == F::none) {
            for (const auto& relay : r.relays)
                EXPECT_EQ(relay.dwEraseThisArea, 0x01020304u); // the four raw bytes
        }
    }
}

TEST_P(K12XPrograms, RelayWriteSendsEachRelayWithOnlyItsFunctionsBytes) {
    ProgramOne_RelaysAll r;
    // If the write copied the whole area, 0xA5 would appear where the expected requests have
    // zeros.
    for (auto& relay : r.relays)
        relay.abArea.fill(0xA5); // left over from another function
    r.relays[0].programFunction = F::servo;
    // Servo uses five bytes: -1 in two, the logic in one and 0x0203 in two. The remaining three
    // must be sent as zero.
    r.relays[0].servo = {-1, 1, 0x0203};
    r.relays[1].programFunction = F::bands;
    r.relays[1].band = {0x0107, 3, 4};
    r.relays[1].bRelayIndex = 7;                  // sent as held
    r.relays[2].programFunction = F::programStop; // no device code: none with the raw area
    r.relays[2].dwEraseThisArea = 0x11223344;
    r.relays[3].programFunction = F::watching;
    r.relays[3].watching.sMaxValue = 900;
    port.expect(0x87, bytes().u8(0).u8(33).u8(0).u8(4).i16(-1).u8(1).i16(0x0203).zeros(3)).reply({0});
    // The program number 33 is the call's argument, but the relay index 7 is the record's, not the
    // position 1 in the array. The caller has to keep the indexes right.
    port.expect(0x87, bytes().u8(0).u8(33).u8(7).u8(2).u16(0x0107).u8(3).u8(4).zeros(4)).reply({0});
    port.expect(0x87, bytes().u8(0).u8(33).u8(2).u8(0).u32(0x11223344).zeros(4)).reply({0});
    port.expect(0x87, bytes().u8(0).u8(33).u8(3).u8(3).i16(900).zeros(6)).reply({0});
    EXPECT_EQ(driver->ProgramOne_RelaysAll_Set(33, r), Base::no_errors);
}

// Each answer is decoded on its own; the first refusal is the result.
TEST_P(K12XPrograms, RelayWriteReportsTheFirstFailureNeverACombinationOfAnswers) {
    struct Case {
        std::vector<std::uint8_t> answers;
        KaErrors result;
    };
    // A refusal outranks 0xFF, which counts as a success with a remark. In the last case 0xFF is
    // passed over, 0xFA is the first refusal and becomes the result, and the later 0xFE changes
    // nothing.
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, Base::no_errors},
        {{0x00, 0xFF, 0x00, 0x00}, Base::data_record_corrupted}, // a success, but said
        {{0xFD, 0x02, 0x00, 0x00}, Base::index_out_of_range},    // OR would read 0xFF: corrupted, a success
        {{0x01, 0xFE, 0x00, 0x00}, Base::write_access_denied},   // the same
        {{0xFF, 0xFA, 0xFE, 0x00}, Base::try_change_locked_item},
    };
    for (const auto& c : cases) {
        port.reset();
        for (const auto a : c.answers)
            port.expect(0x87).reply({a});
        ProgramOne_RelaysAll r;
        EXPECT_EQ(driver->ProgramOne_RelaysAll_Set(1, r), c.result) << TestSupport::Hex(c.answers);
        // A refused relay does not end the loop: the remaining ones are still written.
        EXPECT_EQ(port.exchanges().size(), 4u);
    }
    port.reset();
    port.expect(0x87).reply({0xFE});
    port.expect(0x87).noReply();
    ProgramOne_RelaysAll r;
    // The lost exchange decides the result, even though relay 0 had already been refused with
    // 0xFE.
    EXPECT_EQ(driver->ProgramOne_RelaysAll_Set(1, r), Base::write_data_fail);
    EXPECT_EQ(port.exchanges().size(), 2u); // nothing after the lost one
}

TEST_P(K12XPrograms, SettingsOfAllPrograms) {
    // A reply with status 0xFF is still decoded in full. The two zeros at bytes 8 and 9 and the
    // four at the end belong to no field checked below, and bring the length to 16.
    port.expect(0x70).reply(
        bytes().u8(0xFF).u8(30).u8(2).u8(60).u8(1).u8(2).u8(1).u8(1).zeros(2).u8(5).u8(1).zeros(4));
    ProgramsGlobal_Settings g;
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Get(g), Base::data_record_corrupted);
    EXPECT_EQ(port.last().capacity, 16u);
    EXPECT_EQ(g.errors, Base::data_record_corrupted);
    EXPECT_EQ(g.bTimeOfShutDown, 30);
    EXPECT_EQ(g.programExitStepEtap, etap_holdNeverEndings);
    EXPECT_EQ(g.bRecordInterval, 60);
    EXPECT_EQ(g.bRunRepeately, 1);
    EXPECT_EQ(g.bTimeUnits, 2);
    EXPECT_EQ(g.bProgramType, 1);
    EXPECT_EQ(g.bRecordSelected, EProgramPrintAndRecord::selected);
    EXPECT_EQ(g.bSignalization, 5);
    EXPECT_EQ(g.bUsingFinishStep, 1);

    // The same bytes as in the reply apart from the status, which is sent as 0 although g.errors
    // holds data_record_corrupted.
    port.expect(0x71, bytes().u8(0).u8(30).u8(2).u8(60).u8(1).u8(2).u8(1).u8(1).zeros(2).u8(5).u8(1).zeros(4))
        .reply({0x00});
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(g), Base::no_errors);
    port.expect(0x71).noReply();
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(g), Base::write_data_fail);
}

// ---- whole programs ----

std::vector<std::uint8_t> ReadOrder() {
    // 1 header + 9 steps + 4 relays = 14 exchanges, against 11 progress values, because the relays
    // count as one part there.
    std::vector<std::uint8_t> v{0x80};
    v.insert(v.end(), 9, 0x84);
    v.insert(v.end(), 4, 0x86);
    return v;
}

TEST_P(K12XPrograms, ProgramReadTakesHeaderAllNineSlotsAndFourRelays) {
    const std::uint8_t n = 0x2A;
    port.expect(0x80, {n}).answer(Watch(HeaderReply(order(), 0, n, 2)));
    // Each slot gets its own goal, i x 10, so an answer stored in the wrong slot would show: slot
    // 8 must hold 80.
    for (std::uint8_t i = 0; i < 9; ++i)
        port.expect(0x84, {n, i})
            .answer(Watch(StepReply(order(), 0, n, i, static_cast<std::int16_t>(i * 10))));
    for (std::uint8_t i = 0; i < 4; ++i)
        port.expect(0x86, {n, i}).answer(Watch(RelayReply(order(), static_cast<std::uint8_t>(i + 1), 0xEE, n, i)));
    ProgramOne p;
    // 0x12A is cut to 0x2A, the number that the scripted requests and echoes carry.
    EXPECT_EQ(driver->ProgramOne_Get(0x12A, p), Base::no_errors); // the number's low byte
    EXPECT_EQ(commands(), ReadOrder());
    EXPECT_EQ(windows.at(0)->values, Progress(11));
    ExpectCleanedUp("Reading the program");
    EXPECT_EQ(p.header.bStepsCount, 2);
    EXPECT_EQ(p.steps[8].iGoalValue, 80); // every slot, whatever the count
    EXPECT_EQ(p.steps[8].bStepNumber, 8);
    EXPECT_EQ(p.relays.relays[3].programFunction, F::servo); // device code 4
}

TEST_P(K12XPrograms, ProgramReadWithoutProgressStillClosesItsWindow) {
    port.expect(0x80).reply(HeaderReply(order(), 0, 3));
    for (std::uint8_t i = 0; i < 9; ++i)
        port.expect(0x84, {3, i}).reply(StepReply(order(), 0, 3, i));
    port.expect(0x86).answer(Relay(order(), 0)).times(4);
    ProgramOne p;
    // With false the window is still created and closed but not shown, which is the second
    // argument of ExpectCleanedUp.
    EXPECT_EQ(driver->ProgramOne_Get(3, p, false), Base::no_errors);
    ExpectCleanedUp("Reading the program", false);
}

TEST_P(K12XPrograms, APartThatFailsOnceIsReadAgainAndTheTransferGoesOn) {
    // In a whole-program read a refused header counts as a failed attempt, whereas the
    // single-record call just returns the code.
    port.expect(0x80).reply(HeaderReply(order(), 0xFD, 3)); // refused: tried again
    port.expect(0x80).reply(HeaderReply(order(), 0, 3));
    for (std::uint8_t i = 0; i < 4; ++i)
        port.expect(0x84, {3, i}).reply(StepReply(order(), 0, 3, i));
    port.expect(0x84, {3, 4}).reply(StepReply(order(), 0, 3, 5)); // another slot's answer
    for (std::uint8_t i = 4; i < 9; ++i)
        port.expect(0x84, {3, i}).reply(StepReply(order(), 0, 3, i, 555));
    port.expect(0x86).answer(Relay(order(), 1)).times(2);
    port.expect(0x86).noReply(); // relay 2 lost: the relays are read again
    port.expect(0x86).answer(Relay(order(), 2)).times(4);
    ProgramOne p;
    EXPECT_EQ(driver->ProgramOne_Get(3, p), Base::no_errors);
    // Header 2; steps 4 good + 1 foreign + 5 good = 10; relays 2 good + 1 lost + 4 in the second
    // pass = 7.
    EXPECT_EQ(port.exchanges().size(), 2u + 10u + 7u);
    EXPECT_EQ(p.steps[4].iGoalValue, 555);
    // The foreign answer had put a failure into this step's errors. The second attempt must
    // replace it, or the transfer would fail on a step that was read correctly.
    EXPECT_EQ(p.steps[4].errors, Base::no_errors);
    // Bands, from the second pass, has replaced the segments read in the first.
    EXPECT_EQ(p.relays.relays[0].programFunction, F::bands);
    // A retry does not advance the progress or repeat a value.
    EXPECT_EQ(windows.at(0)->values, Progress(11));
    ExpectCleanedUp("Reading the program");
}

TEST_P(K12XPrograms, APartThatFailsTwiceRaisesWithTheSwitchRestoredAndTheWindowClosed) {
    port.expect(0x80).reply(HeaderReply(order(), 0, 3));
    for (std::uint8_t i = 0; i < 6; ++i)
        port.expect(0x84, {3, i}).reply(StepReply(order(), 0, 3, i));
    port.expect(0x84, {3, 6}).noReply().times(2);
    ProgramOne p;
    EXPECT_THROW(driver->ProgramOne_Get(3, p), Base::Exception_DeviceNotRespond);
    // 1 header + 6 steps + 2 attempts at slot 6 = 9.
    EXPECT_EQ(port.exchanges().size(), 9u); // and no relay read
    // The header and slots 0 to 5 make 7. The slot that failed is not counted.
    EXPECT_EQ(windows.at(0)->values, Progress(7));
    ExpectCleanedUp("Reading the program");
    // After the exception the caller's program is partly new, so it must not be taken for a
    // complete one.
    EXPECT_EQ(p.steps[5].bStepNumber, 5); // what was read stays
    EXPECT_EQ(p.header.bStepsCount, 2);

    // The same for the relays, the last part.
    port.reset();
    // ExpectCleanedUp wants exactly one window, so the log of the first transfer has to go.
    windows.clear();
    port.expect(0x80).reply(HeaderReply(order(), 0, 3));
    port.expect(0x84)
        .answer([this](const TestSupport::Exchange& e) -> std::optional<ByteVector> {
            return StepReply(order(), 0, e.request[0], e.request[1]);
        })
        .times(9);
    // The first pass loses relay 1. The second starts over at relay 0 and loses that, which makes
    // two failures of the same part even though different relays were lost.
    port.expect(0x86).answer(Relay(order(), 1));
    port.expect(0x86).noReply();
    port.expect(0x86).noReply();
    EXPECT_THROW(driver->ProgramOne_Get(3, p), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(port.problems(), "");
    // The last value is reported although the relays failed, so reaching 11 does not prove that
    // the transfer succeeded.
    EXPECT_EQ(windows.at(0)->values, Progress(11));
    ExpectCleanedUp("Reading the program");
}

// A program whose header says 20. The write test passes 21 to tell the two numbers apart. Goals
// run from 100 to 108, one for each slot.
ProgramOne SampleProgram() {
    ProgramOne p;
    p.header.clear(20, EProgramTypes::slope);
    p.header.validity = programValid;
    p.header.bStepsCount = 2;
    for (std::uint8_t i = 0; i < 9; ++i) {
        p.steps[i].clear(i);
        p.steps[i].iGoalValue = static_cast<std::int16_t>(100 + i);
    }
    p.relays.relays[0].clear(0, F::segments);
    p.relays.relays[0].segments.wStepSegments = 0x0003;
    return p;
}

TEST_P(K12XPrograms, ProgramWriteSendsHeaderNineSlotsAndFourRelays) {
    ProgramOne p = SampleProgram();
    port.expect(0x81).answer(Watch({0x00}));
    for (std::uint8_t i = 0; i < 9; ++i)
        port.expect(0x85).answer(Watch({0x00}));
    port.expect(0x87).answer(Watch({0x00})).times(3);
    port.expect(0x87).answer(Watch({0xFF})); // the result is the relays'
    // The 0xFF of the last relay is a success, so it is returned as the result and the relays are
    // not sent again.
    EXPECT_EQ(driver->ProgramOne_Set(21, p), Base::data_record_corrupted);
    std::vector<std::uint8_t> order{0x81};
    order.insert(order.end(), 9, 0x85);
    order.insert(order.end(), 4, 0x87);
    EXPECT_EQ(commands(), order);
    // Index 0 is the header, 1 to 9 are the steps and 10 to 13 the relays. In header and step
    // requests alike byte 2 is checked, but it is the program number in the first and the slot in
    // the second.
    const auto& x = port.exchanges();
    EXPECT_EQ(x[0].request[2], 20); // the header's own number
    for (std::uint8_t i = 0; i < 9; ++i) {
        EXPECT_EQ(x[1u + i].request[1], 21) << int(i); // steps to the argument's number
        EXPECT_EQ(x[1u + i].request[2], i) << int(i);
    }
    for (std::uint8_t i = 0; i < 4; ++i)
        EXPECT_EQ(x[10u + i].request[1], 21);
    EXPECT_EQ(windows.at(0)->values, Progress(11));
    ExpectCleanedUp("Writing the program");
}

TEST_P(K12XPrograms, ProgramWriteDeniedAtTheHeaderWritesNothingMore) {
    ProgramOne p = SampleProgram();
    port.expect(0x81).reply({0xFE});
    // A denial at the header ends the write at once and comes back as the result, with no second
    // attempt and no exception. No part is counted as done, so the progress stays empty.
    EXPECT_EQ(driver->ProgramOne_Set(20, p, false), Base::write_access_denied);
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0x81}));
    EXPECT_TRUE(windows.at(0)->values.empty());
    ExpectCleanedUp("Writing the program", false);
}

TEST_P(K12XPrograms, ProgramWriteGoesOnPastALockedHeaderAndRaisesWhenTheStepsAreRefusedTwice) {
    ProgramOne p = SampleProgram();
    // Unlike 0xFE, 0xFA at the header does not stop the write, and the header counts as done:
    // progress 1. The same answer to a step is a failure, tried once more and then raised.
    port.expect(0x81).reply({0xFA});
    port.expect(0x85).reply({0xFA}).times(2);
    EXPECT_THROW(driver->ProgramOne_Set(20, p), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0x81, 0x85, 0x85}));
    EXPECT_EQ(windows.at(0)->values, Progress(1));
    ExpectCleanedUp("Writing the program");
}

TEST_P(K12XPrograms, ProgramWriteRetriesEachLostPartOnce) {
    ProgramOne p = SampleProgram();
    port.expect(0x81).noReply();
    port.expect(0x81).reply({0x00});
    port.expect(0x85).reply({0x00}).times(3);
    port.expect(0x85).noReply();
    port.expect(0x85).reply({0x00}).times(6);
    port.expect(0x87).noReply(); // the relays again from the first
    port.expect(0x87).reply({0x00}).times(4);
    EXPECT_EQ(driver->ProgramOne_Set(20, p), Base::no_errors);
    // Header 2; steps 3 + 1 lost + 6 = 10; relays 1 lost + 4 = 5.
    EXPECT_EQ(port.exchanges().size(), 2u + 10u + 5u);
    // Exchanges 0 and 1 are the header and 2 to 4 the slots 0 to 2, so 5 is the lost attempt at
    // slot 3 and 6 its repeat.
    EXPECT_EQ(port.exchanges()[5].request[2], 3); // slot 3 sent twice
    EXPECT_EQ(port.exchanges()[6].request[2], 3);
    ExpectCleanedUp("Writing the program");

    port.reset();
    windows.clear();
    // Two lost headers raise an exception, while the denial in the test above is returned as a
    // code.
    port.expect(0x81).noReply().times(2);
    EXPECT_THROW(driver->ProgramOne_Set(20, p), Base::Exception_DeviceNotRespond);
    ExpectCleanedUp("Writing the program");

    port.reset();
    windows.clear();
    port.expect(0x81).reply({0x00});
    port.expect(0x85).reply({0x00}).times(9);
    // Both passes send all four relays, since a refusal does not cut a pass short. The first ends
    // in index_out_of_range, the second in write_access_denied, and that second failure raises.
    port.expect(0x87).reply({0x00});
    port.expect(0x87).reply({0xFD}).times(3); // relay 1 refused
    port.expect(0x87).reply({0x00});
    port.expect(0x87).reply({0xFE}).times(3);
    EXPECT_THROW(driver->ProgramOne_Set(20, p), Base::Exception_DeviceNotRespond);
    EXPECT_EQ(windows.at(0)->values, Progress(11));
    ExpectCleanedUp("Writing the program");
}

} // namespace
