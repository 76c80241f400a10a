// The P9GK driver against the simulated P9GK over a pseudo-terminal: the two
// sides, written independently, meet here (login levels and the lockout,
// settings written and read back, the baud-rate list, the control group, the
// family derivation, passwords in the trace).

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "P9GKDevice.h"
#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "portlink/Trace.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::P9GK;
using Telvik::IO::CommunicationInterfaces::Trace;
using Telvik::IO::CommunicationInterfaces::TraceEvent;

namespace {

// Checks the driver's view of the device's own commands, with the simulated clock standing in for
// real waiting. A device is made first and then handed to Start, which puts it on the line and
// connects the driver. Levels, settings and passwords live in the device, so each test begins
// logged out with the defaults and depends on the order of its own steps.
class P9GKAgainstSimulator : public simtest::DriverOnLine<DeviceDriverP9GK> {
protected:
    void SetUp() override { Start(ctlrsim::MakeDevice("p9gk", 7, GetParam(), 31001)); }
    // Takes over the device and attaches it. The 7 has to match the address the device was made
    // with, as both callers ensure. It is apart from SetUp so that a derived fixture can bring a
    // device of another variant.
    void Start(std::unique_ptr<ctlrsim::Device> made) {
        Attach(std::move(made), 7, p9gk);
    }
    KaErrors Login(EAccessLevels level, std::uint16_t password) {
        AccessLevelOne_Password p{level, password};
        AccessLevel_LogResult r;
        return driver->AccessLevel_Login(p, r);
    }
};

SIMTEST_IN_BOTH_BYTE_ORDERS(P9GKAgainstSimulator);

// Walks one device through login, logout, lockout and expiry. The numbers follow the defaults of
// P9GKOptions: 3 wrong passwords, 60 seconds, 10 minutes.
TEST_P(P9GKAgainstSimulator, LogsInWithTheLevelsPasswordLocksOutAfterThreeWrongOnesAndLogsOut) {
    EXPECT_EQ(driver->LevelActive(), level_logout); // read at construction
    EXPECT_EQ(Login(level_technology, 3333), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_technology);
    AccessLevel_LogsStates states;
    EXPECT_EQ(driver->AccessLevel_LogsStates_Get(states), no_errors);
    EXPECT_EQ(states.serial.levelActive, level_technology);
    EXPECT_EQ(states.serial.bTimeOfValidity, 10);
    // The front panel and the serial line hold their levels separately, so a login over the line
    // leaves the panel logged out.
    EXPECT_EQ(states.user.levelActive, level_logout);
    EXPECT_EQ(driver->AccessLevel_Logout(), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_logout);

    // The third wrong attempt is still answered as a wrong password; the lockout shows from the
    // fourth login on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Login(level_service, 4445), access_login_incorect_password);
    EXPECT_EQ(Login(level_service, 4444), access_login_time_out); // locked out, right password or not
    // 61 seconds is just past the 60 of the lockout. Moving the device's clock avoids a real wait.
    line.Clock().Advance(std::chrono::seconds(61));
    EXPECT_EQ(Login(level_service, 4444), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_service);

    // A login lasts as long as its level says without a command.
    line.Clock().Advance(std::chrono::minutes(11));
    // 11 minutes exceed the 10 a login lasts, so the device answers this as logged out and the
    // driver's level follows.
    EXPECT_EQ(driver->AccessLevel_LogsStates_Get(states), no_errors);
    EXPECT_EQ(driver->LevelActive(), level_logout);
}

// One producer login serves all three parts: communication settings want technology and level
// settings want service, and a higher level covers both.
TEST_P(P9GKAgainstSimulator, SettingsWrittenAreReadBackAndWantALevel) {
    ProducerSettings producer;
    ASSERT_EQ(driver->ProducerSettings_Get(producer), no_errors);
    EXPECT_EQ(producer, (ProducerSettings{no_errors, 1, 1, 1, 4, mode_rs485, 4096}));
    producer.bOutputsBinary_Count = 2;
    producer.conectionType = mode_rs232;
    producer.dwSizeOfEEPROM = 512; // not writable
    EXPECT_EQ(driver->ProducerSettings_Set(producer), write_access_denied);
    ASSERT_EQ(Login(level_producer, 5555), no_errors);
    EXPECT_EQ(driver->ProducerSettings_Set(producer), no_errors);
    ProducerSettings back;
    ASSERT_EQ(driver->ProducerSettings_Get(back), no_errors);
    // The device keeps the size as 8 units of 512 bytes and ignores that byte in a write. The 512
    // sent above therefore has no effect, and the expected value is set back to 4096 before
    // comparing.
    producer.dwSizeOfEEPROM = 4096;
    EXPECT_EQ(back, producer);
    producer.bOutputsBinary_Count = 5; // above what the model fits
    EXPECT_EQ(driver->ProducerSettings_Set(producer), incorrect_operation);

    DeviceCommunication_Settings communication;
    ASSERT_EQ(driver->DeviceCommunication_Settings_Get(communication), no_errors);
    EXPECT_EQ(communication, (DeviceCommunication_Settings{no_errors, 7, 4}));
    communication.bBaudRateIndex = 3;
    communication.bAddress = 12;
    // The driver goes on talking to address 7 after this write. The device takes 12 at its next
    // start, which is why the read back still gets an answer.
    EXPECT_EQ(driver->DeviceCommunication_Settings_Set(communication), no_errors);
    DeviceCommunication_Settings communicationBack;
    ASSERT_EQ(driver->DeviceCommunication_Settings_Get(communicationBack), no_errors);
    EXPECT_EQ(communicationBack, communication);
    communication.bBaudRateIndex = 5; // past the list
    // The rate indexes run from 0 to 4. The address 12 is within 1 to 240, so the rate alone
    // causes the refusal.
    EXPECT_EQ(driver->DeviceCommunication_Settings_Set(communication), incorrect_operation);

    AccessLevelOne_Settings level;
    ASSERT_EQ(driver->AccessLevelOne_Settings_Get(level_staff, level), no_errors);
    EXPECT_EQ(level, (AccessLevelOne_Settings{no_errors, level_staff, true, true, 10, 10}));
    level.serial_bfUsePassword = false;
    level.serial_bTimeOfValidity = 30;
    EXPECT_EQ(driver->AccessLevelOne_Settings_Set(level), no_errors);
    AccessLevelOne_Settings levelBack;
    ASSERT_EQ(driver->AccessLevelOne_Settings_Get(level_staff, levelBack), no_errors);
    EXPECT_EQ(levelBack, level);
    // The device has levels 0 to 5, so 6 is the first it refuses; the cast is needed to get such a
    // number past the enum.
    EXPECT_EQ(driver->AccessLevelOne_Settings_Get(static_cast<EAccessLevels>(6), levelBack),
              index_out_of_range);
    // Without the logout the line would still hold the producer level, and the login below would
    // not show that staff can come in from level 0.
    EXPECT_EQ(driver->AccessLevel_Logout(), no_errors);
    EXPECT_EQ(Login(level_staff, 0), no_errors); // no password wanted any more
}

TEST_P(P9GKAgainstSimulator, BaudRatesAreACountAndEntriesEchoingTheirIndex) {
    std::int32_t n = 0;
    ASSERT_EQ(driver->SerialCommunication_BaudRate_Count(n), no_errors);
    EXPECT_EQ(n, 5);
    SerialCommunication_BaudRate rate;
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(4, rate), no_errors);
    // The device sends the text in tens, "1920", and the driver shows the full rate. The number is
    // in hundreds, 19200 / 100 = 192, low byte first; it fits one byte, so the high byte is 0.
    EXPECT_EQ(rate, (SerialCommunication_BaudRate{"19200", 192, 0}));
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(3, rate), no_errors);
    EXPECT_EQ(rate.szText, "9600");
    EXPECT_EQ(driver->SerialCommunication_BaudRate_Get(n, rate), index_out_of_range);
    // A read past the end leaves the struct alone, so the text is still that of index 3.
    EXPECT_EQ(rate.szText, "9600");
}

