// The K40 driver's inputs, outputs and control parameters against the
// simulated K40 over a pseudo-terminal, in both byte orders: settings written
// and read back for an input, an output and a control group, the device's
// lists, and the live values while a program runs.

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "K40Device.h"
#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk40/DeviceDriverK40.h"

namespace {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K40;
using Base::KaErrors;

// Takes the driver's input, output and control calls to a simulated K40 and back, with the byte
// order as the test parameter. The settings tests share one path: read a record, change it, write
// it, read it into a fresh record and compare the two. Writes need the technology login, so a test
// either logs in first or first checks that the write is refused. The live-value test starts a
// program and moves the line's clock by hand, so it needs no real waiting. Request counts kept by
// the device show which calls went out on the line.
class K40IoAgainstSimulator : public simtest::DriverOnLine<DeviceDriverK40> {
protected:
    // The setup must be complete before MakeK40Device, which builds the device from it. Address 3
    // is given twice, once to the device and once to Attach, and the two must stay equal for the
    // driver to reach the device.
    void SetUp() override {
        ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
        setup.address = 3;
        setup.order = GetParam();
        setup.serialNumber = 40003;
        Attach(ctlrsim::MakeK40Device(setup), 3, k40);
    }
    // Hands back only the driver's result, so a test can assert on it; the detailed log result is
    // dropped. The password must match the one the simulated device holds for this level.
    KaErrors LoginTechnology() {
        AccessLevelOne_Password p{Base::level_technology, "3333"};
        AccessLevel_LogResult r;
        return driver->AccessLevel_Login(p, r);
    }
    // Sets only the command and the program number and leaves the rest of the process state at its
    // defaults. A test that wants values from later in the program has to advance the clock
    // afterwards.
    KaErrors Run(std::uint8_t program) {
        Base::Interoperability_ProcessState s;
        s.command = Base::process_run;
        s.bProcessNumber = program;
        return driver->Interoperability_ProcessState_Set(s);
    }
};

SIMTEST_IN_BOTH_BYTE_ORDERS(K40IoAgainstSimulator);

TEST_P(K40IoAgainstSimulator, AnalogInputSettingsAndCalibrationRoundTrip) {
    InputsAnalog_ChannelSettings s;
    ASSERT_EQ(driver->InputsAnalog_ChannelSettings_Get(1, s), Base::no_errors);
    EXPECT_EQ(s.bChannelIndex, 1);
    // The values are picked so that a swapped byte pair or a lost sign shows up: -321 is 0xFEBF,
    // which swapped would read as 0xBFFE, or -16386, and 1768 is 0x06E8, which needs both bytes.
    s.bfUseColdJunctionCorrection = false;
    s.bfUseBrokenTermocoupleTest = true;
    s.function = functionWatching_step;
    s.functionTypes = EAnalogChannel_FunctionTypes::watching | EAnalogChannel_FunctionTypes::control_step;
    s.iStartValue = -321;
    s.bSensor = 4;
    s.iValueOffset = -12;
    s.iValueAllowed_Min = -50;
    s.iValueAllowed_Max = 1768;
    // The same record is accepted after the login below, so this refusal comes from the missing
    // level and not from a value in it.
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(1, s), Base::write_access_denied);

