// The frame of the P9GK driver: construction from the generic driver (also
// from one whose channel is closed), what every operation does when the
// exchange fails, short replies, and the family-derivation decoder.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "P9GKFixture.h"
#include "driverp9gk/RecordsAccess.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;
using namespace TestSupport;
using P9GKTest::ByteVector;
using P9GKTest::P9GKIdentity;

namespace {

// ---- construction ----

class P9GKConstruction : public ::testing::TestWithParam<Order> {
protected:
    // The line is declared before the port: members are initialised in the order of their
    // declaration, and the reference below is taken from the line.
    ScriptedLine line{1};
    ScriptedPort& port = line.port();
};
P9GK_BOTH_ORDERS(P9GKConstruction);

// The generic driver identifies the device once for itself, then the P9GK driver built from it
// does so again instead of taking over the result. Both identifications are scripted, but only the
// second one is counted.
TEST_P(P9GKConstruction, IdentifiesAgainThenReadsTheLoginStatesOnce) {
    ExpectIdentification(port, P9GKIdentity(GetParam(), 0x2B));
    DeviceDriverBase base(line.envelope(), true);
    // Drops what the generic driver exchanged. Without it the count of four below would include
    // its exchanges too.
    port.reset();

    // 0x2B is binary 0010 1011: the low three bits are 3 (dfd_calendar), bit 3 is CanAcquire and
    // bit 5 is CanRecordProcessState. The expectations at the end of the test rest on this value.
    ExpectIdentification(port, P9GKIdentity(GetParam(), 0x2B));
    // front panel at level 1, serial line at level 3
    port.expect(0xF2, {}).reply({1, 0, 0, 0, 3, 0, 0, 0});
    DeviceDriverP9GK driver(base);

    EXPECT_EQ(port.problems(), "");
    // Three exchanges identify the device, in the order 0x00, 0x04, 0x02. The fourth asks for the
    // login states, whose reply of 8 bytes is two states of four bytes each.
    ASSERT_EQ(port.exchanges().size(), 4u);
    EXPECT_EQ(port.exchanges()[0].command, 0x00);
    EXPECT_EQ(port.exchanges()[1].command, 0x04);
    EXPECT_EQ(port.exchanges()[2].command, 0x02);
    EXPECT_EQ(port.exchanges()[3].command, 0xF2);
    EXPECT_EQ(port.exchanges()[3].capacity, 8u);
    EXPECT_EQ(driver.Device_Get(), p9gk);
    // The level active is the serial line's, taken from byte 4 of the reply (3). The front panel's
    // level at byte 0 (1) would have given level_staff.
    EXPECT_EQ(driver.LevelActive(), level_technology);
    // Both drivers hold the same channel envelope, so a close through one holder also reaches the
    // other.
    EXPECT_EQ(driver.ComChannel_Get(), base.ComChannel_Get());
    EXPECT_EQ(driver.FamilyDerivation().ControlType(), dfd_calendar);
    EXPECT_TRUE(driver.FamilyDerivation().CanAcquire());
    EXPECT_TRUE(driver.FamilyDerivation().CanRecordProcessState());
}

TEST_P(P9GKConstruction, UnansweredLoginStatesStillBuildTheDriver) {
    ExpectIdentification(port, P9GKIdentity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    ExpectIdentification(port, P9GKIdentity(GetParam()));
    // Only the login states go unanswered. The identification before them succeeded, so the device
    // stays p9gk and just the level falls back to level_logout.
    port.expect(0xF2).noReply();
    DeviceDriverP9GK driver(base);
    EXPECT_EQ(port.problems(), "");
    EXPECT_EQ(driver.LevelActive(), level_logout);
    EXPECT_EQ(driver.Device_Get(), p9gk);
}

TEST_P(P9GKConstruction, ADeviceThatNoLongerAnswersIsStillAskedForItsLoginStates) {
    ExpectIdentification(port, P9GKIdentity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    port.reset();
    // An unanswered 0x00 is tried a second time, through expectP9, and identification ends there:
    // no 0x04 or 0x02 is scripted. The read of the login states, 0xF2, still follows.
    port.expect(0x00).noReply();
    port.expectP9(0x00).noReply();
    port.expect(0xF2).noReply();
    DeviceDriverP9GK driver(base);
    EXPECT_EQ(port.problems(), "");
    // The name is qualified because P9GK has a `none` of its own, and with both namespaces opened
    // above the bare name would be ambiguous.
    EXPECT_EQ(driver.Device_Get(), Corvane::Controlers::none);
    EXPECT_EQ(driver.LevelActive(), level_logout);
}

// Every operation of a driver without a channel fails with the read or write
// failure, leaves what it was given alone and sends nothing.
void ExpectEverythingFailsCleanly(DeviceDriverP9GK& driver, ScriptedPort& port) {
    EXPECT_EQ(driver.Device_Get(), Corvane::Controlers::none);
    // Filled with values unlike the defaults, so that a failed read which cleared or overwrote a
    // field would show in the comparison.
    ProducerSettings producer{operation_fail, 1, 2, 3, 4, mode_rs485, 512};
    const ProducerSettings producerBefore = producer;
    std::int32_t count = 9;
    AccessLevelOne_Password password{level_staff, 1234};
    AccessLevel_LogResult result;
    AccessLevel_LogsStates states;
    AccessLevelOne_Settings level;
    ControlParam_Group_Settings group;
    DeviceCommunication_Settings communication;
    SerialCommunication_BaudRate rate;
    EXPECT_EQ(driver.ProducerSettings_Get(producer), read_data_fail);
    EXPECT_EQ(producer, producerBefore);
    EXPECT_EQ(driver.ProducerSettings_Set(producer), write_data_fail);
    EXPECT_EQ(driver.SerialCommunication_BaudRate_Count(count), read_data_fail);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(driver.SerialCommunication_BaudRate_Get(0, rate), read_data_fail);
    EXPECT_EQ(driver.AccessLevel_Login(password, result), write_data_fail);
    // The login is the one call here that also reports through its record: the failure is both
    // returned and stored in result.errors.
    EXPECT_EQ(result.errors, write_data_fail);
    EXPECT_EQ(driver.AccessLevel_Logout(), write_data_fail);
    EXPECT_EQ(driver.AccessLevelOne_Password_Set(password), write_data_fail);
    EXPECT_EQ(driver.AccessLevel_LogsStates_Get(states), read_data_fail);
    EXPECT_EQ(driver.AccessLevelOne_Settings_Get(level_staff, level), read_data_fail);
    EXPECT_EQ(driver.AccessLevelOne_Settings_Set(level), write_data_fail);
    EXPECT_EQ(driver.ControlParam_Group_Settings_Get(0, group), read_data_fail);
    EXPECT_EQ(driver.ControlParam_Group_Settings_Set(group), write_data_fail);
    EXPECT_EQ(driver.DeviceCommunication_Settings_Get(communication), read_data_fail);
    EXPECT_EQ(driver.DeviceCommunication_Settings_Set(communication), write_data_fail);
    EXPECT_EQ(driver.LevelActive(), level_logout);
    // Holds only if the caller reset the port after building the generic driver, since that
    // identification is recorded as well.
    EXPECT_TRUE(port.exchanges().empty());
}

TEST_P(P9GKConstruction, FromADriverWhoseChannelIsClosedEveryExchangeFailsCleanly) {
    // Closed through the registry (the envelope emptied for every holder).
    ExpectIdentification(port, P9GKIdentity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    // The generic driver still holds the envelope here, but there is no channel in it any more.
    // The next test covers the other case, a driver that holds no envelope at all.
    line.closeChannel(line.envelope());
    port.reset();
    DeviceDriverP9GK driver(base);
    ExpectEverythingFailsCleanly(driver, port);
}

TEST_P(P9GKConstruction, FromADriverThatHandedItsChannelBackEveryExchangeFailsCleanly) {
    ExpectIdentification(port, P9GKIdentity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    base.ComChannel_Close();
    port.reset();
    DeviceDriverP9GK driver(base);
    // The new driver copies the missing envelope as a null pointer, so each operation has to cope
    // with null as well as with an emptied envelope.
    EXPECT_EQ(driver.ComChannel_Get(), nullptr);
    ExpectEverythingFailsCleanly(driver, port);
}

// The driver shares its envelope with the generic driver it was built from:
// once either closes it, nothing reaches the line any more.
TEST_P(P9GKConstruction, AChannelClosedAfterConstructionIsNeverReached) {
    ExpectIdentification(port, P9GKIdentity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    ExpectIdentification(port, P9GKIdentity(GetParam()));
    // Eight zero bytes are a complete answer to the login states, so construction runs to its end
    // before the channel is closed.
    port.expect(0xF2).reply(ByteVector(8, 0));
    DeviceDriverP9GK driver(base);
    line.closeChannel(line.envelope());
    // Forgets the exchanges of both constructions, so that the empty list at the end speaks only
    // for the calls made after the close.
    port.reset();

    ProducerSettings producer;
    producer.errors = operation_fail;
    DeviceCommunication_Settings communication;
    AccessLevelOne_Password password{level_staff, 1234};
    AccessLevel_LogResult result;
    EXPECT_EQ(driver.ProducerSettings_Get(producer), read_data_fail);
    // The marker set before the call is still there: a failed read reports by its result alone and
    // does not store the failure in the record.
    EXPECT_EQ(producer.errors, operation_fail);
    EXPECT_EQ(driver.DeviceCommunication_Settings_Set(communication), write_data_fail);
    EXPECT_EQ(driver.AccessLevel_Login(password, result), write_data_fail);
    EXPECT_TRUE(port.exchanges().empty());
}

// ---- failed exchanges ----

class P9GKFrame : public P9GKTest::P9GKDriver {};
P9GK_BOTH_ORDERS(P9GKFrame);

// A read whose exchange fails returns read_data_fail and leaves the record as
// the caller filled it.
template <class R, class Call> std::function<bool(DeviceDriverP9GK&)> Untouched(R filled, Call call) {
    // Both values are captured by copy, because the returned function outlives the parameters of
    // Untouched. Each run works on a fresh copy and compares it with the original, so `filled`
    // itself never changes.
    return [filled, call](DeviceDriverP9GK& d) {
        R record = filled;
        const KaErrors result = call(d, record);
        return result == read_data_fail && record == filled;
    };
}

TEST_P(P9GKFrame, AFailedReadChangesNothing) {
    // Each entry pairs a name for the trace with a check. The lambdas take `auto&`, so the record
    // type is fixed by the value given to Untouched and need not be repeated.
    const std::pair<const char*, std::function<bool(DeviceDriverP9GK&)>> reads[] = {
        {"login states", Untouched(AccessLevel_LogsStates{{level_staff, level_staff, 7, 8},
                                                          {level_service, level_staff, 9, 10}},
                                   [](auto& d, auto& r) { return d.AccessLevel_LogsStates_Get(r); })},
        {"level settings",
         Untouched(AccessLevelOne_Settings{operation_fail, level_service, true, true, 3, 4},
                   [](auto& d, auto& r) { return d.AccessLevelOne_Settings_Get(level_staff, r); })},
        {"control group",
         Untouched(ControlParam_Group_Settings{operation_fail, 1, 2, 3, 4, 5, controlType_PI, 7, 8, 9, 10},
                   [](auto& d, auto& r) { return d.ControlParam_Group_Settings_Get(0, r); })},
        {"producer", Untouched(ProducerSettings{operation_fail, 1, 2, 3, 4, mode_rs485, 1024},
                               [](auto& d, auto& r) { return d.ProducerSettings_Get(r); })},
        {"communication", Untouched(DeviceCommunication_Settings{operation_fail, 5, 6},
                                    [](auto& d, auto& r) { return d.DeviceCommunication_Settings_Get(r); })},
        {"baud rate", Untouched(SerialCommunication_BaudRate{"x", 1, 2},
                                [](auto& d, auto& r) { return d.SerialCommunication_BaudRate_Get(0, r); })},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        // Any command is accepted here, since the test is about the failure and not about which
        // command each read sends.
        port.expectAny().noReply();
        EXPECT_TRUE(read(*driver));
    }
    port.expectAny().noReply();
    // A count is an integer and not a record, so it is checked apart: 42 must survive the failed
    // exchange.
    std::int32_t n = 42;
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Count(n), read_data_fail);
    EXPECT_EQ(n, 42);
    // A count is asked for with the single byte 0xFF as its request.
    EXPECT_EQ(sent(), ByteVector{0xFF});
}

TEST_P(P9GKFrame, AFailedWriteIsWriteDataFail) {
    AccessLevelOne_Password password{level_staff, 1};
    AccessLevelOne_Settings level;
    ControlParam_Group_Settings group;
    ProducerSettings producer;
    DeviceCommunication_Settings communication;
    // The lambdas capture by reference, so the records above must live until the loop has run.
    // Their contents do not matter, as no write gets an answer.
    const std::pair<const char*, std::function<KaErrors()>> writes[] = {
        {"logout", [&] { return driver->AccessLevel_Logout(); }},
        {"password", [&] { return driver->AccessLevelOne_Password_Set(password); }},
        {"level settings", [&] { return driver->AccessLevelOne_Settings_Set(level); }},
        {"control group", [&] { return driver->ControlParam_Group_Settings_Set(group); }},
        {"producer", [&] { return driver->ProducerSettings_Set(producer); }},
        {"communication", [&] { return driver->DeviceCommunication_Settings_Set(communication); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        port.expectAny().noReply();
        EXPECT_EQ(write(), write_data_fail);
        EXPECT_EQ(port.last().capacity,
                  port.last().command == 0xF0 ? 2u : 1u); // a login answers with the level too
    }
}

// A device that answers with fewer bytes than the record holds: what is
// missing reads as zero, never as what an earlier reply left behind.
TEST_P(P9GKFrame, AShortReplyDecodesTheMissingBytesAsZero) {
    // Fills all 16 bytes with values other than zero after the group index, so that anything left
    // in a buffer by this reply would be seen in the next one.
    port.expect(0x26).reply(
        bytes().u8(0).u8(0).u8(9).u8(8).u8(7).u8(6).u8(5).u8(0).i16(-5).i16(6).i16(7).i16(8));
    ControlParam_Group_Settings full;
    ASSERT_EQ(driver->ControlParam_Group_Settings_Get(0, full), no_errors);
    EXPECT_EQ(full.iAllowedValueDelay_Rise, 8);

    port.expect(0x26).reply({0x00, 0x00, 0x04});
    // Starts from the full record, so a decoder that skipped missing bytes would leave the old
    // values standing. Of the three bytes received, the 0x04 at byte 2 becomes the first constant
    // and all behind it reads as 0, the control type as controlType_None.
    ControlParam_Group_Settings partial = full;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(0, partial), no_errors);
    EXPECT_EQ(partial, (ControlParam_Group_Settings{no_errors, 0, 4, 0, 0, 0, controlType_None, 0, 0, 0, 0}));

    // A login answered by a status byte alone grants nothing: without the
    // level the answer is no login, and the level active stays.
    const auto before = driver->LevelActive();
    port.expect(0xF0).reply({0x00});
    AccessLevelOne_Password password{level_service, 4444};
    AccessLevel_LogResult result{operation_fail, level_producer};
    EXPECT_EQ(driver->AccessLevel_Login(password, result), write_data_fail);
    EXPECT_EQ(result.errors, write_data_fail);
    // Only the errors field is written: the level the caller had put there stays, as no level was
    // received.
    EXPECT_EQ(result.level, level_producer);
    EXPECT_EQ(driver->LevelActive(), before);
}

// ---- the family derivation ----

TEST(P9GKFamilyDerivations, DecodeTheControlKindAndTheFeatureBits) {
    // A plain TEST and not one for each byte order, since a single byte decides everything here.
    struct Case {
        std::uint8_t byte;
        EFamilyDerivationsControl control;
        bool acquire, relayTimes, processState;
    };
    // The low three bits are the control kind; bits 3, 4 and 5 are acquisition, relay times and
    // process state. So 0x3A (0011 1010) is kind 2 with all three features, while 0xC7 (1100 0111)
    // is kind 7 with none: bits 6 and 7 change no answer.
    const Case cases[] = {
        {0x00, dfd_none, false, false, false},
        {0x01, dfd_one_value, false, false, false},
        {0x02, dfd_program, false, false, false},
        {0x0B, dfd_calendar, true, false, false},
        {0x14, dfd_equiterm, false, true, false},
        {0x23, dfd_calendar, false, false, true},
        {0x3A, dfd_program, true, true, true},
        {0xC7, static_cast<EFamilyDerivationsControl>(7), false, false, false}, // unnamed kinds pass through
        {0xFD, static_cast<EFamilyDerivationsControl>(5), true, true, true},
    };
    for (const auto& c : cases) {
        // Cast to int so that the trace prints a number; a std::uint8_t would be printed as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.byte));
        const FamilyDerivations d(c.byte);
        EXPECT_EQ(d.bFamilyDerivation, c.byte);
        EXPECT_EQ(d.ControlType(), c.control);
        EXPECT_EQ(d.CanAcquire(), c.acquire);
        EXPECT_EQ(d.CanRecordRelayTimes(), c.relayTimes);
        EXPECT_EQ(d.CanRecordProcessState(), c.processState);
    }
    EXPECT_EQ(FamilyDerivations().ControlType(), dfd_none);
}

TEST(P9GKLogStateCopy, CopiesOneStateAndIgnoresAMissingSource) {
    P9GK::Wire::SAccessLevel_LogState wire{};
    // Four single bytes, hence no byte order: 4 becomes level_service, 1 becomes level_staff, and
    // 17 and 30 are copied as they are.
    wire.bytes = {4, 1, 17, 30};
    AccessLevel_LogState state{level_staff, level_staff, 1, 2};
    AccessLevel_LogsState_Copy(state, &wire);
    EXPECT_EQ(state, (AccessLevel_LogState{level_service, level_staff, 17, 30}));
    // A null source is a call without effect, so the values of the copy before it must still be
    // there.
    AccessLevel_LogsState_Copy(state, nullptr);
    EXPECT_EQ(state, (AccessLevel_LogState{level_service, level_staff, 17, 30}));
}

} // namespace