TEST_P(P9GKAgainstSimulator, TheControlGroupRoundTripsWithItsStatusByte) {
    ControlParam_Group_Settings group;
    ASSERT_EQ(driver->ControlParam_Group_Settings_Get(0, group), no_errors);
    EXPECT_EQ(group,
              (ControlParam_Group_Settings{no_errors, 0, 30, 20, 5, 40, controlType_PID, 50, 5, 60, 120}));
    group.bProportionalConstant = 42;
    group.controlType = controlType_PI;
    // The device does not range-check the deviation, so a negative one is stored and must come
    // back with its sign.
    group.iAllowedDeviation = -7;
    group.iAllowedValueDelay_Fall = 555;
    group.iAllowedValueDelay_Rise = 9999;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(group), write_access_denied);
    ASSERT_EQ(Login(level_technology, 3333), no_errors);
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(group), no_errors);
    ControlParam_Group_Settings back;
    ASSERT_EQ(driver->ControlParam_Group_Settings_Get(0, back), no_errors);
    EXPECT_EQ(back, group);
    // 9999 was accepted above and is the upper limit of both delays, so 10000 tests the first
    // value beyond it.
    group.iAllowedValueDelay_Rise = 10000;
    EXPECT_EQ(driver->ControlParam_Group_Settings_Set(group), incorrect_operation);
    EXPECT_EQ(driver->ControlParam_Group_Settings_Get(1, back), index_out_of_range); // never asked
}

