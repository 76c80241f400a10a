// The K12X driver's programs against the simulated K12X over a
// pseudo-terminal: what the device starts with, a program copied into a free
// slot and read back, the locks, a relay function the device cannot keep,
// and the settings of all programs.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk12x/DeviceDriverK12X.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12X;
using F = ERelayProgramFunctions;

namespace {

// Checks what a program looks like after a trip through the driver and the simulated device, in
// both byte orders. Each test reads a program, changes the copy it holds, writes it back and reads
// again, so the expected values come from the first read. The tests rely on the device's starting
// contents: program 0 is writable without a login, program 1 is locked and slot 30 is free.
class K12XProgramsAgainstSimulator : public simtest::DriverOnLine<DeviceDriverK12X> {
protected:
    void SetUp() override {
        Attach("k12x", 7, 12002, k12X);
    }
    // The detailed result in r is dropped; the tests go by the returned code alone.
    KaErrors Login(EAccessLevels level, std::uint16_t password) {
        AccessLevelOne_Password p{level, password};
        AccessLevel_LogResult r;
        return driver->AccessLevel_Login(p, r);
    }
};

SIMTEST_IN_BOTH_BYTE_ORDERS(K12XProgramsAgainstSimulator);

TEST_P(K12XProgramsAgainstSimulator, TheDeviceStartsWithHeatTreatmentProgramsAndFreeSlots) {
    ProgramOne p;
    ASSERT_EQ(driver->ProgramOne_Get(0, p, false), no_errors);
    EXPECT_EQ(p.header.validity, programValid);
    EXPECT_EQ(p.header.bStepsCount, 6);
    EXPECT_EQ(p.header.programType, EProgramTypes::time);
    EXPECT_EQ(p.steps[1].stepEtap, etap_holdControled);
    EXPECT_EQ(p.steps[1].iGoalValue, 4500);
    EXPECT_EQ(p.steps[1].wHoldTime, 60);
    // Step 8 lies beyond the six counted steps, so the whole step array is read and not just the
    // part in use.
    EXPECT_EQ(p.steps[8].stepType, EStepTypes::finish);
    EXPECT_EQ(p.relays.relays[0].programFunction, F::segments);
    EXPECT_EQ(p.relays.relays[0].segments.wStepSegments, 0x0003);
    EXPECT_EQ(p.relays.relays[1].programFunction, F::bands);
    EXPECT_EQ(p.relays.relays[1].band.bDeviationPlus, 20);
    EXPECT_EQ(p.relays.relays[2].programFunction, F::cooler);
    EXPECT_EQ(p.relays.relays[3].programFunction, F::watching);
    EXPECT_EQ(p.relays.relays[3].watching.sMaxValue, 7000);

    ProgramOne slope;
    ASSERT_EQ(driver->ProgramOne_Get(1, slope, false), no_errors);
    // The lock does not hinder reading: this read succeeds with nobody logged in.
    EXPECT_EQ(slope.header.prgLock, level_technology);
    EXPECT_EQ(slope.steps[0].iSlope, 25);
    EXPECT_EQ(slope.relays.relays[2].programFunction, F::servo);
    EXPECT_EQ(slope.relays.relays[2].servo.sValueOn, 7400);

    ProgramOne_Header free;
    EXPECT_EQ(driver->ProgramOne_Header_Get(30, free), no_errors);
    // Reading a free slot is no error, so a caller has to look at the validity and not just at the
    // returned code.
    EXPECT_EQ(free.validity, programFree);
    // Past the last program the device says so, and a whole read gives up.
    EXPECT_EQ(driver->ProgramOne_Header_Get(100, free), index_out_of_range);
    EXPECT_THROW(driver->ProgramOne_Get(150, p, false), Exception_DeviceNotRespond);
}

TEST_P(K12XProgramsAgainstSimulator, AProgramCopiedIntoAFreeSlotReadsBackTheSame) {
    ProgramOne p;
    ASSERT_EQ(driver->ProgramOne_Get(0, p, false), no_errors);
    p.header.bProgramNumber = 30; // the header goes to its own number
    // Makes the copy differ from program 0, so a read that wrongly returned the source program
    // would fail the relay comparison below.
    p.relays.relays[1].band.bDeviationMinus = 3;
    ASSERT_EQ(driver->ProgramOne_Set(30, p, false), no_errors);

    ProgramOne back;
    ASSERT_EQ(driver->ProgramOne_Get(30, back, false), no_errors);
    EXPECT_NE(back.header.dwLastModify, p.header.dwLastModify); // stamped by the device
    // The stamp is the one header field expected to differ; taking it over lets the rest be
    // compared as a whole.
    back.header.dwLastModify = p.header.dwLastModify;
    EXPECT_EQ(back.header, p.header);
    // Runs over all slots, not only the counted steps, because the unused ones must survive the
    // copy too.
    for (std::size_t i = 0; i < ProgramOne::StepSlots; ++i) {
        ProgramOne_Step expected = p.steps[i];
        // The steps in p were read from program 0 and never renumbered here, yet they come back
        // carrying the number of the program they were written to.
        expected.bProgramNumber = 30;
        EXPECT_EQ(back.steps[i], expected) << i;
    }
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(back.relays.relays[i].Equals(p.relays.relays[i])) << i;

    // A function the device has no code for comes back as none, its raw bytes kept.
    p.relays.relays[2].clear(2, F::programStop);
    // A nonzero pattern is needed for the raw comparison below; with zeros, an area wiped by the
    // device would pass as well.
    p.relays.relays[2].programStop.wStepSegments = 0x0005;
    // The write reports success although the function is not kept, so only reading back reveals
    // it.
    ASSERT_EQ(driver->ProgramOne_RelaysAll_Set(30, p.relays), no_errors);
    ASSERT_EQ(driver->ProgramOne_RelaysAll_Get(30, back.relays), no_errors);
    EXPECT_EQ(back.relays.relays[2].programFunction, F::none);
    EXPECT_EQ(back.relays.relays[2].dwEraseThisArea, p.relays.relays[2].dwEraseThisArea);
}

TEST_P(K12XProgramsAgainstSimulator, ALockedProgramNeedsItsLevelAndSoDoesAChangedLock) {
    ProgramOne p;
    ASSERT_EQ(driver->ProgramOne_Get(1, p, false), no_errors); // locked at technology
    // The program is unchanged, and still refused: the stored lock decides, not whether the data
    // differ.
    EXPECT_EQ(driver->ProgramOne_Set(1, p, false), write_access_denied);
    EXPECT_EQ(driver->ProgramOne_Step_Set(1, 0, p.steps[0]), write_access_denied);

    ASSERT_EQ(Login(level_technology, 3333), no_errors);
    EXPECT_EQ(driver->ProgramOne_Set(1, p, false), no_errors);
    p.header.prgLock = level_producer; // above the level held
    // The refusal leaves the old lock in place, which is why the technology level is still enough
    // for the next header write.
    EXPECT_EQ(driver->ProgramOne_Header_Set(p.header), write_access_denied);
    p.header.prgLock = unlocked;
    EXPECT_EQ(driver->ProgramOne_Header_Set(p.header), no_errors);
    ASSERT_EQ(driver->AccessLevel_Logout(), no_errors);
    // Logging out first shows that the write passes because the lock is gone, not because a level
    // is still held.
    EXPECT_EQ(driver->ProgramOne_Set(1, p, false), no_errors);

    // Values the device does not run are refused, and the transfer gives up.
    p.steps[3].stepEtap = static_cast<EProgramStepEtap>(9);
    // The program is unlocked by now, so the refusal can only come from the step's value. Unlike a
    // denied level, it arrives as an exception and not as a code.
    EXPECT_THROW(driver->ProgramOne_Set(1, p, false), Exception_DeviceNotRespond);
}

TEST_P(K12XProgramsAgainstSimulator, TheSettingsOfAllProgramsNeedTheProgramsLevel) {
    ProgramsGlobal_Settings g;
    ASSERT_EQ(driver->ProgramsGlobal_Settings_Get(g), no_errors);
    EXPECT_EQ(g.bTimeOfShutDown, 30);
    EXPECT_EQ(g.bRecordInterval, 60);
    EXPECT_EQ(g.bUsingFinishStep, 1);
    g.bRecordInterval = 120;
    // The same settings are sent again after the login, so the missing level is the one difference
    // between this refusal and the later success.
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(g), write_access_denied);
    ASSERT_EQ(Login(level_programs, 2222), no_errors);
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(g), no_errors);
    g.bRecordInterval = 0;
    // The level is held here, so this code stands for a bad value and not for a missing right.
    EXPECT_EQ(driver->ProgramsGlobal_Settings_Set(g), incorrect_operation);
    ProgramsGlobal_Settings back;
    ASSERT_EQ(driver->ProgramsGlobal_Settings_Get(back), no_errors);
    // Still the accepted 120: the refused zero must not have reached the stored settings.
    EXPECT_EQ(back.bRecordInterval, 120);
}

} // namespace
