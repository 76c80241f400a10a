// The frame of the K12X driver: construction from the generic driver, what
// every operation does when the exchange fails or the channel is gone,
// short replies, and the program relays' function codes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "K12XFixture.h"
#include "RelayCodes.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12X;
using namespace TestSupport;
using K12XTest::ByteVector;
using K12XTest::K12XIdentity;

namespace {

// ---- construction ----

class K12XConstruction : public ::testing::TestWithParam<Order> {
protected:
    // line has to stay above port: members are initialised in declaration order, and port is a
    // reference obtained from line.
    ScriptedLine line{1};
    ScriptedPort& port = line.port();
};
K12X_BOTH_ORDERS(K12XConstruction);

TEST_P(K12XConstruction, IdentifiesAgainThenReadsTheLoginStatesOnce) {
    // The generic driver identifies the device first. port.reset() then drops those exchanges from
    // the record, so the four counted below belong to the K12X constructor: three for
    // identification, then the login states at index 3.
    ExpectIdentification(port, K12XIdentity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    port.reset();

    ExpectIdentification(port, K12XIdentity(GetParam()));
    // front panel at level 1, serial line at level 3
    port.expect(0xF2, {}).reply({1, 0, 0, 0, 3, 0, 0, 0});
    DeviceDriverK12X driver(base);

    EXPECT_EQ(port.problems(), "");
    ASSERT_EQ(port.exchanges().size(), 4u);
    EXPECT_EQ(port.exchanges()[0].command, 0x00);
    EXPECT_EQ(port.exchanges()[3].command, 0xF2);
    EXPECT_EQ(port.exchanges()[3].capacity, 8u);
    EXPECT_EQ(driver.Device_Get(), k12X);
    // The reply holds two four-byte halves, front panel first. The active level is taken from the
    // serial line's half: the 3 at byte 4 decides, not the 1 at byte 0.
    EXPECT_EQ(driver.LevelActive(), level_technology);
    EXPECT_EQ(driver.ComChannel_Get(), base.ComChannel_Get());
    EXPECT_EQ(DeviceDriverK12X::SSR_FUNCT_COUNT, 6);
}

TEST_P(K12XConstruction, UnansweredLoginStatesStillBuildTheDriver) {
    ExpectIdentification(port, K12XIdentity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    ExpectIdentification(port, K12XIdentity(GetParam()));
    // Silence on 0xF2 does not make construction fail: the driver is built and reports
    // level_logout, having no login state to go by.
    port.expect(0xF2).noReply();
    DeviceDriverK12X driver(base);
    EXPECT_EQ(port.problems(), "");
    EXPECT_EQ(driver.LevelActive(), level_logout);
}

// The driver shares its envelope with the generic driver it was built from:
// once either closes it, nothing reaches the line any more.
TEST_P(K12XConstruction, AChannelClosedByTheOtherDriverIsNeverReached) {
    ExpectIdentification(port, K12XIdentity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    ExpectIdentification(port, K12XIdentity(GetParam()));
    port.expect(0xF2).reply(ByteVector(8, 0));
    DeviceDriverK12X driver(base);
    // Closing goes through the shared envelope while both drivers are alive. The reset after it
    // clears the construction exchanges; without it the empty() check at the end could not show
    // that the calls below sent nothing.
    line.closeChannel(line.envelope());
    port.reset();

    ProducerSettings producer;
    // operation_fail and the 9 are marks: neither may change when a read cannot reach the line.
    // Reads then return read_data_fail and writes write_data_fail, the same results as for an
    // exchange without a reply.
    producer.errors = operation_fail;
    std::int32_t count = 9;
    AccessLevelOne_Password password{level_staff, 1234};
    AccessLevel_LogResult result;
    EXPECT_EQ(driver.ProducerSettings_Get(producer), read_data_fail);
    EXPECT_EQ(producer.errors, operation_fail);
    EXPECT_EQ(driver.ProducerSettings_Set(producer), write_data_fail);
    EXPECT_EQ(driver.SerialCommunication_BaudRate_Count(count), read_data_fail);
    EXPECT_EQ(count, 9);
    // A login counts as a write, and unlike the failed reads it does fill its record:
    // result.errors takes the returned code.
    EXPECT_EQ(driver.AccessLevel_Login(password, result), write_data_fail);
    EXPECT_EQ(result.errors, write_data_fail);
    EXPECT_EQ(driver.Test_ExecuteTest(), write_data_fail);
    EXPECT_TRUE(port.exchanges().empty());
}

// ---- failed exchanges ----

class K12XFrame : public K12XTest::K12XDriver {};
K12X_BOTH_ORDERS(K12XFrame);

// A read whose exchange fails returns read_data_fail and leaves the record as
// the caller filled it.
template <class R, class Call> std::function<bool(DeviceDriverK12X&)> Untouched(R filled, Call call) {
    // filled and call are captured by value because the returned function outlives this call. A
    // fresh copy of filled goes to the driver each time and the original stays behind for
    // comparison, so a record passes only if its operator== sees no difference.
    return [filled, call](DeviceDriverK12X& d) {
        R record = filled;
        const KaErrors result = call(d, record);
        return result == read_data_fail && record == filled;
    };
}

TEST_P(K12XFrame, AFailedReadChangesNothing) {
    // The numbers in these records are nonzero, so a driver that cleared or decoded into the
    // record before checking the exchange would break the comparison. The generic lambdas let one
    // helper serve different record types; a new read needs its own row to be covered.
    const std::pair<const char*, std::function<bool(DeviceDriverK12X&)>> reads[] = {
        {"login states", Untouched(AccessLevel_LogsStates{{level_staff, level_staff, 7, 8},
                                                          {level_service, level_staff, 9, 10}},
                                   [](auto& d, auto& r) { return d.AccessLevel_LogsStates_Get(r); })},
        {"level settings",
         Untouched(AccessLevelOne_Settings{operation_fail, level_service, true, true, 3, 4},
                   [](auto& d, auto& r) { return d.AccessLevelOne_Settings_Get(level_staff, r); })},
        {"control group",
         Untouched(ControlParam_Group_Settings{operation_fail, 1, 2, 3, 4, 5, 6, controlType_PI, 7, 8, 9, 10},
                   [](auto& d, auto& r) { return d.ControlParam_Group_Settings_Get(0, r); })},
        {"producer", Untouched(ProducerSettings{operation_fail, input_current, 1, 2, 3, 4, mode_rs485, 1},
                               [](auto& d, auto& r) { return d.ProducerSettings_Get(r); })},
        {"sensor", Untouched(
                       InputsAnalog_SensorParametersTable{
                           7, "PT100", convertion_linear, {1, 2}, {1, 2, 3, 4, 5, 6, 7, 8}},
                       [](auto& d, auto& r) { return d.InputsAnalog_SensorParametersTable_Get(0, r); })},
        {"analog input",
         Untouched(InputsAnalog_ChannelSettings{operation_fail, 3, 4, 5, 6, 7, 8, 9, 10},
                   [](auto& d, auto& r) { return d.InputsAnalog_ChannelSettings_Get(0, r); })},
        {"analog input calibration",
         Untouched(InputsAnalog_ChannelCalibration{operation_fail, 1, 2, 3, 1.5f, 2.5f},
                   [](auto& d, auto& r) { return d.InputsAnalog_ChannelCalibration_Get(0, 0, r); })},
        {"binary input",
         Untouched(InputsBinary_ChannelSettings{operation_fail, 1, 2, 3},
                   [](auto& d, auto& r) { return d.InputsBinary_ChannelSettings_Get(0, r); })},
        {"binary input function",
         Untouched(InputsBinary_ChannelFunction{"IN"},
                   [](auto& d, auto& r) { return d.InputsBinary_ChannelFunction_Get(0, r); })},
        {"relay", Untouched(OutputsBinary_ChannelSettings{operation_fail, 1, servo, 3},
                            [](auto& d, auto& r) { return d.OutputsBinary_ChannelSettings_Get(0, r); })},
        {"relay function",
         Untouched(OutputsBinary_ChannelFunction{bands, "BAND"},
                   [](auto& d, auto& r) { return d.OutputsBinary_ChannelFunction_Get(0, r); })},
        {"analog output",
         Untouched(OutputsAnalog_ChannelSettings{operation_fail, 1, cooler, 3},
                   [](auto& d, auto& r) { return d.OutputsAnalog_ChannelSettings_Get(0, r); })},
        {"analog output calibration",
         Untouched(OutputsAnalog_ChannelCalibration{operation_fail, 1, 2, 3.5f},
                   [](auto& d, auto& r) { return d.OutputsAnalog_ChannelCalibration_Get(0, r); })},
        {"analog output function",
         Untouched(OutputsAnalog_ChannelFunction{"OUT"},
                   [](auto& d, auto& r) { return d.OutputsAnalog_ChannelFunction_Get(0, r); })},
        {"communication", Untouched(DeviceCommunication_Settings{operation_fail, 5, 6},
                                    [](auto& d, auto& r) { return d.DeviceCommunication_Settings_Get(r); })},
        {"baud rate", Untouched(SerialCommunication_BaudRate{"x", 1, 2},
                                [](auto& d, auto& r) { return d.SerialCommunication_BaudRate_Get(0, r); })},
        {"error states",
         Untouched(ErrorStates{1, 2, 3, 4}, [](auto& d, auto& r) { return d.Test_ErrorStates_Get(r); })},
    };
    // One silent exchange is scripted per row. expectAny() accepts whichever command the read
    // sends, since this test is about the result and not the request, and the trace names the row
    // that failed.
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        port.expectAny().noReply();
        EXPECT_TRUE(read(*driver));
    }

    using Count = KaErrors (DeviceDriverK12X::*)(std::int32_t&);
    const Count counts[] = {&DeviceDriverK12X::InputsAnalog_SensorParametersTable_Count,
                            &DeviceDriverK12X::InputsBinary_ChannelFunction_Count,
                            &DeviceDriverK12X::OutputsBinary_ChannelFunction_Count,
                            &DeviceDriverK12X::OutputsAnalog_ChannelFunction_Count,
                            &DeviceDriverK12X::SerialCommunication_BaudRate_Count};
    // The counts fail by the same rule as the records: the 42 stays. The request is the single
    // byte 0xFF, which stands where an entry read sends its index.
    for (const auto count : counts) {
        port.expectAny().noReply();
        std::int32_t n = 42;
        EXPECT_EQ((driver.get()->*count)(n), read_data_fail);
        EXPECT_EQ(n, 42);
        EXPECT_EQ(sent(), ByteVector{0xFF});
    }
}

TEST_P(K12XFrame, AFailedWriteIsWriteDataFail) {
    AccessLevelOne_Password password{level_staff, 1};
    AccessLevelOne_Settings level;
    ControlParam_Group_Settings group;
    ProducerSettings producer;
    InputsAnalog_ChannelSettings analogIn;
    InputsAnalog_ChannelCalibration analogInCal;
    InputsBinary_ChannelSettings binaryIn;
    OutputsBinary_ChannelSettings relay;
    OutputsAnalog_ChannelSettings analogOut;
    OutputsAnalog_ChannelCalibration analogOutCal;
    DeviceCommunication_Settings communication;
    // The lambdas hold references to the records above, so those must live until the loop below
    // has run. The records keep their initial values, because with no answer from the device only
    // the result of the call matters here.
    const std::pair<const char*, std::function<KaErrors()>> writes[] = {
        {"logout", [&] { return driver->AccessLevel_Logout(); }},
        {"password", [&] { return driver->AccessLevelOne_Password_Set(password); }},
        {"level settings", [&] { return driver->AccessLevelOne_Settings_Set(level); }},
        {"control group", [&] { return driver->ControlParam_Group_Settings_Set(group); }},
        {"producer", [&] { return driver->ProducerSettings_Set(producer); }},
        {"analog input", [&] { return driver->InputsAnalog_ChannelSettings_Set(0, analogIn); }},
        {"analog input calibration",
         [&] { return driver->InputsAnalog_ChannelCalibration_Set(analogInCal); }},
        {"binary input", [&] { return driver->InputsBinary_ChannelSettings_Set(0, binaryIn); }},
        {"relay", [&] { return driver->OutputsBinary_ChannelSettings_Set(0, relay); }},
        {"analog output", [&] { return driver->OutputsAnalog_ChannelSettings_Set(0, analogOut); }},
        {"analog output calibration",
         [&] { return driver->OutputsAnalog_ChannelCalibration_Set(0, analogOutCal); }},
        {"communication", [&] { return driver->DeviceCommunication_Settings_Set(communication); }},
        {"self test", [&] { return driver->Test_ExecuteTest(); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        port.expectAny().noReply();
        EXPECT_EQ(write(), write_data_fail);
        // capacity is the room the driver offered for the reply, so it can be checked though none
        // came: one byte for the status, two for command 0xF0.
        EXPECT_EQ(port.last().capacity,
                  port.last().command == 0xF0 ? 2u : 1u); // a login answers with the level too
    }
}

// A device that answers with fewer bytes than the record holds: what is
// missing reads as zero, never as what an earlier reply left behind.
TEST_P(K12XFrame, AShortReplyDecodesTheMissingBytesAsZero) {
    // A complete reply is 16 bytes: status, channel, the value 9, a filler and six 16-bit values
    // from -5 to 10. It leaves nonzero bytes behind for the short reply to be tested against.
    port.expect(0x32).reply(bytes().u8(0).u8(0).u8(9).u8(0).i16(-5).i16(6).i16(7).i16(8).i16(9).i16(10));
    InputsAnalog_ChannelSettings full;
    ASSERT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, full), no_errors);
    EXPECT_EQ(full.iValueDefBounds_Max, 10);

    port.expect(0x32).reply({0x00, 0x00, 0x04});
    // Starting from a copy of full exposes a decoder that skips missing bytes: the old values
    // would survive. The three bytes sent give status 0, channel 0 and 4; the six values after
    // them become 0, and the short length alone is not reported as an error.
    InputsAnalog_ChannelSettings partial = full;
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, partial), no_errors);
    EXPECT_EQ(partial, (InputsAnalog_ChannelSettings{no_errors, 0, 4, 0, 0, 0, 0, 0, 0}));
}

// ---- the program relays' function codes ----

TEST(K12XRelayFunctions, TranslateBothWays) {
    using P = RelayCodes;
    struct Case {
        ERelayProgramFunctions function;
        std::uint8_t code; // on the way to the device
    };
    // The codes are not the enum's own numbers. The output settings carry bands, servo and cooler
    // as 8, 9 and 11, while here they become 2, 4 and 5. Functions without a code, and values
    // outside the enum such as 99, go out as 0.
    const Case cases[] = {{K12X::none, 0},
                          {Rplus0, 0},
                          {Rplus1, 0},
                          {Rminus0, 0},
                          {Rminus1, 0},
                          {protect, 0},
                          {programStop, 0},
                          {segments, 1},
                          {bands, 2},
                          {servo, 4},
                          {watching, 3},
                          {cooler, 5},
                          {static_cast<ERelayProgramFunctions>(99), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.function));
        EXPECT_EQ(P::ToMcu(c.function), c.code);
        // Only nonzero codes can be turned back. Code 0 is shared, so protect becomes 0 and
        // returns as none, which the check after the loop covers.
        if (c.code != 0) {
            EXPECT_EQ(P::FromMcu(c.code), c.function);
        }
    }
    EXPECT_EQ(P::FromMcu(0), K12X::none);
    // Codes above 5 read as none. The counter is an int because a std::uint8_t wraps from 255 to 0
    // and would never end a loop with code <= 255.
    for (int code = 6; code <= 255; ++code)
        EXPECT_EQ(P::FromMcu(static_cast<std::uint8_t>(code)), K12X::none);
}

} // namespace

