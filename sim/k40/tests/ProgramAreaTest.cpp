// The K40 driver's programs and recordings against the simulated K40 over a
// pseudo-terminal, in both byte orders: a program round trip with an edit, a
// program copied between two controllers on one line, locks, the program-wide
// settings, and recorded runs whose values follow their programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "K40Device.h"
#include "DriverOnLine.h"
#include "ctlrsim/ctlrsim.h"
#include "driverk40/DeviceDriverK40.h"
#include "portlink/CommunicationList.h"

namespace {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K40;
using Base::KaErrors;
using Telvik::IO::CommunicationInterfaces::CommunicationList;

// One K40 on the line, seen through its driver.
struct Station {
    // Declared first so that default destruction, which runs in reverse order, drops the driver
    // and the base before the channel they were opened on.
    DeviceDriverBase::Envelope envelope;
    std::unique_ptr<DeviceDriverBase> base;
    // Built from *base. Since base is held by pointer, moving a Station into the vector leaves
    // that object where it is.
    std::unique_ptr<DeviceDriverK40> driver;
};

// The parameter is the byte order of the controller at address 1; address 2 gets the opposite one.
// GoogleTest builds a new fixture for each test, so edits, logins and deletions in one test do not
// reach the next.
class K40ProgramsAgainstSimulator : public ::testing::TestWithParam<ctlrsim::ByteOrder> {
protected:
    void SetUp() override {
        // The second controller speaks the other byte order.
        for (const auto& [address, order] : {std::pair{std::uint8_t{1}, GetParam()},
                                             std::pair{std::uint8_t{2}, ctlrsim::Other(GetParam())}}) {
            ctlrsim::DeviceSetup setup = ctlrsim::ModelSetup("k40");
            setup.address = address;
            setup.order = order;
            setup.serialNumber = 40000u + address;
            line.Add(ctlrsim::MakeK40Device(setup));
        }
        // Both controllers are on the line before it starts, and it runs before a channel is
        // opened, because identifying a device below needs an answer from it.
        line.Start();
        for (const std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}}) {
            Station s;
            s.envelope = CommunicationList::Channel_Open(line.SlavePath(), address);
            s.base = std::make_unique<DeviceDriverBase>(s.envelope, true);
            // A fatal failure here ends SetUp and GoogleTest skips the test body, so no test runs
            // with a station missing.
            ASSERT_EQ(s.base->Device_Get(), k40);
            s.driver = std::make_unique<DeviceDriverK40>(*s.base);
            stations.push_back(std::move(s));
        }
    }
    // Each driver goes first, then its base, then the channel beneath them. The simulated line is
    // a fixture member and lasts until after this has run.
    void TearDown() override {
        for (auto& s : stations) {
            s.driver.reset();
            s.base.reset();
            if (s.envelope) CommunicationList::Channel_Close(s.envelope);
        }
    }
    // at() throws for a station that was not set up instead of reading past the vector.
    DeviceDriverK40& K40(std::size_t i = 0) { return *stations.at(i).driver; }

    // Compares every step slot, not just the first bStepsCount, so leftovers in the unused slots
    // count as differences too. The EXPECT checks let one run report all mismatches.
    static void ExpectSamePrograms(const ProgramOne& a, const ProgramOne& b) {
        // Works on copies, because the change stamps are zeroed for the comparison and a caller
        // may still compare the real ones afterwards.
        ProgramOne_Header ha = a.header, hb = b.header;
        ha.dwLastModify = hb.dwLastModify = 0; // the device stamps its own change time
        EXPECT_EQ(ha, hb);
        for (std::size_t i = 0; i < ProgramOne::StepSlots; ++i) EXPECT_TRUE(a.steps[i].Equals(b.steps[i])) << "step " << i;
        for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(a.relays.relays[i].Equals(b.relays.relays[i])) << "relay " << i;
    }

    ctlrsim::Line line;
    std::vector<Station> stations;
};

SIMTEST_IN_BOTH_BYTE_ORDERS(K40ProgramsAgainstSimulator);

