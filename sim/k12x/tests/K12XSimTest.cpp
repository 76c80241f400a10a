// The K12X driver against the simulated K12X over a pseudo-terminal: the two
// sides, written independently, meet here (login levels and the lockout,
// settings written and read back, the lists, the control group, passwords in
// the trace).

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "portlink/Trace.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12X;
using Telvik::IO::CommunicationInterfaces::Trace;
using Telvik::IO::CommunicationInterfaces::TraceEvent;

namespace {

// Drives the real driver against a simulated K12X and checks both ends by what a write leaves
// behind: a value is set, read back into a fresh struct and compared whole. SetUp attaches the two
// before each test, and Login raises the level that the protected writes need. Where time matters,
// the tests move the line's clock instead of waiting. They count on starting logged out with the
// original passwords, so a level, lockout or changed password must not carry over from one test to
// the next.
class K12XAgainstSimulator : public simtest::DriverOnLine<DeviceDriverK12X> {
protected:
    void SetUp() override {
        // The 7 is the device address; the list test reads it back from the communication
        // settings.
        Attach("k12x", 7, 12001, k12X);
    }
    // Hands back only the driver's result code and drops the login details, so a test that needs
    // the level reached asks LevelActive.
    KaErrors Login(EAccessLevels level, std::uint16_t password) {
        AccessLevelOne_Password p{level, password};
        AccessLevel_LogResult r;
        return driver->AccessLevel_Login(p, r);
    }
};

// Runs every TEST_P below once per byte order, so expected values must hold for both.
SIMTEST_IN_BOTH_BYTE_ORDERS(K12XAgainstSimulator);

TEST_P(K12XAgainstSimulator, LogsInWithTheLevelsPasswordLocksOutAfterThreeWrongOnesAndLogsOut) {
    EXPECT_EQ(driver->LevelActive(), level_logout); // read at construction
    EXPECT_EQ(Login(level_technology, 3333), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_technology);
    AccessLevel_LogsStates states;
    EXPECT_EQ(driver->AccessLevel_LogsStates_Get(states), no_errors);
    // A login over the line raises the serial level alone; the user level stays logged out.
    EXPECT_EQ(states.serial.levelActive, level_technology);
    EXPECT_EQ(states.user.levelActive, level_logout);
    EXPECT_EQ(driver->AccessLevel_Logout(), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_logout);

    // Each wrong try still gets the plain password answer, the third included; the lockout first
    // shows on the fourth try.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Login(level_service, 4445), access_login_incorect_password);
    EXPECT_EQ(Login(level_service, 4444), access_login_time_out); // locked out, right password or not
    line.Clock().Advance(std::chrono::seconds(61));
    EXPECT_EQ(Login(level_service, 4444), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_service);
}

TEST_P(K12XAgainstSimulator, SettingsWrittenAreReadBackAndWantALevel) {
    ProducerSettings producer;
    ASSERT_EQ(driver->ProducerSettings_Get(producer), no_errors);
    EXPECT_EQ(producer.bOutputsBinary_Count, 4);
    producer.bOutputsBinary_Count = 2;
    producer.conectionType = mode_rs232;
    // Refused for want of a level, not for its values: the same struct is accepted unchanged after
    // the producer login.
    EXPECT_EQ(driver->ProducerSettings_Set(producer), write_access_denied);
    ASSERT_EQ(Login(level_producer, 5555), no_errors);
    EXPECT_EQ(driver->ProducerSettings_Set(producer), no_errors);
    ProducerSettings back;
    ASSERT_EQ(driver->ProducerSettings_Get(back), no_errors);
    EXPECT_EQ(back, producer);
    // One more than the 4 read at the start. The producer level is still active here, so the
    // refusal comes from the value.
    producer.bOutputsBinary_Count = 5; // above what the model fits
    EXPECT_EQ(driver->ProducerSettings_Set(producer), incorrect_operation);

    InputsAnalog_ChannelSettings input;
    ASSERT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, input), no_errors);
    input.bSensor = 3;
    // A negative offset shows that the sign survives the trip in either byte order. The write
    // relies on the producer login above.
    input.iValueOffset = -12;
    input.iValueDefBounds_Max = 12000;
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(0, input), no_errors);
    InputsAnalog_ChannelSettings inputBack;
    ASSERT_EQ(driver->InputsAnalog_ChannelSettings_Get(0, inputBack), no_errors);
    EXPECT_EQ(inputBack, input);
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(1, inputBack), index_out_of_range); // one analog input

    OutputsAnalog_ChannelCalibration calibration;
    ASSERT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, calibration), no_errors);
    // 19.75 has an exact binary form, so the whole-struct comparison below needs no tolerance.
    calibration.rReference = 19.75f;
    calibration.iOffset = -3;
    EXPECT_EQ(driver->OutputsAnalog_ChannelCalibration_Set(0, calibration), no_errors);
    OutputsAnalog_ChannelCalibration calibrationBack;
    ASSERT_EQ(driver->OutputsAnalog_ChannelCalibration_Get(0, calibrationBack), no_errors);
    EXPECT_EQ(calibrationBack, calibration);

    AccessLevelOne_Settings level;
    ASSERT_EQ(driver->AccessLevelOne_Settings_Get(level_staff, level), no_errors);
    EXPECT_TRUE(level.serial_bfUsePassword);
    level.serial_bfUsePassword = false;
    EXPECT_EQ(driver->AccessLevelOne_Settings_Set(level), no_errors);
    // Ends the producer session first, so that the staff login that follows starts from no level
    // at all.
    EXPECT_EQ(driver->AccessLevel_Logout(), no_errors);
    EXPECT_EQ(Login(level_staff, 0), no_errors); // no password wanted any more
}

