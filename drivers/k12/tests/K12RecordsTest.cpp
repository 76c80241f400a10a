// The K12's single-exchange operations against a scripted line, in both byte
// orders: the exact request bytes, the decoded records, the fields that keep
// a fixed byte order, the sensor table, refused writes and lost replies.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "K12Fixture.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12;
using namespace TestSupport;
using K12Test::ByteVector;

namespace {

// An empty subclass that gives this suite its own name. Each TEST_P body runs once per byte order;
// SetUp has already built the driver and dropped the construction exchanges, and TearDown checks
// that the port reports no problems. Payloads built with bytes() follow the order under test,
// while brace lists and raw() are fixed bytes.
class K12Records : public K12Test::K12Driver {};
INSTANTIATE_TEST_SUITE_P(ByteOrders, K12Records, ::testing::Values(Order::Little, Order::Big),
                         K12Test::OrderName);

// Builds its own line instead of using the fixture, because the fixture clears the construction
// exchanges that are checked here. One byte order is enough, so this is a plain TEST.
TEST(K12Construction, IdentifiesOnceAndAsksNothingElse) {
    ScriptedLine line;
    ExpectIdentification(line.port(), K12Test::K12Identity(Order::Big));
    DeviceDriverBase base(line.envelope(), true);
    // Drops the generic driver's identification, so that the count of three below covers the K12
    // driver's construction alone.
    line.port().reset();
    ExpectIdentification(line.port(), K12Test::K12Identity(Order::Big));
    DeviceDriverK12 k12(base);
    EXPECT_EQ(line.port().problems(), "");
    ASSERT_EQ(line.port().exchanges().size(), 3u);
    EXPECT_EQ(k12.Device_Get(), DevicesFamily::k12);
    EXPECT_EQ(k12.DeviceSerialNumber().dwNumber, 12345u);
    // The K12 driver reports the same channel as the driver it was made from.
    EXPECT_EQ(k12.ComChannel_Get(), base.ComChannel_Get());
}

TEST_P(K12Records, RunningStateKeepsThePassCountsLeastSignificantFirst) {
    // Offsets 20..23 are least significant byte first in either channel order.
    port.expect(0x76, {}).reply(bytes()
                                    .u8(9)
                                    .u8(2)
                                    .u8(1)
                                    .u8(59)
                                    .u16(300)
                                    .u16(4000)
                                    .f32(-1.5f)
                                    .i16(-200)
                                    .i16(1250)
                                    .u16(77)
                                    .u8(0xEE) // not used
                                    .u8(7)
                                    .raw({0x01, 0x00, 0x02, 0x01}));
    // The last four bytes are written raw so that they stay 01 00 02 01 in both runs. Least
    // significant byte first they give 1 and 0x0102 (258); read in a big-endian channel's order
    // they would give 256 and 513, so the big-endian run is the one that tells the two readings
    // apart.
    RunningProgram_StateValues v;
    EXPECT_EQ(driver->RunningProgram_StateValues_Get(v), no_errors);
    EXPECT_EQ(port.last().capacity, 24u);
    const RunningProgram_StateValues expected{finish, 2,    1,  59, 300, 4000,  -1.5f,
                                              -200,   1250, 77, 7,  1,   0x0102};
    EXPECT_EQ(v, expected);
}

// Reading and writing are not mirror images here: the 5 read as "run repeatedly" becomes true and
// goes out as 1, and the four 9s in the unused places go out as zeros because the request starts
// zeroed.
TEST_P(K12Records, GlobalSettingsSendOneOrZeroAndZerosBetween) {
    port.expect(0x70, {}).reply(bytes().u8(2).raw({9, 9, 9, 9}).u8(120).u8(5));
    ProgramsGlobal_Settings s;
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Get(s), no_errors);
    EXPECT_EQ(port.last().capacity, 7u);
    EXPECT_EQ(s, (ProgramsGlobal_Settings{opt3, 120, true}));

    port.expect(0x71, {2, 0, 0, 0, 0, 120, 1}).reply({0x00});
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(s), no_errors);
    s.bfRunRepeately = false;
    s.programType = static_cast<EProgramTypes>(9); // not a member: sent as it stands
    port.expect(0x71, {9, 0, 0, 0, 0, 120, 0}).reply({0xFE});
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(s), write_access_denied);
}

