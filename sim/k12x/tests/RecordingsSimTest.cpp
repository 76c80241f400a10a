// The K12X driver's acquisition and recordings against the simulated K12X:
// the unit table, the measured records counting while the device runs, and
// whole recordings that follow the programs they recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "K12XRecordings.h"
#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk12x/DeviceDriverK12X.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::Base;
using namespace Corvane::Controlers::K12X;

namespace {

// Compares what the driver reads from the simulated device with values worked out independently in
// the test, in both byte orders. Measured records are checked by moving the simulated clock and
// calculating the growth, and recordings by rebuilding the furnace curve from the program each one
// names. Writes and deletions are tried first without a login and then with one, so the order of
// calls within a test matters.
class K12XRecordingsAgainstSimulator : public simtest::DriverOnLine<DeviceDriverK12X> {
protected:
    void SetUp() override {
        Attach("k12x", 7, 12001, k12X);
    }
    // Tests look at the returned code only; the filled-in result is discarded.
    KaErrors Login(EAccessLevels level, std::uint16_t password) {
        AccessLevelOne_Password p{level, password};
        AccessLevel_LogResult r;
        return driver->AccessLevel_Login(p, r);
    }
};

SIMTEST_IN_BOTH_BYTE_ORDERS(K12XRecordingsAgainstSimulator);

TEST_P(K12XRecordingsAgainstSimulator, UnitsSettingsAndMeasuredRecords) {
    std::int32_t units = 0;
    ASSERT_EQ(driver->Acquire_Settings_Unit_Count(units), no_errors);
    ASSERT_EQ(units, 3);
    Acquire_Settings_Unit minutes;
    ASSERT_EQ(driver->Acquire_Settings_Unit_Get(1, minutes), no_errors);
    EXPECT_EQ(minutes, (Acquire_Settings_Unit{10, 60, "min"}));
    // 90 seconds over 60 seconds per unit gives 1.5.
    EXPECT_EQ(minutes.TimeToUnits(90).ToString(), "1.5");
    Acquire_Settings_Unit past;
    // Three units have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(driver->Acquire_Settings_Unit_Get(3, past), index_out_of_range);

    Acquire_Settings s;
    ASSERT_EQ(driver->Acquire_Settings_Get(s), no_errors);
    EXPECT_EQ(s, (Acquire_Settings{no_errors, 1, 150, 850, 10, 100}));
    // The resting value, 200 in raw tenths, stays below the new bound, which the in-bounds sum
    // further down depends on.
    s.sAlarmValueBound_High = 900;
    EXPECT_EQ(driver->Acquire_Settings_Set(s), write_access_denied);
    ASSERT_EQ(Login(level_technology, 3333), no_errors);
    EXPECT_EQ(driver->Acquire_Settings_Set(s), no_errors);
    Acquire_Settings back;
    ASSERT_EQ(driver->Acquire_Settings_Get(back), no_errors);
    EXPECT_EQ(back, s);
    s.bUnits = 3; // no such unit
    // The technology level is held, so the unit index is what gets refused.
    EXPECT_EQ(driver->Acquire_Settings_Set(s), incorrect_operation);

    Acquire_MeasuredRecordIndexes indexes;
    ASSERT_EQ(driver->Acquire_MeasuredRecordIndexes_Get(indexes), no_errors);
    EXPECT_EQ(indexes.Indexes, (std::vector<std::int32_t>{0, 1, 2, 3}));
    Acquire_MeasuredRecord total;
    ASSERT_EQ(driver->Acquire_MeasuredRecord_Get(0, total), no_errors);
    EXPECT_GT(total.inBounds.qwQuantum, 10'000'000'000ull); // past 32 bits and past the billions border
    // The two times are added so that the check holds whichever side of the bounds the seconds are
    // booked on.
    const auto time = total.inBounds.dwTime + total.outOfBounds.dwTime;

    // The device runs for a minute at rest (20.0, within the bounds): the
    // records count it.
    line.Clock().Advance(std::chrono::seconds(60));
    Acquire_MeasuredRecord later;
    ASSERT_EQ(driver->Acquire_MeasuredRecord_Get(0, later), no_errors);
    EXPECT_EQ(later.inBounds.dwTime + later.outOfBounds.dwTime, time + 60);
    // The quantum grows by the raw value each second: 20.0 is 200 in tenths, and 60 seconds of it
    // add 12000.
    EXPECT_EQ(later.inBounds.qwQuantum, total.inBounds.qwQuantum + 200 * 60);

    EXPECT_EQ(driver->Acquire_MeasuredRecord_Clear(2), no_errors);
    Acquire_MeasuredRecord cleared;
    ASSERT_EQ(driver->Acquire_MeasuredRecord_Get(2, cleared), no_errors);
    EXPECT_EQ(cleared.inBounds, Acquire_MeasuredValue{});
    // Clearing empties the values but the record keeps its own index.
    EXPECT_EQ(cleared.bRecordIndex, 2);
    EXPECT_EQ(driver->Acquire_MeasuredRecord_Clear(4), index_out_of_range);
}

TEST_P(K12XRecordingsAgainstSimulator, RecordingsFollowTheirPrograms) {
    for (std::int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ProgramRecords r;
        ASSERT_EQ(driver->ProgramRecord_Get(i, r), no_errors);
        // The program as the driver reads it from the device.
        ProgramOne read;
        // The recording names its program, and the curve is rebuilt from what the device holds
        // under that number.
        ASSERT_EQ(driver->ProgramOne_Get(r.header.bProgramNumber, read, false), no_errors);
        std::vector<ctlrsim::K12XProgramStep> steps;
        // Only the counted steps form the curve; slots after them would bend it.
        for (std::size_t k = 0; k < read.header.bStepsCount; ++k) {
            const auto& s = read.steps[k];
            steps.push_back(
                {static_cast<std::uint8_t>(s.stepEtap), s.iGoalValue, s.wRiseTime, s.iSlope, s.wHoldTime});
        }
        // Without steps there would be no curve to compare with, so the test stops here first.
        ASSERT_FALSE(steps.empty());
        const auto profile = ctlrsim::K12XProfileOf(r.header.bProgramNumber, ctlrsim::K12XRestingValue,
                                                    read.header.programType == EProgramTypes::slope, steps);
        const auto* program = &profile;
        ASSERT_GT(r.header.wLength, 0);
        // Data arrive in whole blocks of 16, so the size is the length rounded up: 17 values give
        // (17 + 15) / 16 * 16 = 32. Only the first wLength entries are compared below.
        EXPECT_EQ(r.data.size(), (r.header.wLength + 15u) / 16u * 16u);
        EXPECT_EQ(r.header.bValidity, i == 2 ? validity_running : validity_finished);
        // Each value is the set-point then, trailing by the furnace's lag,
        // give or take a unit of noise and the rounding.
        const double keep = std::exp(-r.header.bRecordInterval / ctlrsim::K12XRecordingLagSeconds);
        // The furnace begins at the curve's start value, and the first sample is taken before any
        // lag has acted.
        double expected = program->start;
        for (std::size_t k = 0; k < r.header.wLength; ++k) {
            const double setPoint =
                ctlrsim::K12XSetPoint(*program, static_cast<double>(k) * r.header.bRecordInterval);
            // The gap to the set-point shrinks by the factor keep in each interval: from 60
            // towards 100 with a keep of 0.5 the next value is 100 - 40 * 0.5 = 80. It continues
            // from the calculated value, not the recorded one, so a drift in the data cannot hide.
            if (k > 0) expected = setPoint + (expected - setPoint) * keep;
            ASSERT_LE(std::abs(r.data[k] - expected), 2.0) << "value " << k << ", set-point " << setPoint;
        }
    }
    ProgramRecords free;
    // A free recording reads without error and simply has no data; the next index, 4, is the first
    // to be refused.
    ASSERT_EQ(driver->ProgramRecord_Get(3, free), no_errors);
    EXPECT_EQ(free.header.bValidity, validity_free);
    EXPECT_TRUE(free.data.empty());
    ProgramRecords none;
    EXPECT_EQ(driver->ProgramRecord_Get(4, none), index_out_of_range);

    EXPECT_EQ(driver->ProgramRecord_Directory_Delete(0), write_access_denied);
    ASSERT_EQ(Login(level_programs, 2222), no_errors);
    // The level suffices now, so it is the running state alone that protects this recording.
    EXPECT_EQ(driver->ProgramRecord_Directory_Delete(2), try_change_locked_item); // still running
    EXPECT_EQ(driver->ProgramRecord_Directory_Delete(0), no_errors);
    ProgramRecord_Directory_Header h;
    // The slot stays readable after the deletion and is marked free.
    ASSERT_EQ(driver->ProgramRecord_Directory_Header_Get(0, h), no_errors);
    EXPECT_EQ(h.bValidity, validity_free);
}

} // namespace