// Captures the frames of a login and a password change from the trace, then searches them for the
// two passwords used.
TEST_P(P9GKAgainstSimulator, PasswordsNeverReachTheTraceInTheClear) {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> secretFrames;
    std::size_t masked = 0;
    // The callback refers to locals of this test, so it has to be removed before they go out of
    // scope. Up to Trace::Clear the checks are EXPECTs, which do not leave the function early. The
    // lock is there because events may come from another thread.
    Trace::Set([&](const TraceEvent& e) {
        std::lock_guard lock(mutex);
        masked += e.masked ? 1 : 0;
        // The command code is byte 4 of a frame, so shorter frames are skipped before it is read.
        if (e.direction == TraceEvent::Direction::Sent && e.frame.size() > 4 &&
            (e.frame[4] == 0xF0 || e.frame[4] == 0xF1))
            secretFrames.emplace_back(e.frame.begin(), e.frame.end());
    });
    EXPECT_EQ(Login(level_producer, 5555), no_errors);
    // The two bytes of 0xBEEF differ and stand out, so the search below can look for them in
    // either order.
    AccessLevelOne_Password change{level_staff, 0xBEEF};
    EXPECT_EQ(driver->AccessLevelOne_Password_Set(change), no_errors);
    Trace::Clear();
    // The device must hold the real password: masking may change what the trace shows, not what
    // goes over the line.
    EXPECT_EQ(static_cast<ctlrsim::P9GKDevice*>(device)->Password(1), 0xBEEF);
    EXPECT_EQ(Login(level_staff, 0xBEEF), no_errors);

    std::lock_guard lock(mutex);
    // One login and one change make two frames; the last login came after the trace was cleared.
    // With no frames at all, the loop below would pass without checking anything.
    ASSERT_EQ(secretFrames.size(), 2u);
    EXPECT_GE(masked, 2u);
    for (const auto& f : secretFrames)
        for (std::size_t i = 5; i + 1 < f.size(); ++i) {
            EXPECT_FALSE(f[i] == 0xBE && f[i + 1] == 0xEF);
            EXPECT_FALSE(f[i] == 0xEF && f[i + 1] == 0xBE);
            // 5555 is 0x15B3. Both orders are searched because the password travels in the
            // device's byte order.
            EXPECT_FALSE(f[i] == 0x15 && f[i + 1] == 0xB3); // 5555
            EXPECT_FALSE(f[i] == 0xB3 && f[i + 1] == 0x15);
        }
}

// Lets a test choose the variant itself. SetUp is emptied so that no default device is attached,
// and a test has to call Start before it uses the driver.
class P9GKVariants : public P9GKAgainstSimulator {
protected:
    void SetUp() override {}
};
// A derived fixture is a test suite of its own to GoogleTest, so it needs its own instantiation.
SIMTEST_IN_BOTH_BYTE_ORDERS(P9GKVariants);

TEST_P(P9GKVariants, TheFamilyDerivationTheDeviceReportsReachesTheDriver) {
    auto setup = ctlrsim::ModelSetup("p9gk");
    setup.address = 7;
    setup.order = GetParam();
    setup.version.familyDerivation = 0x34; // equithermal, relay times, process state
    Start(ctlrsim::MakeDevice("p9gk", std::move(setup)));
    EXPECT_EQ(driver->DeviceVersion().bFamilyDerivation, 0x34);
    const auto d = driver->FamilyDerivation();
    EXPECT_EQ(d.ControlType(), dfd_equiterm);
    // 0x34 lacks the bit 0x08, so the driver must report no measured records; the device leaves
    // those commands out for the same reason.
    EXPECT_FALSE(d.CanAcquire());
    EXPECT_TRUE(d.CanRecordRelayTimes());
    EXPECT_TRUE(d.CanRecordProcessState());
    ProducerSettings producer;
    EXPECT_EQ(driver->ProducerSettings_Get(producer), no_errors); // every variant answers the same commands
}

// Needs no line or driver, as it looks only at what the model registers about itself.
TEST(P9GKModel, TheDefaultVariantAndThePasswordsAreInTheModelList) {
    EXPECT_EQ(ctlrsim::ModelSetup("p9gk").version.familyDerivation, ctlrsim::P9GKDefaultDerivation);
    bool listed = false;
    for (const auto& m : ctlrsim::Models())
        if (m.name == "p9gk") {
            listed = true;
            EXPECT_EQ(m.family, 0x51C1);
            EXPECT_NE(m.description.find("1111, 2222, 3333, 4444, 5555"), std::string::npos);
            // The description gives the derivation in decimal, so 0x0B is searched for as
            // "derivation 11".
            EXPECT_NE(m.description.find("derivation " + std::to_string(ctlrsim::P9GKDefaultDerivation)),
                      std::string::npos);
        }
    // Without this check the test would pass even if the model were absent, since the checks in
    // the loop would then not run.
    EXPECT_TRUE(listed);
}

} // namespace
