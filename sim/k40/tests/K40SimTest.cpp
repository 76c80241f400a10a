// The K40 driver against the simulated K40 over a pseudo-terminal: the two
// sides, written independently, meet here (login levels, settings written
// and read back, the baud-rate list, diagnostics, a password in the trace).

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "K40Device.h"
#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/Trace.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K40;
using Telvik::IO::CommunicationInterfaces::Trace;
using Telvik::IO::CommunicationInterfaces::TraceEvent;

namespace {

// Exercises the driver's login, settings, baud-rate list and diagnostics on a simulated K40, with
// the byte order as the test parameter. A test calls Start first, which builds the device and
// attaches the driver; before that there is no driver to call. Login then raises the level that
// later writes depend on, and the level stays until a logout or another login. Waiting times are
// passed by advancing the line's clock.
class K40AgainstSimulator : public simtest::DriverOnLine<DeviceDriverK40> {
protected:
    // Called by the tests and not from a SetUp, because options such as passwords must be fixed
    // before the device is built, and the trace test has to listen before the driver attaches. The
    // device's address and the one given to Attach must agree.
    void Start(ctlrsim::K40Options options = {}) {
        ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
        setup.address = 1;
        setup.order = GetParam();
        setup.serialNumber = 40001;
        Attach(ctlrsim::MakeK40Device(setup, options), 1, k40);
    }
    // Returns just the driver's result and drops the detailed log result. Tests read the level
    // reached from LevelActive.
    KaErrors Login(EAccessLevels level, const std::string& password) {
        AccessLevelOne_Password p{level, password};
        AccessLevel_LogResult r;
        return driver->AccessLevel_Login(p, r);
    }
};

SIMTEST_IN_BOTH_BYTE_ORDERS(K40AgainstSimulator);

TEST_P(K40AgainstSimulator, LogsInWithTheLevelsPasswordAndOut) {
    Start();
    EXPECT_EQ(driver->LevelActive(), level_logout); // read at construction
    EXPECT_EQ(Login(level_technology, "wrong"), access_login_incorect_password);
    EXPECT_EQ(driver->LevelActive(), level_logout);
    EXPECT_EQ(Login(level_technology, "3333"), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_technology);

    AccessLevel_LogsStates states;
    EXPECT_EQ(driver->AccessLevel_LogsStates_Get(states), no_errors);
    EXPECT_EQ(states.serial.levelActive, level_technology);
    EXPECT_EQ(states.serial.bTimeOfValidity, 15);
    // The login over the line and the user's login are kept apart: logging in here raises the
    // serial level and leaves the other logged out.
    EXPECT_EQ(states.user.levelActive, level_logout);

    EXPECT_EQ(driver->AccessLevel_Logout(), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_logout);
}

TEST_P(K40AgainstSimulator, RepeatedWrongPasswordsLockTheLoginForAWhile) {
    Start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Login(level_staff, "0000"), access_login_incorect_password);
    // This password is the right one, as the last line of the test shows, yet it is refused. The
    // lock therefore comes before the password check, and the separate error tells the caller to
    // wait and not to ask for another password.
    EXPECT_EQ(Login(level_staff, "1111"), access_login_time_out);
    line.Clock().Advance(std::chrono::seconds(61));
    EXPECT_EQ(Login(level_staff, "1111"), no_errors);
}

TEST_P(K40AgainstSimulator, PasswordsAreSettingsOfTheDevice) {
    ctlrsim::K40Options options;
    // Replaces the password of the programs level, which is entry 2 of the list. The default one
    // must then fail, which shows that the device compares with its settings and not with a fixed
    // value.
    options.levels[2].password = "orchid";
    Start(options);
    EXPECT_EQ(Login(level_programs, "2222"), access_login_incorect_password);
    EXPECT_EQ(Login(level_programs, "orchid"), no_errors);

    AccessLevelOne_Password change{level_programs, "tulip"};
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(change), no_errors);
    // Logging out first makes the next two logins start from no level. The wrong passwords in this
    // test are single tries with a good login between them, so they stay short of the three that
    // bring on the lock.
    EXPECT_EQ(driver->AccessLevel_Logout(), no_errors);
    EXPECT_EQ(Login(level_programs, "orchid"), access_login_incorect_password);
    EXPECT_EQ(Login(level_programs, "tulip"), no_errors);
    // A higher level's password is not this login's to change.
    AccessLevelOne_Password higher{level_service, "x"};
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(higher), write_access_denied);
}

