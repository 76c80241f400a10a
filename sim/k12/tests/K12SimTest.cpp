// The K12 driver against the simulated K12 over a pseudo-terminal, in both
// byte orders: the two sides, written independently, meet here (programs
// copied and read back, settings written and refused, the sensor table, and
// a program run seen through the running state and the control variables).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "K12Device.h"
#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk12/DeviceDriverK12.h"
#include "portlink/CommunicationList.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

namespace {

// Each test gets a simulated line of its own, with one device on it and a real driver stack at the
// other end. SetUp builds from the line upwards and TearDown takes it down in reverse. The tests
// then talk to the device through the driver only, so that every value checked has crossed the
// line in the byte order under test.
class K12AgainstSimulator : public ::testing::TestWithParam<ctlrsim::ByteOrder> {
protected:
    void SetUp() override {
        ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k12");
        setup.address = 3;
        setup.order = GetParam();
        setup.serialNumber = 12001;
        // A raw pointer without ownership: the device itself was handed to the line. The cast
        // gives null if the model built another type, and the assertion below then ends SetUp
        // before the line starts.
        device = dynamic_cast<ctlrsim::K12Device*>(&line.Add(ctlrsim::MakeK12Device(setup)));
        ASSERT_NE(device, nullptr);
        line.Start();
        // The 3 must match the address in the setup above, or the requests would go to an address
        // no device on this line has.
        envelope = CommunicationList::Channel_Open(line.SlavePath(), 3);
        base = std::make_unique<DeviceDriverBase>(envelope, true);
        // The device must identify itself as a K12 before the K12 driver is built on the base. A
        // fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(base->Device_Get(), k12);
        driver = std::make_unique<DeviceDriverK12>(*base);
    }
    void TearDown() override {
        // The K12 driver was built on the base, so it goes first, and the channel is closed last.
        // The envelope is still null if SetUp stopped before opening it.
        driver.reset();
        base.reset();
        if (envelope) CommunicationList::Channel_Close(envelope);
    }
    // Starts a program by its number through the common process state command and hands back the
    // driver's error code, so the caller can assert on it.
    KaErrors Start(std::uint8_t program) {
        Interoperability_ProcessState s;
        s.command = process_run;
        s.bProcessNumber = program;
        return driver->Interoperability_ProcessState_Set(s);
    }

    ctlrsim::Line line;
    ctlrsim::K12Device* device = nullptr;
    DeviceDriverBase::Envelope envelope;
    std::unique_ptr<DeviceDriverBase> base;
    std::unique_ptr<DeviceDriverK12> driver;
};

SIMTEST_IN_BOTH_BYTE_ORDERS(K12AgainstSimulator);

TEST_P(K12AgainstSimulator, AProgramIsCopiedToAnotherNumberAndReadsBackTheSame) {
    ProgramOne p;
    ASSERT_EQ(driver->ProgramOne_Get(0, p), no_errors);
    EXPECT_EQ(p.header.validity, programValid);
    EXPECT_EQ(p.header.programType, opt1);
    EXPECT_EQ(p.header.errors, no_errors);
    EXPECT_EQ(p.segments[1].sValue, 9500);
    EXPECT_EQ(p.ending.opt1.sValue_FlapSwitchOn, 8000);

    ASSERT_EQ(driver->ProgramOne_Set(7, p), no_errors);
    // The write leaves the target number in the caller's header: p was read as program 0 and now
    // says 7, which is what the copy read back is compared with.
    EXPECT_EQ(p.header.bProgramNumber, 7);
    ProgramOne back;
    ASSERT_EQ(driver->ProgramOne_Get(7, back), no_errors);
    EXPECT_EQ(back, p);

    // The opt3 program shows its two values in its own view.
    ASSERT_EQ(driver->ProgramOne_Get(1, p), no_errors);
    EXPECT_EQ(p.header.programType, opt3);
    EXPECT_EQ(p.ending.opt3.sValueOtep_Plus, 15);
    EXPECT_EQ(p.ending.opt3.sValueOtep_Minus, -15);

    // A number the device lacks: the read succeeds, the program's status says so.
    EXPECT_EQ(driver->ProgramOne_Get(45, p), no_errors);
    EXPECT_EQ(p.header.errors, index_out_of_range);
    // Numbers run from 0 to 39. Unlike the read, the write reports the bad number as its return
    // value.
    EXPECT_EQ(driver->ProgramOne_Set(45, p), index_out_of_range);
    p.header.programType = static_cast<EProgramTypes>(6);
    // Number 3 exists, so the refusal has a different code from the index error above.
    EXPECT_EQ(driver->ProgramOne_Set(3, p), incorrect_operation);
}

TEST_P(K12AgainstSimulator, SettingsAreWrittenReadBackAndRefused) {
    ProgramsGlobal_Settings g{opt2, 90, true};
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(g), no_errors);
    ProgramsGlobal_Settings gBack;
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Get(gBack), no_errors);
    EXPECT_EQ(gBack, g);
    // 90 was accepted and 251 must not be, which places the device's upper limit somewhere from 90
    // to 250.
    g.bTimeOfShutDown = 251;
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(g), incorrect_operation);

    InputsAnalog_ChannelSettings in{4, 17680, -12, 35};
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(in), no_errors);
    InputsAnalog_ChannelSettings inBack;
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(inBack), no_errors);
    EXPECT_EQ(inBack, in);
    in.bInputType = 6; // the table has six sensors
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(in), incorrect_operation);

    InputsAnalog_ChannelCalibration cal;
    EXPECT_EQ(driver->InputCalibration_Get(2, cal), no_errors);
    // Nothing has written a calibration before, so these are the values the device starts with.
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(cal, (InputsAnalog_ChannelCalibration{-1.25f, 1.002f}));

    OutputsBinary_ChannelSettings out{ssr};
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Set(out), no_errors);
    OutputsBinary_ChannelSettings outBack;
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Get(outBack), no_errors);
    EXPECT_EQ(outBack.deviceType, ssr);

    ControlParam_Group_Settings group{12, 30, 50, 0, 100, control_PI, -500};
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(group), no_errors);
    ControlParam_Group_Settings groupBack;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(groupBack), no_errors);
    EXPECT_EQ(groupBack, group);
}