    ASSERT_EQ(LoginTechnology(), Base::no_errors);
    // Taken just before the write, so the reads made earlier in the test don't count towards the
    // one expected from the write itself.
    const auto readsBefore = device->Received(0x32);
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Set(1, s), Base::no_errors);
    EXPECT_EQ(device->Received(0x32), readsBefore + 1); // the write reads the channel back
    InputsAnalog_ChannelSettings back;
    ASSERT_EQ(driver->InputsAnalog_ChannelSettings_Get(1, back), Base::no_errors);
    EXPECT_GE(back.dwTimeOfChange, s.dwTimeOfChange); // the device stamps the change
    // The device sets this time itself, so it is checked alone and then evened out. The comparison
    // of whole records that follows then covers the other fields.
    back.dwTimeOfChange = s.dwTimeOfChange;
    EXPECT_EQ(back, s);

    InputsAnalog_ChannelCalibration cal;
    ASSERT_EQ(driver->InputsAnalog_ChannelCalibration_Get(1, 3, cal), Base::no_errors);
    EXPECT_EQ(cal.bChannelIndex, 1);
    EXPECT_EQ(cal.bCalibrationIndex, 3);
    cal.bValid = 1;
    cal.rOffset = -0.0625f;
    // Reversed, the bytes give 0x7F802041. If code held that as a float on the way, the processor
    // might set its quiet bit, making it 0x7FC02041, and the value would come back as 0x4120C07F.
    // Bytes have to be put in order before they are treated as a float.
    cal.rReference = std::bit_cast<float>(0x4120807Fu); // its bytes reversed are a signalling NaN
    ASSERT_EQ(driver->InputsAnalog_ChannelCalibration_Set(cal), Base::no_errors);
    InputsAnalog_ChannelCalibration calBack;
    ASSERT_EQ(driver->InputsAnalog_ChannelCalibration_Get(1, 3, calBack), Base::no_errors);
    EXPECT_EQ(calBack.bValid, 1);
    EXPECT_EQ(calBack.rOffset, -0.0625f);
    // Compared as bits, so that even a single changed bit fails. The offset above can be compared
    // as a float because -0.0625 is a power of two and is held exactly.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(calBack.rReference), 0x4120807Fu);

    // Channels count from 0 and the device has four analog inputs, so 4 is the first index past
    // the end.
    InputsAnalog_ChannelSettings missing;
    EXPECT_EQ(driver->InputsAnalog_ChannelSettings_Get(4, missing), Base::index_out_of_range);
}

// Runs the same round trip for a relay, a binary input and an analog output under one login. The
// relay's time of change is evened out before comparing, while the other two records are compared
// as they come back.
TEST_P(K40IoAgainstSimulator, BinaryOutputAndInputSettingsRoundTrip) {
    ASSERT_EQ(LoginTechnology(), Base::no_errors);
    OutputsBinary_ChannelSettings relay;
    ASSERT_EQ(driver->OutputsBinary_ChannelSettings_Get(5, relay), Base::no_errors);
    relay.bFunction = 4;
    relay.programFunction = watching;
    relay.bLogic = 1;
    relay.bControlInput = 2;
    relay.bfUseCurrentCheck = true;
    relay.iHysteresis = -17;
    relay.bServoLogic = 1;
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Set(5, relay), Base::no_errors);
    OutputsBinary_ChannelSettings relayBack;
    ASSERT_EQ(driver->OutputsBinary_ChannelSettings_Get(5, relayBack), Base::no_errors);
    relayBack.dwTimeOfChange = relay.dwTimeOfChange;
    EXPECT_EQ(relayBack, relay);

    InputsBinary_ChannelSettings input;
    ASSERT_EQ(driver->InputsBinary_ChannelSettings_Get(2, input), Base::no_errors);
    input.bFunction = 4;
    input.bLogic = 1;
    EXPECT_EQ(driver->InputsBinary_ChannelSettings_Set(2, input), Base::no_errors);
    InputsBinary_ChannelSettings inputBack;
    ASSERT_EQ(driver->InputsBinary_ChannelSettings_Get(2, inputBack), Base::no_errors);
    EXPECT_EQ(inputBack, input);

    OutputsAnalog_ChannelSettings analog;
    ASSERT_EQ(driver->OutputsAnalog_ChannelSettings_Get(3, analog), Base::no_errors);
    analog.bFunction = 3;
    analog.bControlInput = 1;
    EXPECT_EQ(driver->OutputsAnalog_ChannelSettings_Set(3, analog), Base::no_errors);
    OutputsAnalog_ChannelSettings analogBack;
    ASSERT_EQ(driver->OutputsAnalog_ChannelSettings_Get(3, analogBack), Base::no_errors);
    EXPECT_EQ(analogBack, analog);

    // The rest of this record was accepted above and the login still holds, so the function number
    // alone causes the refusal. The error differs from the one for a missing level, and callers
    // can tell the two apart.
    relay.bFunction = 200; // no such function
    EXPECT_EQ(driver->OutputsBinary_ChannelSettings_Set(5, relay), Base::incorrect_operation);
}