TEST_P(K40ProgramsAgainstSimulator, AProgramEditedAndWrittenBackReadsAsEdited) {
    ProgramOne p;
    ASSERT_EQ(K40().ProgramOne_Get(0, p), Base::no_errors);
    EXPECT_EQ(p.header.validity, programValid);
    EXPECT_EQ(p.header.programType, withSlope);
    ASSERT_EQ(p.header.bStepsCount, 6);
    EXPECT_EQ(p.steps[0].valuesWithSlope.iGoalValue, 600);
    EXPECT_EQ(p.relays.relays[0].programFunction, segments);

    // Take out the first soak and raise the top temperature.
    ASSERT_TRUE(p.DeleteStep(1));
    // With step 1 gone the later steps have moved down one, so index 1 is now the former step 2.
    p.steps[1].valuesWithSlope.iGoalValue = 980;
    ASSERT_EQ(K40().ProgramOne_Set(0, p), Base::no_errors);

    ProgramOne back;
    ASSERT_EQ(K40().ProgramOne_Get(0, back), Base::no_errors);
    ExpectSamePrograms(p, back);
    EXPECT_EQ(back.header.bStepsCount, 5);
    EXPECT_EQ(back.steps[1].valuesWithSlope.iGoalValue, 980);
    // Each bit of the mask stands for one step, so deleting a step has to remove its bit as well:
    // 0x0003 becomes 0x0001.
    EXPECT_EQ(back.relays.relays[0].segments.wStepSegments, 0x0001); // steps 0 and 1 became step 0
    EXPECT_GT(back.header.dwLastModify, p.header.dwLastModify);
    EXPECT_FALSE(K40().AutoRefreash_Stop());
}

// The two controllers use opposite byte orders, so the copy only matches if values are converted
// on both the read and the write.
TEST_P(K40ProgramsAgainstSimulator, AProgramCopiesToAnotherControllerOnTheLine) {
    ProgramOne p;
    ASSERT_EQ(K40(0).ProgramOne_Get(2, p), Base::no_errors);
    ASSERT_EQ(p.header.programType, withTime);
    p.header.bProgramNumber = 7; // the header selects the slot it is written to
    ASSERT_EQ(K40(1).ProgramOne_Set(7, p), Base::no_errors);

    ProgramOne copy;
    ASSERT_EQ(K40(1).ProgramOne_Get(7, copy), Base::no_errors);
    ExpectSamePrograms(p, copy);
    // A missed swap would be obvious here: 850 is 0x0352 and would read back as 0x5203, which is
    // 20995.
    EXPECT_EQ(copy.steps[0].valuesWithTime.aiGoalValues, (std::array<std::int16_t, 4>{850, 850, 840, 830}));

    ProgramOne untouched;
    ASSERT_EQ(K40(0).ProgramOne_Get(7, untouched), Base::no_errors);
    EXPECT_EQ(untouched.header.validity, programFree); // only the second controller changed
}

TEST_P(K40ProgramsAgainstSimulator, ALockedProgramRefusesAWriteUntilTheLevelIsLoggedIn) {
    ProgramOne p;
    ASSERT_EQ(K40().ProgramOne_Get(1, p), Base::no_errors);
    EXPECT_EQ(p.header.prgLock, Base::level_technology);
    // p keeps the values as first read, so the check after the refused write has something to
    // compare with.
    ProgramOne edited = p;
    edited.steps[0].valuesWithSlope.iSlope = 90;
    EXPECT_EQ(K40().ProgramOne_Set(1, edited), Base::write_access_denied);
    ProgramOne still;
    ASSERT_EQ(K40().ProgramOne_Get(1, still), Base::no_errors);
    EXPECT_EQ(still.steps[0].valuesWithSlope.iSlope, p.steps[0].valuesWithSlope.iSlope);
    // Removing the lock needs the same access as writing the program; otherwise the lock could
    // simply be taken off first.
    EXPECT_EQ(K40().ProgramOne_Lock_Set(1, Base::unlocked), Base::write_access_denied);

    AccessLevelOne_Password password{Base::level_technology, "3333"};
    AccessLevel_LogResult login;
    ASSERT_EQ(K40().AccessLevel_Login(password, login), Base::no_errors);
    // The same edit as before, so the login alone makes the difference. Its header still carries
    // the technology lock, which is why unlocking is a separate call.
    EXPECT_EQ(K40().ProgramOne_Set(1, edited), Base::no_errors);
    EXPECT_EQ(K40().ProgramOne_Lock_Set(1, Base::unlocked), Base::no_errors);
    ASSERT_EQ(K40().ProgramOne_Get(1, still), Base::no_errors);
    EXPECT_EQ(still.steps[0].valuesWithSlope.iSlope, 90);
    EXPECT_EQ(still.header.prgLock, Base::unlocked);
}

TEST_P(K40ProgramsAgainstSimulator, ProgramWideSettingsRoundTrip) {
    ProgramsGlobal_Settings g;
    ASSERT_EQ(K40().ProgramsGlobal_Settings_Get(g), Base::no_errors);
    EXPECT_EQ(g.bRecordInterval, 60);
    EXPECT_TRUE(g.bfSoundOn);
    g.bRecordInterval = 30;
    g.printSelected = EProgramPrintAndRecord::all;
    ASSERT_EQ(K40().ProgramsGlobal_Settings_Set(g), Base::no_errors);
    g.programExitStepEtap = etap_riseControled; // not an exit phase
    // g still holds the values accepted just before, so the exit phase is the only thing that can
    // cause this refusal.
    EXPECT_EQ(K40().ProgramsGlobal_Settings_Set(g), Base::incorrect_operation);
    ProgramsGlobal_Settings back;
    ASSERT_EQ(K40().ProgramsGlobal_Settings_Get(back), Base::no_errors);
    EXPECT_EQ(back.bRecordInterval, 30);
    EXPECT_EQ(back.printSelected, EProgramPrintAndRecord::all);
}