TEST_P(K12XAgainstSimulator, ListsAreACountAndEntriesEchoingTheirIndex) {
    std::int32_t n = 0;
    ASSERT_EQ(driver->InputsAnalog_SensorParametersTable_Count(n), no_errors);
    ASSERT_GT(n, 0);
    InputsAnalog_SensorParametersTable sensor;
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(0, sensor), no_errors);
    EXPECT_EQ(sensor.szName, "Pt100");
    EXPECT_LT(sensor.allowed.Min, sensor.allowed.Max);
    // With n entries the valid indexes are 0 to n - 1, so n is the first one refused. The refused
    // read still fills in the index asked for, which the next line checks.
    EXPECT_EQ(driver->InputsAnalog_SensorParametersTable_Get(n, sensor), index_out_of_range);
    EXPECT_EQ(sensor.bIndex, n);

    // Calibration points 0 to the highest one, inclusive.
    constexpr auto highest = InputsAnalog_ChannelCalibration::CalibrationIndex_Max;
    InputsAnalog_ChannelCalibration point;
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, highest, point), no_errors);
    EXPECT_EQ(point.bCalibrationIndex, highest);
    // Here the limit is the last valid index and not a count, so the first refused point is
    // highest + 1.
    EXPECT_EQ(driver->InputsAnalog_ChannelCalibration_Get(0, highest + 1, point), index_out_of_range);

    ASSERT_EQ(driver->InputsBinary_ChannelFunction_Count(n), no_errors);
    ASSERT_GT(n, 1);
    InputsBinary_ChannelFunction in;
    EXPECT_EQ(driver->InputsBinary_ChannelFunction_Get(1, in), no_errors);
    EXPECT_EQ(in.szName, "start");

    ASSERT_EQ(driver->OutputsBinary_ChannelFunction_Count(n), no_errors);
    EXPECT_EQ(n, 12);
    OutputsBinary_ChannelFunction relay;
    EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Get(11, relay), no_errors);
    EXPECT_EQ(relay, (OutputsBinary_ChannelFunction{cooler, "cooler"})); // six characters, no terminator
    EXPECT_EQ(driver->OutputsBinary_ChannelFunction_Get(12, relay), index_out_of_range);

    ASSERT_EQ(driver->SerialCommunication_BaudRate_Count(n), no_errors);
    SerialCommunication_BaudRate rate;
    DeviceCommunication_Settings communication;
    ASSERT_EQ(driver->DeviceCommunication_Settings_Get(communication), no_errors);
    EXPECT_EQ(communication.bAddress, 7);
    // The settings hold an index into the baud rate table, not a rate; it must lie below the count
    // before it is used for the lookup.
    ASSERT_LT(communication.bBaudRateIndex, n);
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(communication.bBaudRateIndex, rate), no_errors);
    EXPECT_EQ(rate.szText, "19200");
}

TEST_P(K12XAgainstSimulator, TheControlGroupRoundTripsWithItsStatusByte) {
    ControlParam_Group_Settings group;
    ASSERT_EQ(driver->ControlParam_Group_Settings_Get(0, group), no_errors);
    EXPECT_EQ(group.controlType, controlType_PID);
    group.bProportionalConstant = 42;
    group.iAllowedDeviation = -7;
    group.iAllowedValueDelay_Fall = 555; // the host's own
    ASSERT_EQ(Login(level_technology, 3333), no_errors);
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(group), no_errors);
    ControlParam_Group_Settings back;
    ASSERT_EQ(driver->ControlParam_Group_Settings_Get(0, back), no_errors);
    // This field does not come back from the device, so it is set by hand to the value in group;
    // the comparison then covers the fields that do.
    back.iAllowedValueDelay_Fall = 555;
    EXPECT_EQ(back, group);
}