TEST_P(K40AgainstSimulator, APasswordNeverReachesTheTraceInTheClear) {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t masked = 0;
    // Set before Start, so the frames sent while the driver attaches are caught too. The callback
    // holds references to the locals above, so Trace::Clear has to run before they go out of
    // scope; the checks in between are EXPECTs, which carry on to it after a failure. The lock
    // covers calls from another thread.
    Trace::Set([&](const TraceEvent& e) {
        std::lock_guard lock(mutex);
        frames.emplace_back(e.frame.begin(), e.frame.end());
        masked += e.masked ? 1 : 0;
    });
    Start();
    EXPECT_EQ(Login(level_service, "4444"), no_errors);
    AccessLevelOne_Password change{level_staff, "q7#Zr9"};
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(change), no_errors);
    Trace::Clear();

    std::lock_guard lock(mutex);
    // The login and the password change each give at least one masked frame. Without this check
    // the search below would also pass if nothing had been traced at all.
    EXPECT_GE(masked, 2u);
    for (const std::string secret : {"4444", "q7#Zr9"})
        for (const auto& f : frames)
            EXPECT_EQ(std::search(f.begin(), f.end(), secret.begin(), secret.end()), f.end()) << secret;
}

TEST_P(K40AgainstSimulator, SettingsWrittenAreReadBackAndWantALevel) {
    Start();
    DeviceGlobal_Settings global;
    ASSERT_EQ(driver->DeviceGlobal_Settings_Get(global), no_errors);
    EXPECT_EQ(global.bWaitingForPowerControl, 180);
    global.bDisplayLightness = 3;
    global.timeUnits = time_units_seconds;
    // The values are valid, since the same record is accepted once logged in, so only the level
    // can be the reason for the refusal.
    EXPECT_EQ(driver->DeviceGlobal_Settings_Set(global), write_access_denied);

    ASSERT_EQ(Login(level_technology, "3333"), no_errors);
    EXPECT_EQ(driver->DeviceGlobal_Settings_Set(global), no_errors);
    DeviceGlobal_Settings back;
    ASSERT_EQ(driver->DeviceGlobal_Settings_Get(back), no_errors);
    EXPECT_EQ(back.bDisplayLightness, 3);
    EXPECT_EQ(back.timeUnits, time_units_seconds);
    EXPECT_GE(back.dwTimeOfChange, global.dwTimeOfChange);
    // The login still holds, so this shows the range check by itself: a bad value gives
    // incorrect_operation, not write_access_denied.
    global.bWaitForRelaySwitchOn = 99; // outside 30..50
    EXPECT_EQ(driver->DeviceGlobal_Settings_Set(global), incorrect_operation);

    DevicePrinter_Settings printer;
    ASSERT_EQ(driver->DevicePrinter_Settings_Get(printer), no_errors);
    EXPECT_EQ(printer.szOrderNumber, "LOT 117-B");
    // The block holds the text in bytes 11 to 26, and the device clears byte 27 after a write, so
    // even a text that fills all 16 places ends inside the block. The cut falls right after NORTH.
    printer.szOrderNumber = "BATCH-0042-NORTH-WING"; // 21 characters, 16 travel
    printer.bfPrintHeader = false;
    EXPECT_EQ(driver->DevicePrinter_Settings_Set(printer), no_errors);
    ASSERT_EQ(driver->DevicePrinter_Settings_Get(printer), no_errors);
    EXPECT_EQ(printer.szOrderNumber, "BATCH-0042-NORTH");
    EXPECT_FALSE(printer.bfPrintHeader);

    DeviceCommunication_Settings communication;
    ASSERT_EQ(driver->DeviceCommunication_Settings_Get(communication), no_errors);
    EXPECT_EQ(communication.bAddress, 1);
    // The device starts with two connected devices, at indexes 0 and 1, so index 2 is the third
    // and the count goes up to 3 along with it.
    communication.devices[2].bAddress = 4;
    communication.bConectedCount = 3;
    EXPECT_EQ(driver->DeviceCommunication_Settings_Set(communication), no_errors);
    DeviceCommunication_Settings communicationBack;
    ASSERT_EQ(driver->DeviceCommunication_Settings_Get(communicationBack), no_errors);
    EXPECT_EQ(communicationBack.devices[2].bAddress, 4);

    // The fitted hardware is the producer's.
    ProducerSettings producer;
    ASSERT_EQ(driver->ProducerSettings_Get(producer), no_errors);
    EXPECT_EQ(producer.InputsAnalog_Count(), 4);
    EXPECT_EQ(producer.OutputsBinary_Count(), 6);
    // Marks the last of the eight relay places and leaves place 6 empty, so the count must be the
    // number of marked places, 7, and not the highest index plus one. The device counts the mask
    // again on a write and refuses a count left at 6.
    producer.outBinaryMask[7] = device_maned;
    EXPECT_EQ(driver->ProducerSettings_Set(producer), write_access_denied);
    ASSERT_EQ(Login(level_producer, "5555"), no_errors);
    EXPECT_EQ(driver->ProducerSettings_Set(producer),
              no_errors); // the device checks the counts ahead of the masks
    ProducerSettings producerBack;
    ASSERT_EQ(driver->ProducerSettings_Get(producerBack), no_errors);
    EXPECT_EQ(producerBack.OutputsBinary_Count(), 7);
    // The device stamps its own time on the accepted write, so that field is evened out before the
    // whole records are compared.
    producerBack.dwTimeOfChange = producer.dwTimeOfChange;
    EXPECT_EQ(producerBack, producer);
}