TEST_P(K40IoAgainstSimulator, ControlGroupRoundTripAndTheIndexCheck) {
    ControlParam_Settings settings;
    ASSERT_EQ(driver->ControlParam_Settings_Get(settings), Base::no_errors);
    EXPECT_EQ(settings.bGroupsCount, 3);

    // The constructor argument is the group's index. The record carries it into the read and the
    // write, which take no separate index.
    ControlParam_Group_Settings group(2);
    ASSERT_EQ(driver->ControlParam_Group_Settings_Get(group), Base::no_errors);
    EXPECT_EQ(group.settings.bConstantDimension, 2);
    group.settings.bMainTimeConstant = 77;
    // Raises the dimensions in use from 2 to 3, so the loop below has to fill entries 0 to 2.
    // Entry 3 stays out of use and is evened out before the final comparison.
    group.settings.bConstantDimension = 3;
    // Most values depend on i, so dimensions stored in the wrong order would not compare equal:
    // the time constants are 100, 101 and 102, the allowed deviations 250, 249 and 248. The delay
    // 9999 is 0x270F and tests both bytes.
    for (std::size_t i = 0; i < 3; ++i) {
        auto& d = group.dimension[i];
        d.bTimeConstant = static_cast<std::uint8_t>(100 + i);
        d.bProportionalConstant = static_cast<std::uint8_t>(50 + i);
        d.bIntegrationConstant = 0;
        d.controlType = i == 2 ? controlType_PI : controlType_PD;
        d.iAllowedDeviation = static_cast<std::int16_t>(250 - i);
        d.iAllowedDeviationHysteresis = -3;
        d.iAllowedValueDelay_Fall = 9999;
    }
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(group), Base::write_access_denied);
    ASSERT_EQ(LoginTechnology(), Base::no_errors);
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(group), Base::no_errors);

    ControlParam_Group_Settings back(2);
    ASSERT_EQ(driver->ControlParam_Group_Settings_Get(back), Base::no_errors);
    EXPECT_GE(back.settings.dwTimeOfChange, group.settings.dwTimeOfChange);
    back.settings.dwTimeOfChange = group.settings.dwTimeOfChange;
    back.dimension[3] = group.dimension[3]; // not in use: not read
    EXPECT_EQ(back, group);

    // Reuses the record read at the start of the test with only the actual group changed. It
    // relies on the login made for the group write.
    settings.bGroupActual = 2;
    EXPECT_EQ(driver->ControlParam_Settings_Set(settings), Base::no_errors);
    ControlParam_Settings settingsBack;
    ASSERT_EQ(driver->ControlParam_Settings_Get(settingsBack), Base::no_errors);
    EXPECT_EQ(settingsBack.bGroupActual, 2);

    // Group 5 is not asked for; a write of it is, and the device refuses it.
    const auto reads = device->Received(0x26);
    ControlParam_Group_Settings sixth(5);
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(sixth), Base::index_out_of_range);
    EXPECT_EQ(device->Received(0x26), reads);
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(sixth), Base::index_out_of_range);
    // The three writes are the one refused before the login, the accepted one and the one for
    // group 5. A write therefore reaches the device even when it is going to be refused, while the
    // read of group 5 stops in the driver and leaves the 0x26 count as it was.
    EXPECT_EQ(device->Received(0x27), 3u);
}