TEST_P(K40ProgramsAgainstSimulator, RecordedRunsFollowTheirPrograms) {
    // Entry 0: the bisque firing (program 0), two zones every two minutes.
    ProgramRecord_Directory run;
    ASSERT_EQ(K40().ProgramRecord_Directory_Get(0, run), Base::no_errors);
    const auto& h = run.header;
    EXPECT_EQ(h.recValidity, validity_finished);
    EXPECT_EQ(h.bProgramNumber, 0);
    // Two recorded zones of two bytes each make a four-byte record.
    EXPECT_EQ(h.bOneRecLength, 4);
    // Fatal, because the bands are dereferenced below; a channel that was not recorded has an
    // empty band.
    ASSERT_TRUE(run.bands[0] && run.bands[1]);
    EXPECT_FALSE(run.bands[2] || run.bands[3]);
    const auto& zone = run.bands[0]->aiValues;
    ASSERT_EQ(zone.size(), h.dwRecCount);
    // Sixteen hours at one record every two minutes is about 480 records.
    ASSERT_GT(h.dwRecCount, 400u); // sixteen hours: many blocks
    EXPECT_NEAR(zone.front(), 20, 5);
    EXPECT_NEAR(*std::max_element(zone.begin(), zone.end()), 950, 15);
    EXPECT_LT(zone.back(), 120);
    // The first soak (step 1) holds near 600 in its middle.
    const auto soak = (h.stepHeaders[1].dwTime - h.dwProgramStartTime) / h.bRecordInterval + 15;
    // The index is the soak's start in records plus 15, which is thirty minutes into it at this
    // interval, past the end of the ramp.
    EXPECT_NEAR(zone.at(soak), 600, 10);
    // The second zone runs a little below the first.
    EXPECT_LT(run.bands[1]->aiValues.at(soak), zone.at(soak));
    EXPECT_GT(h.dwProgramEndTime, h.dwProgramStartTime);

    // Entry 2 runs past the top of the store: the curve goes on smoothly.
    ProgramRecord_Directory wrapped;
    ASSERT_EQ(K40().ProgramRecord_Directory_Get(2, wrapped), Base::no_errors);
    ASSERT_TRUE(wrapped.bands[0]);
    const auto& v = wrapped.bands[0]->aiValues;
    // Index of the first value stored after the wrap, at two bytes a value in a store of 0x10000
    // bytes. A start at 0xFF00 leaves 256 bytes, so values 0 to 127 lie below the top and value
    // 128 is at the bottom.
    const std::uint32_t atTop = (0x10000u - wrapped.header.dwStartIndex) / 2;
    // Proves that the run really wraps, and keeps the index below inside the curve.
    ASSERT_LT(atTop, v.size());
    EXPECT_LT(std::abs(v[atTop] - v[atTop - 1]), 15);
    EXPECT_NEAR(*std::max_element(v.begin(), v.end()), 550, 15);

    // Entry 3 is still recording channels 0 and 2: no end yet.
    ProgramRecord_Directory running;
    ASSERT_EQ(K40().ProgramRecord_Directory_Get(3, running), Base::no_errors);
    EXPECT_EQ(running.header.recValidity, validity_running);
    EXPECT_EQ(running.header.dwProgramEndTime, 0u);
    // Bands are placed by channel number and not packed together, so channel 2 is at index 2.
    EXPECT_TRUE(running.bands[0] && running.bands[2]);
}

TEST_P(K40ProgramsAgainstSimulator, EntriesAreLockedAndDeleted) {
    EXPECT_EQ(K40().ProgramRecord_Directory_Delete(1), Base::write_access_denied); // locked at programs
    EXPECT_EQ(K40().ProgramRecord_Directory_Delete(3), Base::try_change_locked_item); // still recording
    EXPECT_EQ(K40().ProgramRecord_Directory_Lock(0, Base::level_staff), Base::write_access_denied);
    // Succeeds without a login, which also shows that the refused lock above left the entry
    // unlocked.
    EXPECT_EQ(K40().ProgramRecord_Directory_Delete(0), Base::no_errors);
    ProgramRecord_Directory_Header h;
    // A deleted entry keeps its place in the directory; its header can still be read and is only
    // marked as deleted.
    ASSERT_EQ(K40().ProgramRecord_Directory_Header_Get(0, h), Base::no_errors);
    EXPECT_EQ(h.recValidity, validity_deleted);
    EXPECT_EQ(K40().ProgramRecord_Directory_Header_Get(8, h), Base::index_out_of_range);
}

} // namespace