TEST_P(K40AgainstSimulator, BaudRatesAreACountAndEntries) {
    Start();
    std::int32_t count = 0;
    ASSERT_EQ(driver->SerialCommunication_BaudRate_Count(count), no_errors);
    // An ASSERT, because the loop and the check for the index past the end both rely on this
    // count.
    ASSERT_EQ(count, 8);
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < count; ++i) {
        SerialCommunication_BaudRate rate;
        ASSERT_EQ(driver->SerialCommunication_BaudRate_Get(i, rate), no_errors);
        texts.push_back(rate.szText);
        // The two bytes hold the rate in hundreds. For 115200 that is 1152, or 0x0480: high 4, low
        // 128, and (4 * 256 + 128) * 100 gives 115200 again. It is also the top rate, and shows
        // why one byte would not do.
        EXPECT_EQ((rate.bHigh << 8 | rate.bLow) * 100, std::stoi(rate.szText));
    }
    EXPECT_EQ(texts.front(), "1200");
    EXPECT_EQ(texts.back(), "115200");
    SerialCommunication_BaudRate past;
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(count, past), index_out_of_range);
}

TEST_P(K40AgainstSimulator, DiagnosticsShowAPastPowerDipUntilTheSelfTest) {
    Start();
    ErrorStates e;
    ASSERT_EQ(driver->Test_ErrorStates_Get(e), no_errors);
    // The warning is there from the start, so the test needs no power failure of its own. The
    // self-test clears it, which the second read into the same record confirms.
    EXPECT_EQ(e.runtime.powerCheck.bWarning, 1);
    EXPECT_EQ(e.runtime.powerCheck.phases_abFailureDurationOff[1], 3);
    EXPECT_EQ(driver->Test_ExecuteTest(), no_errors);
    ASSERT_EQ(driver->Test_ErrorStates_Get(e), no_errors);
    EXPECT_EQ(e.runtime.powerCheck.bWarning, 0);

    Info_TrackedValues_Monitored m;
    ASSERT_EQ(driver->Info_TrackedValues_Monitored_Get(monitoring, m), no_errors);
    EXPECT_LT(m.iMinEnvTemperature, m.iMaxEnvTemperature);
    const auto running = m.dwRunningTime;
    line.Clock().Advance(std::chrono::seconds(100));
    ASSERT_EQ(driver->Info_TrackedValues_Monitored_Get(monitoring, m), no_errors);
    // Uses "at least", since the device's time may move on a little beyond the 100 seconds added
    // here. The limit of 5 after the clear leaves similar room above zero.
    EXPECT_GE(m.dwRunningTime, running + 100);
    EXPECT_EQ(driver->Info_TrackedValues_Clear(monitoring), no_errors);
    ASSERT_EQ(driver->Info_TrackedValues_Monitored_Get(monitoring, m), no_errors);
    EXPECT_LT(m.dwRunningTime, 5u);
    // No one is logged in during this test: the monitoring record can be cleared without a level,
    // but this one can't.
    EXPECT_EQ(driver->Info_TrackedValues_Clear(at_prodiction), write_access_denied);
    EXPECT_EQ(driver->Info_TrackedValues_Monitored_Get(static_cast<EInfoRecordType>(7), m),
              index_out_of_range);

    Info_TrackedValues_GlobalAll g;
    ASSERT_EQ(driver->Info_TrackedValues_GlobalAll_Get(g), no_errors);
    EXPECT_EQ(g.global.dwCountOfTurnOn, 187u);
    // The mask keeps the index within 0 to 3, so 5 would pick entry 1. The entry of the present
    // switch-on has no switch-off time yet and holds 0.
    EXPECT_EQ(g.turnOnOff[g.global.bActualIndex & 3].dwTurnOff, 0u); // the present switch-on

    PowerMeasure_Settings power;
    ASSERT_EQ(driver->PowerMeasure_Settings_Get(power), no_errors);
    EXPECT_EQ(power.bCount, 3);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(power.phase, (std::array<bool, 3>{true, true, true}));
    PowerMeasure_Runtime runtime;
    ASSERT_EQ(driver->PowerMeasure_Runtime_Get(runtime), no_errors);
    EXPECT_EQ(runtime.abTestsResults[9], 0x07);

    RunningProgram_StateValues state;
    ASSERT_EQ(driver->RunningProgram_StateValues_Get(state), no_errors);
    // No program was started in this test, so the state must report that nothing was read.
    EXPECT_EQ(state.readProgramFlag, read_none);
}

} // namespace