namespace {

// Settings replies decode their status byte with the read decoder (a write
// denial or a login code there means nothing: no_errors); write replies and
// the binary input's function entries with the write decoder.
TEST_P(K12XFrame, EachReplyDecodesItsStatusWithItsOwnDecoder) {
    // K12XFrame is visible here because the unnamed namespaces of one source file are the same
    // namespace.
    struct Status {
        std::uint8_t byte;
        KaErrors read, write;
    };
    // 0xFB, 0xFD and 0xFF mean the same to both decoders. The other four error bytes separate
    // them: 0xFE is write_access_denied for a write and no_errors for a read, so swapping the
    // decoders fails on those rows.
    const Status statuses[] = {{0x00, no_errors, no_errors},
                               {0xFE, no_errors, write_access_denied},
                               {0xBB, no_errors, access_login_time_out},
                               {0xCC, no_errors, access_login_incorect_password},
                               {0xFA, no_errors, try_change_locked_item},
                               {0xFB, incorrect_operation, incorrect_operation},
                               {0xFD, index_out_of_range, index_out_of_range},
                               {0xFF, data_record_corrupted, data_record_corrupted}};
    // Each read answered with the status at byte 0 and the echo it expects at byte 1.
    const std::pair<const char*, std::function<KaErrors(std::uint8_t)>> reads[] = {
        {"producer",
         [&](std::uint8_t s) {
             port.expect(0xE0).reply({s, 0, 1, 1, 1, 4, 2, 1});
             ProducerSettings r;
             const KaErrors e = driver->ProducerSettings_Get(r);
             // The code is kept twice, as the return value and in the record's errors. The two
             // must agree, since for the control group a later write sends the low byte of the
             // stored one back.
             EXPECT_EQ(r.errors, e);
             return e;
         }},
        {"communication",
         [&](std::uint8_t s) {
             port.expect(0xA4).reply({s, 0, 1, 4});
             DeviceCommunication_Settings r;
             const KaErrors e = driver->DeviceCommunication_Settings_Get(r);
             EXPECT_EQ(r.errors, e);
             return e;
         }},
        {"level settings",
         [&](std::uint8_t s) {
             port.expect(0xF4).reply({s, 1, 0, 0, 0, 0, 0, 0});
             AccessLevelOne_Settings r;
             const KaErrors e = driver->AccessLevelOne_Settings_Get(level_staff, r);
             EXPECT_EQ(r.errors, e);
             return e;
         }},
        {"control group",
         [&](std::uint8_t s) {
             port.expect(0x26).reply(ByteVector{s, 0, 1, 1, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             ControlParam_Group_Settings r;
             const KaErrors e = driver->ControlParam_Group_Settings_Get(0, r);
             EXPECT_EQ(r.errors, e);
             return e;
         }},
        {"analog input calibration",
         [&](std::uint8_t s) {
             // Byte 1 is no echo in this layout. Channel and calibration index sit at bytes 2 and
             // 3 and are not compared with the request, so the 1 is merely a field value.
             port.expect(0x34).reply(ByteVector{s, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             InputsAnalog_ChannelCalibration r;
             const KaErrors e = driver->InputsAnalog_ChannelCalibration_Get(0, 0, r);
             EXPECT_EQ(r.errors, e);
             return e;
         }},
        {"relay",
         [&](std::uint8_t s) {
             // Byte 1 repeats the channel asked for. Any other channel would give
             // index_out_of_range even with status 0x00, and the rows could no longer show what
             // the decoder made of the status.
             port.expect(0x40).reply({s, 0, 7, 0});
             OutputsBinary_ChannelSettings r;
             const KaErrors e = driver->OutputsBinary_ChannelSettings_Get(0, r);
             EXPECT_EQ(r.errors, e);
             return e;
         }},
    };
    for (const auto& st : statuses) {
        SCOPED_TRACE(static_cast<int>(st.byte));
        for (const auto& [name, read] : reads) {
            SCOPED_TRACE(name);
            EXPECT_EQ(read(st.byte), st.read);
        }
        port.expect(0xE1).reply({st.byte});
        ProducerSettings w;
        EXPECT_EQ(driver->ProducerSettings_Set(w), st.write);
        port.expect(0x51).reply({st.byte});
        EXPECT_EQ(driver->Test_ExecuteTest(), st.write);
        // The function entry has its status at byte 1, after the entry index. Index 0 must come
        // back as asked, otherwise index_out_of_range would replace the decoded status. Although
        // this is a read, 0xFE gives write_access_denied.
        port.expect(0x3A).reply(Bytes().u8(0).u8(st.byte).text("abc", 5).u8(0));
        InputsBinary_ChannelFunction f;
        EXPECT_EQ(driver->InputsBinary_ChannelFunction_Get(0, f), st.write);
    }
}

} // namespace
