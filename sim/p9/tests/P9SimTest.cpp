// The P9 driver against the simulated P9 and P9j over a pseudo-terminal: the
// two sides, written independently, meet here (identification through the P9
// fallback, process values in both forms, settings written and read back, a
// week of day programs round trip, the clock), and a line shared by a P9 and
// a K40, each exchange in its own frame format.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "P9Device.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk40/DeviceDriverK40.h"
#include "driverp9/DeviceDriverP9.h"
#include "portlink/CommunicationList.h"

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::P9;
using namespace Corvane::Controlers::P9::equiterm;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

namespace {

// Sets the driver and one simulated device against each other on a pseudo-terminal, so that a
// value written through the driver can be checked on the device or read back. The fixture's tests
// call Start first; until then device, base and driver are null. The driver is built on the base,
// the base on the channel, and the channel on the line's path, and TearDown undoes them in
// reverse. The P9MixedLine tests need two devices, so they build their own line and keep the same
// order with a block.
class P9AgainstSimulator : public ::testing::Test {
protected:
    void Start(const char* model, std::uint8_t address = 5) {
        // The cast holds only for models built by MakeP9Device, which are "p9" and "p9j". The
        // pointer is for looking at the device's state and does not own it.
        device = static_cast<ctlrsim::P9Device*>(&line.Add(ctlrsim::MakeDevice(model, address)));
        line.Start();
        envelope = CommunicationList::Channel_Open(line.SlavePath(), address);
        base = std::make_unique<DeviceDriverBase>(envelope, true);
        ASSERT_EQ(base->Device_Get(), p9);
        driver = std::make_unique<DeviceDriverP9>(*base);
    }
    // GoogleTest runs this after a fatal assertion too, so the envelope may still be empty. The
    // driver refers to the base and goes first, and the line stops only once nothing uses its
    // path.
    void TearDown() override {
        driver.reset();
        base.reset();
        if (envelope) CommunicationList::Channel_Close(envelope);
        line.Stop();
    }

    ctlrsim::Line line;
    ctlrsim::P9Device* device = nullptr;
    DeviceDriverBase::Envelope envelope;
    std::unique_ptr<DeviceDriverBase> base;
    std::unique_ptr<DeviceDriverP9> driver;
};

TEST_F(P9AgainstSimulator, PlainP9AnswersInP9FramesOnly) {
    Start("p9");
    EXPECT_FALSE(driver->IsEquiterm());
    // An exact count: one 0x00 request more or fewer up to this point fails the test.
    EXPECT_EQ(device->Received(0x00, ctlrsim::FrameKind::P9), 2u);

    Base::Identification_SerialNumber s;
    EXPECT_EQ(driver->Identification_SerialNumber_Get(s), Base::no_errors);
    EXPECT_EQ(s.dwNumber, 10005u);

    Interoperability_ProcesValues_P9 v;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), Base::no_errors);
    // The plain P9 counts in hundredths, so 25.0 corresponds to 2500.
    EXPECT_NEAR(v.band.rValueTarget, 25.0f, 1e-4);

    GoalValue g;
    g.wGoalValue = 60000; // clamped to the device's highest
    EXPECT_EQ(driver->GoalValue_Set(g), Base::no_errors);
    // Set reports no error although the value was cut, so only a look at the device or a read back
    // shows the 9000 (90.00) in force.
    EXPECT_EQ(device->GoalValue(), 9000);
    EXPECT_EQ(driver->GoalValue_Get(g), Base::no_errors);
    EXPECT_EQ(g.wGoalValue, 9000);

    // The equithermal commands are not there: nobody answers.
    Equiterm_DateTime t;
    EXPECT_EQ(driver->Equiterm_DateTime_Get(t), Base::operation_fail);
}

TEST_F(P9AgainstSimulator, SettingsRoundTrip) {
    Start("p9");
    RegulationConstants r;
    ASSERT_EQ(driver->RegulationConstants_Get(r), Base::no_errors);
    r.bTimeConst = 44;
    r.bRegulationType = control_PI;
    // The two bytes differ, so a swap in only one direction shows: 0x1234 would come back as
    // 0x3412. The other deviation gets a different value, so mixing up the two in one direction
    // shows as well.
    r.wAllowedDeviationP = 0x1234;
    r.wAllowedDeviationN = 77;
    EXPECT_EQ(driver->RegulationConstants_Set(r), Base::no_errors);
    // A fresh structure, so values left from the write cannot pass for a reply. Comparing it whole
    // also covers the fields the test did not change.
    RegulationConstants back;
    ASSERT_EQ(driver->RegulationConstants_Get(back), Base::no_errors);
    EXPECT_EQ(back, r);

    ServiceSettings_Values s;
    ASSERT_EQ(driver->ServiceSettings_Values_Get(s), Base::no_errors);
    EXPECT_EQ(s.bInputType, R300);
    s.bCellType = 7;
    s.bShift = -12;
    s.wSignHighLimit = 1234;
    // A negative limit must keep its sign both ways: -50 in 16 bits is 0xFFCE, which read as
    // unsigned would be 65486.
    s.wLowLimit = -50;
    EXPECT_EQ(driver->ServiceSettings_Values_Set(s), Base::no_errors);
    ServiceSettings_Values sBack;
    ASSERT_EQ(driver->ServiceSettings_Values_Get(sBack), Base::no_errors);
    EXPECT_EQ(sBack, s);
}