TEST_P(K12Records, SensorTableCountAndEntries) {
    port.expect(0x30, {0xFF}).reply(bytes().u8(6).u8(0xFD).zeros(19));
    std::int32_t count = -1;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Count(count), no_errors);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(port.last().capacity, 21u);

    port.expect(0x30, {3}).reply(bytes()
                                     .u8(3)
                                     .u8(0)
                                     .text("Pt100\xE9", 6)
                                     .u8(convertion_byTable)
                                     .i16(-2000)
                                     .i16(8500)
                                     .raw({1, 2, 3, 4, 5, 6, 7, 8}));
    InputsAnalog_SensorParametersTable t;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(3, t), no_errors);
    EXPECT_EQ(t.bIndex, 3);
    EXPECT_EQ(t.szName, "Pt100\u00E9"); // six characters, no terminator, Latin-1 on the wire
    EXPECT_EQ(t.conversionType, convertion_byTable);
    EXPECT_EQ(t.allowed, (Corvane::KaTypes::MinMaxSHORT{-2000, 8500}));
    EXPECT_EQ(t.table, (InputsAnalog_SensorParametersTable::KaSensor_TableValues{1, 2, 3, 4, 5, 6, 7, 8}));

    // No such sensor: only bIndex changes.
    const auto before = t;
    port.expect(0x30, {9}).reply(bytes().u8(9).u8(0xFD).text("XX", 6).zeros(13));
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(9, t), index_out_of_range);
    auto expected = before;
    expected.bIndex = 9;
    EXPECT_EQ(t, expected);

    // The index travels as its low byte: 256 asks for entry 0.
    port.expect(0x30, {0x00}).reply(bytes().u8(0).u8(0).text("K", 6).zeros(13));
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(256, t), no_errors);
    EXPECT_EQ(t.szName, "K");

    // Another sensor's answer: nothing taken, the exchange counted as failed.
    const auto kept = t;
    port.expect(0x30, {4}).reply(bytes().u8(5).u8(0).text("J", 6).zeros(13));
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(4, t), index_out_of_range);
    EXPECT_EQ(t, kept);
    EXPECT_EQ(line.channel()->LastExchange().failure,
              Telvik::IO::CommunicationInterfaces::EExchangeFailure::OtherItem);
}

TEST_P(K12Records, AnalogInputSettingsSitAtTheirOddOffsets) {
    // The 16-bit values land at offsets 5, 11 and 13. The unused places are zero, so the same
    // bytes serve as the reply and as the expected request.
    const ByteVector wire = bytes().zeros(2).u8(3).zeros(2).i16(-1234).zeros(4).i16(55).i16(-7);
    port.expect(0x32, {}).reply(wire);
    InputsAnalog_ChannelSettings s;
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(s), no_errors);
    EXPECT_EQ(port.last().capacity, 15u);
    EXPECT_EQ(s, (InputsAnalog_ChannelSettings{3, -1234, 55, -7}));

    port.expect(0x33, wire).reply({0x00});
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(s), no_errors);
    // A refusing result byte is the result.
    port.expect(0x33, wire).reply({0xFB});
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(s), incorrect_operation);
}

TEST_P(K12Records, CalibrationAsksForTheInputType) {
    port.expect(0x34, {2}).reply(bytes().f32(0.25f).f32(-3.75e3f));
    InputsAnalog_ChannelCalibration c;
    EXPECT_EQ(driver->InputCalibration_Get(2, c), no_errors);
    EXPECT_EQ(port.last().capacity, 8u);
    // Both values have exact binary fractions, so comparing the floats for equality is sound.
    EXPECT_EQ(c, (InputsAnalog_ChannelCalibration{0.25f, -3.75e3f}));
}

TEST_P(K12Records, OutputDeviceType) {
    port.expect(0x40, {}).reply({1});
    OutputsBinary_ChannelSettings s;
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Get(s), no_errors);
    EXPECT_EQ(port.last().capacity, 1u);
    EXPECT_EQ(s.deviceType, ssr);
    s.deviceType = relay;
    port.expect(0x41, {0}).reply({0xFE});
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Set(s), write_access_denied);
}

TEST_P(K12Records, ControlGroupSettings) {
    // Five constants, the control type and a 16-bit power fill all 8 bytes, leaving no unused
    // place, so what was read must be written back unchanged.
    const ByteVector wire = bytes().raw({10, 20, 30, 40, 50}).u8(control_PID).i16(-999);
    port.expect(0x20, {}).reply(wire);
    ControlParam_Group_Settings g;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(g), no_errors);
    EXPECT_EQ(port.last().capacity, 8u);
    EXPECT_EQ(g, (ControlParam_Group_Settings{10, 20, 30, 40, 50, control_PID, -999}));
    port.expect(0x21, wire).reply({0x00});
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(g), no_errors);
}

TEST_P(K12Records, ControlVariablesPutTheActionPowerBeforeTheGoal) {
    port.expect(0x22, {}).reply(
        bytes().u8(1).u8(2).u8(3).i16(-400).i16(650).i16(21).f32(1.5f).f32(2.5f).f32(-0.125f).f32(1e6f));
    ControlParam_Variables v;
    EXPECT_EQ(driver->ControlVariables_Get(v), no_errors);
    EXPECT_EQ(port.last().capacity, 25u);
    // The host record lists the goal before the action power, the reverse of the wire. That is why
    // 650 precedes -400 here while the reply sends -400 first.
    const ControlParam_Variables expected{1, 2, 3, 650, -400, 21, 1.5f, 2.5f, -0.125f, 1e6f};
    EXPECT_EQ(v, expected);
}