TEST_P(K40IoAgainstSimulator, ListsAreACountAndEntries) {
    // The count methods share one signature, so a member pointer is enough for them. The entry
    // methods each fill a different record type, so a lambda wraps each one and passes on just the
    // result and the name.
    struct List {
        const char* name;
        KaErrors (DeviceDriverK40::*count)(std::int32_t&);
        std::function<KaErrors(DeviceDriverK40&, std::int32_t, std::string&)> entry;
    };
    const List lists[] = {
        {"sensor tables", &DeviceDriverK40::InputsAnalog_SensorParametersTable_Count,
         [](DeviceDriverK40& d, std::int32_t i, std::string& name) {
             InputsAnalog_SensorParametersTable e;
             const auto r = d.InputsAnalog_SensorParametersTable_Get(i, e);
             // The name is copied whether or not the read worked, so the caller has to check the
             // result as well as the name.
             name = e.szName;
             return r;
         }},
        {"analog input functions", &DeviceDriverK40::InputsAnalog_ChannelFunction_Count,
         [](DeviceDriverK40& d, std::int32_t i, std::string& name) {
             InputsAnalog_ChannelFunction e;
             const auto r = d.InputsAnalog_ChannelFunction_Get(i, e);
             name = e.szName;
             return r;
         }},
        {"binary input functions", &DeviceDriverK40::InputsBinary_ChannelFunction_Count,
         [](DeviceDriverK40& d, std::int32_t i, std::string& name) {
             InputsBinary_ChannelFunction e;
             const auto r = d.InputsBinary_ChannelFunction_Get(i, e);
             name = e.szName;
             return r;
         }},
        {"binary output functions", &DeviceDriverK40::OutputsBinary_ChannelFunction_Count,
         [](DeviceDriverK40& d, std::int32_t i, std::string& name) {
             OutputsBinary_ChannelFunction e;
             const auto r = d.OutputsBinary_ChannelFunction_Get(i, e);
             name = e.szName;
             return r;
         }},
        {"analog output functions", &DeviceDriverK40::OutputsAnalog_ChannelFunction_Count,
         [](DeviceDriverK40& d, std::int32_t i, std::string& name) {
             OutputsAnalog_ChannelFunction e;
             const auto r = d.OutputsAnalog_ChannelFunction_Get(i, e);
             name = e.szName;
             return r;
         }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        std::int32_t n = 0;
        // The parentheses around the member-pointer expression are required, because a call binds
        // tighter than ->*. A failed count ends the test here, before n is used as the loop's
        // limit.
        ASSERT_EQ((driver.get()->*list.count)(n), Base::no_errors);
        EXPECT_GE(n, 4);
        for (std::int32_t i = 0; i < n; ++i) {
            std::string name;
            EXPECT_EQ(list.entry(*driver, i, name), Base::no_errors) << i;
            EXPECT_FALSE(name.empty()) << i;
        }
        std::string name;
        // Entries run from 0 to n - 1, so n itself is the first index that must be refused.
        EXPECT_EQ(list.entry(*driver, n, name), Base::index_out_of_range);
    }
}

// Compares an idle device with two readings taken about 20 and 30 seconds into program 4. The
// checks are mostly on direction and order, so they don't depend on the exact heating curve.
TEST_P(K40IoAgainstSimulator, LiveValuesMoveWhileAProgramRuns) {
    Outputs_ActualStates idle;
    ASSERT_EQ(driver->Outputs_ActualStates_Get(idle), Base::no_errors);
    EXPECT_EQ(idle, Outputs_ActualStates{});
    ControlParam_Variables before;
    ASSERT_EQ(driver->ControlParam_Variables_Get(before), Base::no_errors);
    EXPECT_NEAR(before.kty_rValue, 23.4f, 1.0f);
    EXPECT_EQ(before.aEtap[0], etap_holdNeverEndings);

    ASSERT_EQ(Run(4), Base::no_errors);
    line.Clock().Advance(std::chrono::seconds(20));
    ControlParam_Variables first;
    ASSERT_EQ(driver->ControlParam_Variables_Get(first), Base::no_errors);
    line.Clock().Advance(std::chrono::seconds(10));
    ControlParam_Variables second;
    ASSERT_EQ(driver->ControlParam_Variables_Get(second), Base::no_errors);

    // The sum is an int, so without the cast a counter going from 255 to 0 would be compared with
    // 256 and fail.
    EXPECT_EQ(second.bCountOfPass, static_cast<std::uint8_t>(first.bCountOfPass + 1));
    EXPECT_GT(second.asValueMeasured[0], first.asValueMeasured[0]); // heading for the target
    EXPECT_GT(second.asValueCalculated[0], second.asValueMeasured[0]);
    // Holds because exactly one pass lies between the two readings: what was measured in the first
    // is the previous value in the second. More passes between them would break the equality.
    EXPECT_EQ(second.arValuePrevious[0], first.arValueMeasured[0]);
    EXPECT_EQ(second.aEtap[0], etap_riseControled);
    EXPECT_GT(second.actions[0].iTime, first.actions[0].iTime);
    EXPECT_GT(second.arProportional[0], 0.0f);

    // Read without advancing the clock again, so the outputs belong to the same stage of the rise
    // as the second reading: below the target, with heating on and cooling off.
    Outputs_ActualStates running;
    ASSERT_EQ(driver->Outputs_ActualStates_Get(running), Base::no_errors);
    EXPECT_TRUE(running.afRelaysState[0]);  // program running
    EXPECT_TRUE(running.afRelaysState[1]);  // heating by the bands
    EXPECT_FALSE(running.afRelaysState[2]); // no cooling below the target
    EXPECT_GT(running.abAnalog_State[0], 0);
}

} // namespace