TEST_F(P9AgainstSimulator, EquithermalCurveWeekAndClock) {
    Start("p9j", 9);
    EXPECT_TRUE(driver->IsEquiterm());

    Interoperability_ProcesValues_P9 v;
    EXPECT_EQ(driver->Interoperability_ProcesValues_Get(v), Base::no_errors);
    // The p9j takes its target from the curve, not from a goal value, so the test sets only a
    // lower bound.
    EXPECT_GT(v.band.rValueTarget, 25.0f);

    Equiterm_Settings curve;
    ASSERT_EQ(driver->Equiterm_Settings_Get(curve), Base::no_errors);
    EXPECT_EQ(curve.bTempCount, 3);
    EXPECT_EQ(curve.sOutsideTemp, 35);
    // Four is the most the device's curve holds (CurvePoints), so the added point takes the last
    // index, 3. Temperatures are in tenths: 180 is 18.0 degrees.
    curve.bTempCount = 4;
    curve.stTemps[3] = SVEquitermTemp{3, 180, 260};
    curve.sMaxTemp = 650;
    EXPECT_EQ(driver->Equiterm_Settings_Set(curve), Base::no_errors);
    Equiterm_Settings curveBack;
    ASSERT_EQ(driver->Equiterm_Settings_Get(curveBack), Base::no_errors);
    EXPECT_EQ(curveBack, curve);

    Equiterm_TempCorrection week;
    ASSERT_EQ(driver->Equiterm_TempCorrection_Get(week), Base::no_errors);
    EXPECT_EQ(week.Day[2].bRecordCount, 4);
    EXPECT_EQ(week.Day[6].bRecordCount, 2);
    // Saturday gets a program of its own; Sunday keeps the weekend chain.
    week.Day[5] = week.Day[6];
    // The copy still starts at day 5, as the weekend run did, so ending it at 5 makes a run of
    // Saturday alone.
    week.Day[5].bLastDay = 5;
    week.Day[5].bIndex = 20;
    week.Day[5].bRecordCount = 1;
    // 23.0 degrees from 10:00 (600 minutes). The record's index equals the day's bIndex, and 0xFF
    // in both links makes it a chain of one, in line with the count of 1.
    week.Day[5].sRecord[0] = SVRecord{20, 230, 600, 0xFF, 0xFF, 1};
    // Without this Sunday's run would still claim Saturday, which now has its own.
    week.Day[6].bFirstDay = 6;
    EXPECT_EQ(driver->Equiterm_TempCorrection_Set(week), Base::no_errors);
    EXPECT_EQ(device->Day(5).index, 20);
    EXPECT_EQ(device->Day(6).first, 6);
    Equiterm_TempCorrection weekBack;
    ASSERT_EQ(driver->Equiterm_TempCorrection_Get(weekBack), Base::no_errors);
    // Compared field by field, because Saturday's copy still holds a weekend record beyond its
    // count of 1. The loop below stops at the count.
    for (std::size_t d = 0; d < 7; ++d) {
        const auto &a = weekBack.Day[d], &b = week.Day[d];
        EXPECT_EQ(a.bFirstDay, b.bFirstDay) << d;
        EXPECT_EQ(a.bLastDay, b.bLastDay) << d;
        EXPECT_EQ(a.bIndex, b.bIndex) << d;
        // Fatal, since the count bounds the record loop.
        ASSERT_EQ(a.bRecordCount, b.bRecordCount) << d;
        for (std::size_t i = 0; i < a.bRecordCount; ++i)
            EXPECT_EQ(a.sRecord[i], b.sRecord[i]) << d << "/" << i;
    }

    // Packed decimal: 0x24 is the 24th, not 36. No field is written as 3, so the weekday read back
    // must have been worked out from the date. The clock runs on, but at 12:30 the hour is far
    // from changing.
    Equiterm_DateTime t{0x30, 0x12, 0, 0x24, 0x12, 0x26};
    EXPECT_EQ(driver->Equiterm_DateTime_Set(t), Base::no_errors);
    Equiterm_DateTime tBack;
    ASSERT_EQ(driver->Equiterm_DateTime_Get(tBack), Base::no_errors);
    EXPECT_EQ(tBack.bHour, 0x12);
    EXPECT_EQ(tBack.bDate, 0x24);
    EXPECT_EQ(tBack.bDay, 3); // 2026-12-24 is a Thursday (day 0 = Monday)
}

