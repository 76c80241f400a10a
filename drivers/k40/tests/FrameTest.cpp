// The frame of the K40 driver: construction from the generic driver, the
// shared read, write, count and echo patterns, and what every operation of
// the access, settings and diagnostics areas does when the exchange fails.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "K40Fixture.h"
#include "driverbase/DriverKit.h"
#include "wire/WireSettings.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K40;
using namespace TestSupport;
using K40Test::ByteVector;
using K40Test::K40Identity;

namespace {

// ---- construction ----

class K40Construction : public ::testing::TestWithParam<Order> {
protected:
    // The line has to be declared before the port, because members are initialised in declaration
    // order and the reference is taken from the line.
    ScriptedLine line{1};
    ScriptedPort& port = line.port();
};
INSTANTIATE_TEST_SUITE_P(ByteOrders, K40Construction, ::testing::Values(Order::Little, Order::Big),
                         K40Test::OrderName);

// Building the K40 driver from a generic one repeats the identification and then asks once for the
// login states. The generic driver's own identification must not be counted, so it runs first and
// is cleared from the record.
TEST_P(K40Construction, IdentifiesAgainThenReadsTheLoginStatesOnce) {
    ExpectIdentification(port, K40Identity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    // Clears the exchanges made by the generic driver, so that the indexes and the count below
    // belong to the K40 constructor alone.
    port.reset();

    // The script is set up before the constructor runs, since all four exchanges take place inside
    // it.
    ExpectIdentification(port, K40Identity(GetParam()));
    // user side at level 1, serial side at level 3
    port.expect(0xF2, {}).reply({1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0});
    DeviceDriverK40 driver(base);

    EXPECT_EQ(port.problems(), "");
    // An ASSERT, because the next lines index into the list and would read past its end if an
    // exchange were missing. Entries 0 to 2 are the identification and entry 3 is the login
    // states.
    ASSERT_EQ(port.exchanges().size(), 4u);
    EXPECT_EQ(port.exchanges()[0].command, 0x00);
    EXPECT_EQ(port.exchanges()[3].command, 0xF2);
    EXPECT_EQ(port.exchanges()[3].capacity, 12u);
    EXPECT_EQ(driver.Device_Get(), k40);
    // The two sides were given different levels in the reply, so this check can tell which of them
    // the driver takes as its own.
    EXPECT_EQ(driver.LevelActive(), level_technology);
    EXPECT_EQ(driver.ComChannel_Get(), base.ComChannel_Get());
}

// A lost reply to the login states does not make construction fail. The driver is still usable and
// starts at level_logout, the level with nobody logged in.
TEST_P(K40Construction, UnansweredLoginStatesLeaveTheDriverLoggedOut) {
    ExpectIdentification(port, K40Identity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    ExpectIdentification(port, K40Identity(GetParam()));
    port.expect(0xF2).noReply();
    // Inside this test the variable hides the enumerator k40 that the test above compares with
    // Device_Get.
    DeviceDriverK40 k40(base);
    EXPECT_EQ(port.problems(), "");
    EXPECT_EQ(k40.LevelActive(), level_logout);
}

// With the channel closed, each operation must return its failure code without an exchange. Reads
// and the count give read_data_fail; writes, the login and the device test give write_data_fail.
TEST_P(K40Construction, OnAClosedChannelNothingReachesTheLine) {
    ExpectIdentification(port, K40Identity(GetParam()));
    DeviceDriverBase base(line.envelope(), true);
    // The channel is closed only after the generic driver has identified the device, so the K40
    // driver is built from a valid base but finds the line shut. No replies are scripted for it,
    // since none may be requested.
    line.closeChannel(line.envelope());
    port.reset();

    DeviceDriverK40 k40(base);
    DeviceGlobal_Settings global;
    // A start value other than 0 makes it visible that a failed count leaves the caller's variable
    // as it was.
    std::int32_t count = 9;
    AccessLevelOne_Password password{level_staff, "pw"};
    AccessLevel_LogResult result;
    EXPECT_EQ(k40.DeviceGlobal_Settings_Get(global), read_data_fail);
    EXPECT_EQ(k40.DeviceGlobal_Settings_Set(global), write_data_fail);
    EXPECT_EQ(k40.SerialCommunication_BaudRate_Count(count), read_data_fail);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(k40.AccessLevel_Login(password, result), write_data_fail);
    EXPECT_EQ(k40.Test_ExecuteTest(), write_data_fail);
    EXPECT_TRUE(port.exchanges().empty());
}

// ---- the shared patterns ----

class K40Patterns_ : public K40Test::K40Driver {};
INSTANTIATE_TEST_SUITE_P(ByteOrders, K40Patterns_, ::testing::Values(Order::Little, Order::Big),
                         K40Test::OrderName);

// One scripted reply to a count request, together with the result and the count the caller must
// end up with.
struct CountCase {
    const char* name;
    DriverKit::CountKind kind;
    std::optional<ByteVector> reply; // nullopt: the device stays silent
    KaErrors result;
    std::int32_t count; // iCount afterwards (it starts at 77)
};

TEST_P(K40Patterns_, CountsSendTheIndexFFAndTakeByteZero) {
    using K = DriverKit::CountKind;
    const CountCase cases[] = {
        {"plain", K::Plain, ByteVector{5, 0x00}, no_errors, 5},
        {"plain ignores byte 1", K::Plain, ByteVector{5, 0x37}, no_errors, 5},
        {"plain, an empty reply is no count", K::Plain, ByteVector{}, read_data_fail, 77},
        {"strict, a reply without its status byte is no count", K::Strict, ByteVector{6}, read_data_fail, 77},
        {"plain, no reply", K::Plain, std::nullopt, read_data_fail, 77},
        {"strict with the out-of-range status", K::Strict, ByteVector{6, 0xFD}, no_errors, 6},
        {"strict with status 0", K::Strict, ByteVector{6, 0x00}, operation_fail, 0},
        {"strict with another error", K::Strict, ByteVector{6, 0xFE}, operation_fail, 0},
        {"strict, no reply", K::Strict, std::nullopt, read_data_fail, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& e = port.expect(0xA6, {0xFF});
        if (c.reply) e.reply(*c.reply);
        std::int32_t count = 77;
        EXPECT_EQ(DriverKit(*driver).Count<K40::Wire::SSerialCommunication_BaudRate>(0xA6, count, c.kind),
                  c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(port.last().capacity, 20u);
    }
}

// The index is what the caller passes and sent is the byte that goes out; they are kept apart
// because an index above 0xFF is cut to its low byte.
struct EchoCase {
    const char* name;
    std::int32_t index;
    std::uint8_t sent;
    std::optional<ByteVector> reply;
    KaErrors result;
    bool decoded;
};

// The first reply byte must repeat the index byte that was sent, or the entry is refused as
// index_out_of_range before its decoder runs. The comparison uses the cut value: 0x103 goes out as
// 3, and an echo of 3 is a match.
TEST_P(K40Patterns_, EntriesAreDecodedOnlyWhenTheEchoMatchesTheByteSent) {
    const EchoCase cases[] = {
        {"match", 3, 3, ByteVector{3, 0x41}, no_errors, true},
        {"other index", 3, 3, ByteVector{4, 0x41}, index_out_of_range, false},
        {"index travels as its low byte", 0x103, 3, ByteVector{3, 0x41}, no_errors, true},
        {"no reply", 3, 3, std::nullopt, read_data_fail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& e = port.expect(0xA6, {c.sent});
        if (c.reply) e.reply(*c.reply);
        // Becomes true only if the callback ran and found 0x41 in byte 1. The mismatching row
        // carries the same 0x41, so nothing but the echo check can keep it false.
        bool decoded = false;
        // When the echo matches, the callback's return value becomes the result of the read.
        const auto result = DriverKit(*driver).ReadEntry<K40::Wire::SSerialCommunication_BaudRate>(
            0xA6, c.index, [&](DriverKit::FieldCodec& codec) {
                decoded = codec.get_u8(1) == 0x41;
                return no_errors;
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(decoded, c.decoded);
    }
}

TEST_P(K40Patterns_, ReadsDecodeEvenWhenTheStatusIsAnErrorWritesSendZerosWhereNoFieldIs) {
    // 0xFE is no error in a read, and write_access_denied in a write.
    port.expect(0xA0, {}).reply(bytes().u8(0xFE).u8(1).zeros(10).u32(0x01020304));
    DeviceGlobal_Settings s;
    EXPECT_EQ(driver->DeviceGlobal_Settings_Get(s), no_errors);
    // The same record again with a status that is an error in a read: the code is returned and
    // kept in s.errors, and the other fields must still hold the values from the reply.
    port.expect(0xA0, {}).reply(bytes().u8(0xFF).u8(1).zeros(10).u32(0x01020304));
    EXPECT_EQ(driver->DeviceGlobal_Settings_Get(s), data_record_corrupted);
    EXPECT_EQ(s.errors, data_record_corrupted);
    EXPECT_EQ(s.programType, withSlope);
    EXPECT_EQ(s.dwTimeOfChange, 0x01020304u);

    s.errors = data_record_corrupted; // never sent
    // The request has the layout of the reply, 1 + 1 + 10 + 4 = 16 bytes, and its first byte is 0
    // although s.errors was just set to an error.
    port.expect(0xA1, bytes().u8(0).u8(1).zeros(10).u32(0x01020304)).reply({0xFE});
    EXPECT_EQ(driver->DeviceGlobal_Settings_Set(s), write_access_denied);
}

// ---- the status decoder of each record ----

TEST_P(K40Patterns_, ReadsDecodeTheirStatusAsSettingsWritesAsAResult) {
    using D = DeviceDriverK40;
    struct Read {
        const char* name;
        std::uint8_t command;
        std::size_t size;
        std::function<KaErrors(D&)> run;
        std::size_t echoAt = 0; // where the reply repeats what was asked (0: nowhere)
        std::uint8_t echo = 0;
    };
    DeviceGlobal_Settings global;
    DevicePrinter_Settings printer;
    DeviceCommunication_Settings communication;
    ProducerSettings producer;
    AccessLevelOne_Settings level;
    Info_TrackedValues_GlobalAll globalAll;
    Info_TrackedValues_Monitored monitored;
    PowerMeasure_Settings power;
    const Read reads[] = {
        {"DeviceGlobal_Settings_Get", 0xA0, 16, [&](D& d) { return d.DeviceGlobal_Settings_Get(global); }},
        {"DevicePrinter_Settings_Get", 0xA2, 32, [&](D& d) { return d.DevicePrinter_Settings_Get(printer); }},
        {"DeviceCommunication_Settings_Get", 0xA4, 32,
         [&](D& d) { return d.DeviceCommunication_Settings_Get(communication); }},
        {"ProducerSettings_Get", 0xE0, 48, [&](D& d) { return d.ProducerSettings_Get(producer); }},
        {"AccessLevelOne_Settings_Get", 0xF4, 12,
         [&](D& d) { return d.AccessLevelOne_Settings_Get(level_staff, level); }, 1,
         static_cast<std::uint8_t>(level_staff)},
        {"Info_TrackedValues_GlobalAll_Get", 0x62, 80,
         [&](D& d) { return d.Info_TrackedValues_GlobalAll_Get(globalAll); }},
        {"Info_TrackedValues_Monitored_Get", 0x64, 64,
         [&](D& d) { return d.Info_TrackedValues_Monitored_Get(last_cycle, monitored); }},
        {"PowerMeasure_Settings_Get", 0xA8, 16, [&](D& d) { return d.PowerMeasure_Settings_Get(power); }},
    };
    // Status byte -> result of a read: the write and login codes mean nothing there.
    const std::pair<std::uint8_t, KaErrors> readStatus[] = {{0x00, no_errors},
                                                            {0xFE, no_errors},
                                                            {0xCC, no_errors},
                                                            {0xFA, no_errors},
                                                            {0xFD, index_out_of_range},
                                                            {0xFB, incorrect_operation},
                                                            {0xFC, operation_is_not_implemented},
                                                            {0xFF, data_record_corrupted}};
    for (const auto& r : reads) {
        for (const auto& [status, result] : readStatus) {
            SCOPED_TRACE(std::string(r.name) + " status " + std::to_string(status));
            ByteVector reply(r.size, 0);
            reply[0] = status;
            if (r.echoAt != 0) reply[r.echoAt] = r.echo;
            port.expect(r.command).reply(reply);
            EXPECT_EQ(r.run(*driver), result);
            EXPECT_EQ(port.last().capacity, r.size);
        }
    }
    EXPECT_EQ(global.errors, data_record_corrupted);
    EXPECT_EQ(globalAll.global.errors, data_record_corrupted);

    struct Write {
        const char* name;
        std::uint8_t command;
        std::size_t size;
        std::function<KaErrors(D&)> run;
    };
    AccessLevelOne_Password password{level_staff, "pw"};
    const Write writes[] = {
        {"DeviceGlobal_Settings_Set", 0xA1, 16, [&](D& d) { return d.DeviceGlobal_Settings_Set(global); }},
        {"DevicePrinter_Settings_Set", 0xA3, 32, [&](D& d) { return d.DevicePrinter_Settings_Set(printer); }},
        {"DeviceCommunication_Settings_Set", 0xA5, 32,
         [&](D& d) { return d.DeviceCommunication_Settings_Set(communication); }},
        {"ProducerSettings_Set", 0xE1, 48, [&](D& d) { return d.ProducerSettings_Set(producer); }},
        {"AccessLevelOne_Settings_Set", 0xF5, 12, [&](D& d) { return d.AccessLevelOne_Settings_Set(level); }},
        {"AccessLevelOne_Password_Set", 0xF1, 16,
         [&](D& d) { return d.AccessLevelOne_Password_Set(password); }},
        {"PowerMeasure_Settings_Set", 0xA9, 16, [&](D& d) { return d.PowerMeasure_Settings_Set(power); }},
        {"Test_ExecuteTest", 0x51, 0, [](D& d) { return d.Test_ExecuteTest(); }},
        {"Info_TrackedValues_Clear", 0x65, 1, [](D& d) { return d.Info_TrackedValues_Clear(monitoring); }},
    };
    const std::pair<std::uint8_t, KaErrors> writeStatus[] = {{0x00, no_errors},
                                                             {0xFE, write_access_denied},
                                                             {0xFA, try_change_locked_item},
                                                             {0xCC, access_login_incorect_password},
                                                             {0xBB, access_login_time_out},
                                                             {0xFD, index_out_of_range}};
    for (const auto& w : writes) {
        for (const auto& [status, result] : writeStatus) {
            SCOPED_TRACE(std::string(w.name) + " status " + std::to_string(status));
            port.expect(w.command).reply({status});
            EXPECT_EQ(w.run(*driver), result);
            EXPECT_EQ(port.last().request.size(), w.size);
            EXPECT_EQ(port.last().capacity, 1u);
            if (w.size > 1) {
                EXPECT_EQ(port.last().request[0], 0) << "the status byte of a request is 0";
            }
        }
    }
}

// ---- every operation of the area when nothing answers ----

// Runs an operation on a record filled with recognisable values and reports
// whether the record came back unchanged.
template <class R>
std::function<bool(DeviceDriverK40&)> Keeps(R sample, std::function<KaErrors(DeviceDriverK40&, R&)> op,
                                            KaErrors& result) {
    // The sample and the operation are captured by value, but the result by reference, so the
    // returned function must not be called once that variable is gone.
    return [sample, op, &result](DeviceDriverK40& d) {
        // The operation works on a copy, which leaves the sample unchanged for the comparison and
        // lets every call start from the same values.
        R r = sample;
        // The error code leaves through the reference because the return value is already used to
        // say whether the record stayed the same.
        result = op(d, r);
        return r == sample;
    };
}

TEST_P(K40Patterns_, ALostExchangeGivesTheFailureCodeAndLeavesTheRecord) {
    // Shared by all rows of the table below: each run overwrites it, and the loop reads it
    // straight afterwards.
    KaErrors result = no_errors;
    // Each sample gets at least one value of its own, some of them deep inside nested members or
    // arrays, so that a record cleared by a failed read no longer equals its sample.
    DeviceGlobal_Settings global;
    global.errors = operation_fail;
    global.bDisplayLightness = 7;
    DevicePrinter_Settings printer;
    printer.szOrderNumber = "ORDER";
    DeviceCommunication_Settings communication;
    communication.devices[3].bAddress = 9;
    ProducerSettings producer;
    producer.inAnalog.bCount = 3;
    SerialCommunication_BaudRate rate{"9600", 1, 2};
    AccessLevel_LogsStates states;
    states.serial.levelActive = level_service;
    AccessLevelOne_Settings level;
    level.user_bTimeOfValidity = 5;
    ErrorStates errorStates;
    errorStates.runtime.measure.KTY.bErrors = 4;
    Info_TrackedValues_GlobalAll globalAll;
    globalAll.turnOnOff[2].dwTurnOff = 8;
    Info_TrackedValues_Monitored monitored;
    monitored.adwRelaysTimes[7] = 6;
    PowerMeasure_Settings power;
    power.phase[1] = true;
    PowerMeasure_Runtime runtime;
    runtime.abTestsResults[9] = 3;
    RunningProgram_StateValues running;
    running.steps.bfSignalizeThisStep = true;

    using D = DeviceDriverK40;
    // Despite its name the table also holds the writes and actions. Keeps copies each sample here,
    // so the records must be filled in before this point. Its record type is spelled out because
    // the compiler can't deduce it through std::function from a generic lambda.
    const std::vector<std::tuple<const char*, std::uint8_t, KaErrors, std::function<bool(D&)>>> reads = {
        {"DeviceGlobal_Settings_Get", 0xA0, read_data_fail,
         Keeps<DeviceGlobal_Settings>(
             global, [](D& d, auto& r) { return d.DeviceGlobal_Settings_Get(r); }, result)},
        {"DevicePrinter_Settings_Get", 0xA2, read_data_fail,
         Keeps<DevicePrinter_Settings>(
             printer, [](D& d, auto& r) { return d.DevicePrinter_Settings_Get(r); }, result)},
        {"DeviceCommunication_Settings_Get", 0xA4, read_data_fail,
         Keeps<DeviceCommunication_Settings>(
             communication, [](D& d, auto& r) { return d.DeviceCommunication_Settings_Get(r); }, result)},
        {"ProducerSettings_Get", 0xE0, read_data_fail,
         Keeps<ProducerSettings>(
             producer, [](D& d, auto& r) { return d.ProducerSettings_Get(r); }, result)},
        {"SerialCommunication_BaudRate_Get", 0xA6, read_data_fail,
         Keeps<SerialCommunication_BaudRate>(
             rate, [](D& d, auto& r) { return d.SerialCommunication_BaudRate_Get(1, r); }, result)},
        {"AccessLevel_LogsStates_Get", 0xF2, read_data_fail,
         Keeps<AccessLevel_LogsStates>(
             states, [](D& d, auto& r) { return d.AccessLevel_LogsStates_Get(r); }, result)},
        {"AccessLevelOne_Settings_Get", 0xF4, read_data_fail,
         Keeps<AccessLevelOne_Settings>(
             level, [](D& d, auto& r) { return d.AccessLevelOne_Settings_Get(level_staff, r); }, result)},
        {"Test_ErrorStates_Get", 0x50, read_data_fail,
         Keeps<ErrorStates>(
             errorStates, [](D& d, auto& r) { return d.Test_ErrorStates_Get(r); }, result)},
        {"Info_TrackedValues_GlobalAll_Get", 0x62, read_data_fail,
         Keeps<Info_TrackedValues_GlobalAll>(
             globalAll, [](D& d, auto& r) { return d.Info_TrackedValues_GlobalAll_Get(r); }, result)},
        {"Info_TrackedValues_Monitored_Get", 0x64, read_data_fail,
         Keeps<Info_TrackedValues_Monitored>(
             monitored, [](D& d, auto& r) { return d.Info_TrackedValues_Monitored_Get(monitoring, r); },
             result)},
        {"PowerMeasure_Settings_Get", 0xA8, read_data_fail,
         Keeps<PowerMeasure_Settings>(
             power, [](D& d, auto& r) { return d.PowerMeasure_Settings_Get(r); }, result)},
        {"PowerMeasure_Runtime_Get", 0xAA, read_data_fail,
         Keeps<PowerMeasure_Runtime>(
             runtime, [](D& d, auto& r) { return d.PowerMeasure_Runtime_Get(r); }, result)},
        {"RunningProgram_StateValues_Get", 0x76, read_data_fail,
         Keeps<RunningProgram_StateValues>(
             running, [](D& d, auto& r) { return d.RunningProgram_StateValues_Get(r); }, result)},
        // Writes and actions: the record is only read.
        {"DeviceGlobal_Settings_Set", 0xA1, write_data_fail,
         Keeps<DeviceGlobal_Settings>(
             global, [](D& d, auto& r) { return d.DeviceGlobal_Settings_Set(r); }, result)},
        {"DevicePrinter_Settings_Set", 0xA3, write_data_fail,
         Keeps<DevicePrinter_Settings>(
             printer, [](D& d, auto& r) { return d.DevicePrinter_Settings_Set(r); }, result)},
        {"DeviceCommunication_Settings_Set", 0xA5, write_data_fail,
         Keeps<DeviceCommunication_Settings>(
             communication, [](D& d, auto& r) { return d.DeviceCommunication_Settings_Set(r); }, result)},
        {"ProducerSettings_Set", 0xE1, write_data_fail,
         Keeps<ProducerSettings>(
             producer, [](D& d, auto& r) { return d.ProducerSettings_Set(r); }, result)},
        {"AccessLevelOne_Settings_Set", 0xF5, write_data_fail,
         Keeps<AccessLevelOne_Settings>(
             level, [](D& d, auto& r) { return d.AccessLevelOne_Settings_Set(r); }, result)},
        {"AccessLevelOne_Password_Set", 0xF1, write_data_fail,
         Keeps<AccessLevelOne_Password>(
             AccessLevelOne_Password{level_staff, "pw"},
             [](D& d, auto& r) { return d.AccessLevelOne_Password_Set(r); }, result)},
        {"PowerMeasure_Settings_Set", 0xA9, write_data_fail,
         Keeps<PowerMeasure_Settings>(
             power, [](D& d, auto& r) { return d.PowerMeasure_Settings_Set(r); }, result)},
        {"Test_ExecuteTest", 0x51, write_data_fail,
         [&result](D& d) { return (result = d.Test_ExecuteTest()), true; }},
        {"AccessLevel_Logout", 0xF0, write_data_fail,
         [&result](D& d) { return (result = d.AccessLevel_Logout()), true; }},
        // The one action whose lost exchange counts as a failed read.
        {"Info_TrackedValues_Clear", 0x65, read_data_fail,
         [&result](D& d) { return (result = d.Info_TrackedValues_Clear(monitoring)), true; }},
    };
    // Rows without a record use a comma expression that stores the result and then yields true, so
    // they pass the record check and are judged by their error code alone.
    for (const auto& [name, command, expected, run] : reads) {
        SCOPED_TRACE(name);
        port.expect(command).noReply();
        // This has to come before the check of the result, since it is the call to run that sets
        // it.
        EXPECT_TRUE(run(*driver)) << "record changed";
        EXPECT_EQ(result, expected);
    }
}

} // namespace