TEST_P(K12AgainstSimulator, SensorTable) {
    std::int32_t count = 0;
    ASSERT_EQ(driver->InputsAnalog_SensorParametersTable_Count(count), no_errors);
    ASSERT_EQ(count, 6);
    InputsAnalog_SensorParametersTable t;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(1, t), no_errors);
    EXPECT_EQ(t.szName, "Pt1000");
    EXPECT_EQ(t.allowed, (Corvane::KaTypes::MinMaxSHORT{-2000, 8500}));
    EXPECT_EQ(t.table.bResistanceMultiplicator, 10);
    // The count used as an index is one past the end: entries 0 to 5 exist and 6 is refused.
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(count, t), index_out_of_range);
    EXPECT_EQ(t.bIndex, count);
}

TEST_P(K12AgainstSimulator, ARunningProgramMovesTheStateAndTheControlVariables) {
    RunningProgram_StateValues state;
    ASSERT_EQ(driver->RunningProgram_StateValues_Get(state), no_errors);
    // Before any start the status is done, which is distinct from the finish expected once a
    // program has run through.
    EXPECT_EQ(state.programStatus, done);
    EXPECT_EQ(state.wProgramPass_Count, 0);

    // Program 1: 200 -> 400 in 10 s, hold 10 s; -> 300 in 10 s, hold 5 s.
    ASSERT_EQ(Start(1), no_errors);
    // Moves the simulated clock, so the test does not wait for the program's seconds to pass.
    line.Clock().Advance(std::chrono::seconds(5));
    ASSERT_EQ(driver->RunningProgram_StateValues_Get(state), no_errors);
    EXPECT_EQ(state.programStatus, step_1);
    EXPECT_EQ(state.bProgram_Active, 1);
    EXPECT_EQ(state.sStartValue, 200);
    EXPECT_EQ(state.sTargetValue, 400);
    EXPECT_EQ(state.wTargetTime, 10);
    // (400 - 200) / 10 s = 20 units per second.
    EXPECT_FLOAT_EQ(state.rDescent, 20.0f);
    EXPECT_EQ(state.wProgramPass_Count, 1); // least significant byte first on either device
    ControlParam_Variables early;
    ASSERT_EQ(driver->ControlVariables_Get(early), no_errors);
    // After 5 s the ramp stands at 200 + 5 * 20 = 300. The margin of 10 either way equals half a
    // second of ramp.
    EXPECT_GE(early.sGoalValue, 290);
    EXPECT_LE(early.sGoalValue, 310);

    line.Clock().Advance(std::chrono::seconds(20));
    ASSERT_EQ(driver->RunningProgram_StateValues_Get(state), no_errors);
    // Now 25 s after the start: the first segment took 10 + 10 = 20 s, so the second is 5 s into
    // its ramp, near 400 - 5 * 10 = 350.
    EXPECT_EQ(static_cast<int>(state.programStatus), 1);
    EXPECT_EQ(state.sStartValue, 400);
    EXPECT_EQ(state.sTargetValue, 300);
    ControlParam_Variables later;
    ASSERT_EQ(driver->ControlVariables_Get(later), no_errors);
    EXPECT_LT(later.sGoalValue, 400);
    EXPECT_GT(later.rValue, early.rValue); // the measured value has come up behind the set point
    EXPECT_EQ(later.sValueKTY, 250);

    line.Clock().Advance(std::chrono::seconds(60));
    ASSERT_EQ(driver->RunningProgram_StateValues_Get(state), no_errors);
    // At 85 s the run is well past its 20 + 15 = 35 s.
    EXPECT_EQ(state.programStatus, finish);
}

} // namespace