TEST_P(K12XAgainstSimulator, ARunningProgramThatStaysOffItsTargetLatchesAProcessError) {
    // Starts from nonzero values so that the zeros expected below can only come from the read, not
    // from a struct left untouched.
    ErrorStates errors{9, 9, 9, 9};
    EXPECT_EQ(driver->Test_ErrorStates_Get(errors), no_errors);
    EXPECT_EQ(errors, (ErrorStates{0, 0, 0, 0}));

    Interoperability_ProcessState run;
    run.command = process_run;
    run.bProcessNumber = 3;
    ASSERT_EQ(driver->Interoperability_ProcessState_Set(run), no_errors);
    // 35 s in, the value is still far below its target, and the error delay (30 s) is over.
    line.Clock().Advance(std::chrono::seconds(35));
    Interoperability_ProcesValues values;
    ASSERT_EQ(driver->Interoperability_ProcesValues_Get(values), no_errors);
    // Checks that bands is there before looking inside it, and ends the test before front() could
    // be called on nothing.
    ASSERT_TRUE(values.bands && !values.bands->empty());
    EXPECT_GT(values.bands->front().rValueMeasured, 20.0f); // the live value moves
    EXPECT_LT(values.bands->front().rValueMeasured, values.bands->front().rValueTarget);
    EXPECT_EQ(driver->Test_ErrorStates_Get(errors), no_errors);
    EXPECT_EQ(errors.bProcessErrors, 0x01);

    // Clears the latched error while the program is still running; the stop follows, so the last
    // read finds neither an error nor a running program.
    EXPECT_EQ(driver->Test_ExecuteTest(), no_errors); // the self test clears what is latched
    Interoperability_ProcessState stop;
    stop.command = process_stop;
    ASSERT_EQ(driver->Interoperability_ProcessState_Set(stop), no_errors);
    EXPECT_EQ(driver->Test_ErrorStates_Get(errors), no_errors);
    EXPECT_EQ(errors, (ErrorStates{0, 0, 0, 0}));
}

TEST_P(K12XAgainstSimulator, PasswordsNeverReachTheTraceInTheClear) {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> secretFrames;
    std::size_t masked = 0;
    // The callback holds references to the locals above, so it must be removed before they go out
    // of scope. The checks up to Trace::Clear are EXPECT and not ASSERT, since an early return
    // would leave it installed.
    Trace::Set([&](const TraceEvent& e) {
        std::lock_guard lock(mutex);
        masked += e.masked ? 1 : 0;
        // Keeps sent frames whose byte 4 is 0xF0 or 0xF1; the size check comes first so that a
        // short frame is not read past its end.
        if (e.direction == TraceEvent::Direction::Sent && e.frame.size() > 4 &&
            (e.frame[4] == 0xF0 || e.frame[4] == 0xF1))
            secretFrames.emplace_back(e.frame.begin(), e.frame.end());
    });
    EXPECT_EQ(Login(level_producer, 5555), no_errors);
    AccessLevelOne_Password change{level_staff, 0xBEEF};
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(change), no_errors);
    Trace::Clear();
    // The device accepts the new password, so masking changed only the traced copy and not the
    // bytes sent. The trace is already off, so this login adds no third frame.
    EXPECT_EQ(Login(level_staff, 0xBEEF), no_errors);

    std::lock_guard lock(mutex);
    ASSERT_EQ(secretFrames.size(), 2u);
    // A lower bound, because masked counts events of either direction while secretFrames holds
    // sent ones only.
    EXPECT_GE(masked, 2u);
    for (const auto& f : secretFrames)
        for (std::size_t i = 5; i + 1 < f.size(); ++i) {
            EXPECT_FALSE(f[i] == 0xBE && f[i + 1] == 0xEF);
            EXPECT_FALSE(f[i] == 0xEF && f[i + 1] == 0xBE);
            EXPECT_FALSE(f[i] == 0x15 && f[i + 1] == 0xB3); // 5555
            EXPECT_FALSE(f[i] == 0xB3 && f[i + 1] == 0x15);
        }
}

} // namespace