TEST_P(K12Records, AShortReplyDecodesAsZerosNotAsWhatWasThere) {
    // Every field starts at 9, so a field left untouched by the three-byte reply would be noticed.
    // The read still returns no_errors: the return value does not tell a caller that 22 of the 25
    // bytes were absent.
    ControlParam_Variables v{9, 9, 9, 9, 9, 9, 9.0f, 9.0f, 9.0f, 9.0f};
    port.expect(0x22, {}).reply({7, 6, 5});
    EXPECT_EQ(driver->ControlVariables_Get(v), no_errors);
    EXPECT_EQ(v, (ControlParam_Variables{7, 6, 5}));
}

// Every operation against a silent device: reads give read_data_fail and leave
// the record as it was, writes give write_data_fail.
TEST_P(K12Records, LostRepliesAreReportedAndChangeNothing) {
    // The records start with recognisable values, so that a failed read that cleared or overwrote
    // them would be seen below.
    RunningProgram_StateValues state{};
    state.bSeconds = 42;
    ProgramsGlobal_Settings global{opt2, 17, true};
    std::int32_t count = 33;
    InputsAnalog_SensorParametersTable table;
    // A lookup that is answered stores the index even when the sensor does not exist. The call
    // below asks for entry 1, so a 4 that survives shows that nothing is stored without a reply.
    table.bIndex = 4;
    InputsAnalog_ChannelSettings input{1, 2, 3, 4};
    InputsAnalog_ChannelCalibration calibration{1.0f, 2.0f};
    OutputsBinary_ChannelSettings output{ssr};
    ControlParam_Group_Settings group{1, 2, 3, 4, 5, control_PI, 6};
    ControlParam_Variables variables{1, 2, 3};
    ProgramOne program;
    // ProgramOne_Set puts its number into the caller's header even when the write is refused, so
    // the number here matches the 12 passed below.
    program.header.bProgramNumber = 12;
    program.segments[1].sValue = 100;

    struct Case {
        std::uint8_t command;
        KaErrors expected;
        std::function<KaErrors()> call;
    };
    // The lambdas capture by reference, so all calls work on the records above and the table can
    // be run a second time after the channel is closed.
    const Case cases[] = {
        {0x76, read_data_fail, [&] { return driver->RunningProgram_StateValues_Get(state); }},
        {0x70, read_data_fail, [&] { return driver->ProgramsGlobal_Settings_Get(global); }},
        {0x71, write_data_fail, [&] { return driver->ProgramsGlobal_Settings_Set(global); }},
        {0x30, read_data_fail, [&] { return driver->InputsAnalog_SensorParametersTable_Count(count); }},
        {0x30, read_data_fail, [&] { return driver->InputsAnalog_SensorParametersTable_Get(1, table); }},
        {0x32, read_data_fail, [&] { return driver->InputsAnalog_ChannelSettings_Get(input); }},
        {0x33, write_data_fail, [&] { return driver->InputsAnalog_ChannelSettings_Set(input); }},
        {0x34, read_data_fail, [&] { return driver->InputCalibration_Get(0, calibration); }},
        {0x40, read_data_fail, [&] { return driver->OutputsBinary_ChannelSettings_Get(output); }},
        {0x41, write_data_fail, [&] { return driver->OutputsBinary_ChannelSettings_Set(output); }},
        {0x20, read_data_fail, [&] { return driver->ControlParam_Group_Settings_Get(group); }},
        {0x21, write_data_fail, [&] { return driver->ControlParam_Group_Settings_Set(group); }},
        {0x22, read_data_fail, [&] { return driver->ControlVariables_Get(variables); }},
        {0x88, read_data_fail, [&] { return driver->ProgramOne_Get(12, program); }},
        {0x89, write_data_fail, [&] { return driver->ProgramOne_Set(12, program); }},
    };
    for (const auto& c : cases) {
        // Only the command is given, not the payload: the request bytes are checked in the tests
        // above.
        port.expect(c.command).noReply();
        EXPECT_EQ(c.call(), c.expected) << "command " << int(c.command);
    }
    EXPECT_EQ(state.bSeconds, 42);
    EXPECT_EQ(global, (ProgramsGlobal_Settings{opt2, 17, true}));
    EXPECT_EQ(count, 33);
    EXPECT_EQ(table.bIndex, 4);
    EXPECT_EQ(input, (InputsAnalog_ChannelSettings{1, 2, 3, 4}));
    EXPECT_EQ(calibration, (InputsAnalog_ChannelCalibration{1.0f, 2.0f}));
    EXPECT_EQ(output.deviceType, ssr);
    EXPECT_EQ(group, (ControlParam_Group_Settings{1, 2, 3, 4, 5, control_PI, 6}));
    EXPECT_EQ(variables, (ControlParam_Variables{1, 2, 3}));
    EXPECT_EQ(program.segments[1].sValue, 100);

    // Once the channel is closed nothing reaches the line.
    driver->ComChannel_Close();
    // Counted after the close, so the comparison at the end covers the repeated calls alone.
    const auto before = port.exchanges().size();
    // Nothing is scripted for this round. A closed channel gives the same codes as a silent
    // device, so a caller cannot tell the two apart by the result.
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << "command " << int(c.command);
    EXPECT_EQ(port.exchanges().size(), before);
}

} // namespace