TEST(P9MixedLine, P9AndK40ShareALineEachInItsOwnFormat) {
    ctlrsim::Line line;
    auto& p9dev = line.Add(ctlrsim::MakeDevice("p9", 5));
    auto& k40dev = line.Add(ctlrsim::MakeDevice("k40", 1));
    line.Start();
    auto p9env = CommunicationList::Channel_Open(line.SlavePath(), 5);
    auto k40env = CommunicationList::Channel_Open(line.SlavePath(), 1);
    {
        DeviceDriverBase p9base(p9env, true);
        DeviceDriverBase k40base(k40env, true);
        ASSERT_EQ(p9base.Device_Get(), p9);
        ASSERT_EQ(k40base.Device_Get(), k40);
        DeviceDriverP9 p9driver(p9base);
        DeviceDriverK40 k40driver(k40base);
        // Both channels lead to the same line, so the rate has to change with each exchange. The
        // first round shows only the step from P9 to K40; the later ones also show the way back.
        for (int i = 0; i < 3; ++i) {
            GoalValue g;
            EXPECT_EQ(p9driver.GoalValue_Get(g), Base::no_errors);
            EXPECT_EQ(p9env->lpcChannel->get_Speed(), 9600u);
            Base::Interoperability_ProcessState s;
            EXPECT_EQ(k40driver.Interoperability_ProcessState_Get(s), Base::no_errors);
            EXPECT_EQ(k40env->lpcChannel->get_Speed(), 19200u);
        }
    }
    // Each device saw only its own format (the base's main-format version
    // request to the P9 went unanswered).
    EXPECT_EQ(p9dev.Received(0xA0, ctlrsim::FrameKind::P9), 3u);
    // One process state read per round makes 3, so a repeated request would show here.
    EXPECT_EQ(k40dev.Received(0x10, ctlrsim::FrameKind::Main), 3u);
    EXPECT_EQ(k40dev.Received(0xA0, ctlrsim::FrameKind::P9), 0u);
    CommunicationList::Channel_Close(p9env);
    CommunicationList::Channel_Close(k40env);
    line.Stop();
}

TEST(P9MixedLine, PacedLineGivesEachFormatItsOwnRate) {
    // On a paced line a P9 exchange takes at least its bytes' time at 9600
    // baud, a main one at 19200: the lower bounds cannot be beaten, so they
    // show the rates without timing anything tightly.
    ctlrsim::LineOptions options;
    options.faults.pace = true;
    ctlrsim::Line line(options);
    line.Add(ctlrsim::MakeDevice("p9j", 5));
    line.Add(ctlrsim::MakeDevice("k40", 1));
    line.Start();
    auto p9env = CommunicationList::Channel_Open(line.SlavePath(), 5);
    auto k40env = CommunicationList::Channel_Open(line.SlavePath(), 1);
    {
        DeviceDriverBase p9base(p9env, true);
        DeviceDriverBase k40base(k40env, true);
        DeviceDriverP9 p9driver(p9base);
        // Counts eleven bit times per byte. The P9 exchange of 18 bytes gives 18 * 11 / 9600 s,
        // about 20.6 ms, and the K40 one of 26 bytes at 19200 about 14.9 ms. The product passes 32
        // bits, hence the cast before multiplying.
        const auto wire = [](std::size_t bytes, std::uint32_t baud) {
            return std::chrono::nanoseconds(static_cast<std::int64_t>(bytes) * 11 * 1000000000 / baud);
        };
        for (int i = 0; i < 3; ++i) {
            auto start = std::chrono::steady_clock::now();
            Interoperability_ProcesValues_P9 v;
            EXPECT_EQ(p9driver.Interoperability_ProcesValues_Get(v), Base::no_errors);
            // request frame 5 bytes, reply frame 8 + 5
            EXPECT_GE(std::chrono::steady_clock::now() - start, wire(5 + 13, 9600));

            // Restarted, because the P9 exchange's 20.6 ms would otherwise already meet the K40's
            // bound of 14.9 ms.
            start = std::chrono::steady_clock::now();
            Base::Interoperability_ProcessState s;
            EXPECT_EQ(k40base.Interoperability_ProcessState_Get(s), Base::no_errors);
            // request frame 6 bytes, reply frame 14 + 6
            EXPECT_GE(std::chrono::steady_clock::now() - start, wire(6 + 20, 19200));
        }
    }
    // The block above has ended, so the driver and both bases are gone before their channels
    // close.
    CommunicationList::Channel_Close(p9env);
    CommunicationList::Channel_Close(k40env);
    line.Stop();
}

} // namespace
