// The K12X program records on their own: deleting steps and clearing a
// program over every step count the device may report, the relays' step
// masks, copy and compare, and the settings' copy.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driverk12x/RecordsPrograms.h"
#include "testsupport/Printers.h"

namespace Corvane::Controlers::K12X {
using testsupport::PrintTo;
}

namespace {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K12X;
using F = ERelayProgramFunctions;

// A program whose slot i holds a recognisable step (goal 100 + i, its own
// type) and whose relays carry every step mask bit.
ProgramOne Numbered(std::uint8_t count) {
    ProgramOne p;
    p.header.clear(7, EProgramTypes::time);
    p.header.validity = programValid;
    p.header.bStepsCount = count;
    // The slots are filled whatever `count` says, so those behind the count hold recognisable
    // leftovers and a test can tell whether an edit touched them.
    for (std::uint8_t i = 0; i < ProgramOne::StepSlots; ++i) {
        auto& s = p.steps[i];
        s.bProgramNumber = 7;
        s.bStepNumber = i;
        s.iGoalValue = static_cast<std::int16_t>(100 + i);
        s.wHoldTime = static_cast<std::uint16_t>(10 * (i + 1));
        s.stepType = i % 2 ? EStepTypes::slope : EStepTypes::time;
        // Slot 3 alone carries an error, which has to travel with its step: in a program of five
        // steps, deleting step 1 brings it to slot 2.
        s.errors = i == 3 ? Base::data_record_corrupted : Base::no_errors;
    }
    p.relays.relays[0].clear(0, F::segments);
    p.relays.relays[0].segments.wStepSegments = 0x01FF;
    p.relays.relays[1].clear(1, F::bands);
    p.relays.relays[1].band = {0x01FF, 4, 5};
    p.relays.relays[2].clear(2, F::servo);
    // The servo's switch-on value has the same bit pattern as the masks above, so a deletion that
    // mistook it for a mask would change it visibly.
    p.relays.relays[2].servo = {-10, 1, 0x01FF};
    p.relays.relays[3].clear(3, F::programStop);
    p.relays.relays[3].programStop.wStepSegments = 0x01FF;
    return p;
}

// What deleting step k of a numbered program of `count` steps must leave.
void ExpectDeleted(const ProgramOne& p, const ProgramOne& before, std::uint8_t count, std::uint8_t k) {
    EXPECT_EQ(p.header.bStepsCount, count - 1);
    // The count may exceed the slots. With a count of 12, `used` is 9 and the header still goes to
    // 11.
    const std::size_t used = std::min<std::size_t>(count, ProgramOne::StepSlots);
    for (std::size_t i = 0; i < ProgramOne::StepSlots; ++i) {
        SCOPED_TRACE(i);
        // Slots before the deleted step and slots that held no used step keep their content. For a
        // count of 3 and k = 1, those are slot 0 and slots 3 to 8.
        if (i < k || i >= used) {
            EXPECT_EQ(p.steps[i], before.steps[i]); // untouched
        } else if (i + 1 < used && i < static_cast<std::size_t>(count - 1)) {
            ProgramOne_Step moved = before.steps[i + 1]; // moved down, its type along
            moved.bStepNumber = static_cast<std::uint8_t>(i);
            EXPECT_EQ(p.steps[i], moved);
        } else if (i == k) {
            // Reached when k is the last used slot, for example k = 2 of 3 steps, or k = 8 with a
            // count of 9 or more. No step follows that could move in, so the slot falls back to a
            // default step with its own number.
            ProgramOne_Step cleared;
            cleared.bStepNumber = k;
            EXPECT_EQ(p.steps[i], cleared); // the deleted last step: cleared, nothing moved in
        } else {
            EXPECT_EQ(p.steps[i], before.steps[i]); // behind the new last step: as it was
        }
    }
    // The expected mask comes from the function under test itself; StepMaskDeletion below pins its
    // results with literal values.
    EXPECT_EQ(p.relays.relays[0].segments.wStepSegments, ProgramOne_Relay::DeleteStepSegments(k, 0x01FF));
    EXPECT_EQ(p.relays.relays[1].band.wStepSegments, ProgramOne_Relay::DeleteStepSegments(k, 0x01FF));
    EXPECT_EQ(p.relays.relays[1].band.bDeviationPlus, 4);
    EXPECT_EQ(p.relays.relays[2].servo.sValueOn, 0x01FF);            // no mask
    EXPECT_EQ(p.relays.relays[3].programStop.wStepSegments, 0x01FF); // not a device function
}

TEST(K12XProgramEditing, DeleteStepOverEveryStepCount) {
    // Empty, partly filled, exactly full (9) and counts beyond the slots, up to the largest a byte
    // holds.
    const std::vector<std::uint8_t> counts{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 255};
    for (const auto count : counts) {
        for (int k = 0; k <= 12; ++k) {
            SCOPED_TRACE(testing::Message() << "count " << int(count) << ", step " << k);
            ProgramOne p = Numbered(count);
            const ProgramOne before = p;
            // Both limits apply: with a count of 255, steps 9 to 12 are below the count but have
            // no slot, so they are refused.
            const bool allowed = k < count && k < static_cast<int>(ProgramOne::StepSlots);
            EXPECT_EQ(p.DeleteStep(static_cast<std::uint8_t>(k)), allowed);
            if (!allowed) {
                // A refused deletion must change nothing: neither the count nor a step nor a mask.
                EXPECT_EQ(p.header, before.header);
                EXPECT_EQ(p.steps, before.steps);
                EXPECT_EQ(p.relays.relays[0].segments.wStepSegments, 0x01FF);
                continue;
            }
            ExpectDeleted(p, before, count, static_cast<std::uint8_t>(k));
        }
    }
}

TEST(K12XProgramEditing, ClearOverEveryStepCount) {
    const std::vector<std::uint8_t> counts{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 255};
    for (const auto count : counts) {
        SCOPED_TRACE(int(count));
        ProgramOne p = Numbered(count);
        const ProgramOne before = p;
        p.Clear();
        ProgramOne_Header header;
        // The rest of the header is expected at its defaults, so validity and step count do not
        // survive Clear().
        header.bProgramNumber = 7; // number and type stay
        EXPECT_EQ(p.header, header);
        const std::size_t used = std::min<std::size_t>(count, ProgramOne::StepSlots);
        for (std::size_t i = 0; i < ProgramOne::StepSlots; ++i) {
            ProgramOne_Step cleared;
            cleared.bStepNumber = static_cast<std::uint8_t>(i);
            // Clear() stops at the used steps. With a count of 3, slots 3 to 8 keep their old
            // content.
            EXPECT_EQ(p.steps[i], i < used ? cleared : before.steps[i]) << i;
        }
        // Every used step deleted from the masks; bit 8 stays.
        const auto mask = static_cast<std::uint16_t>(0x0100 | (0xFF >> used));
        // Each deletion of a step moves the low bits down and lets a zero in at bit 7. Three used
        // steps leave 0xFF >> 3 = 0x1F, with bit 8 that is 0x011F; eight or more leave only
        // 0x0100.
        EXPECT_EQ(p.relays.relays[0].segments.wStepSegments, mask);
        EXPECT_EQ(p.relays.relays[2].servo.sValueOn, 0x01FF);
    }
}

TEST(K12XProgramEditing, StepMaskDeletion) {
    struct Case {
        std::uint8_t k;
        std::uint16_t before, after;
    };
    // Bits below k stay, bits above it move down by one, and bit 8 keeps its own value. With k =
    // 3, bits 4 to 7 (0x00F0) become bits 3 to 6 (0x0078). With k = 0, 0xFE00 loses bit 9, which
    // cannot land on bit 8, and gives 0x7E00. From k = 16 on the word has no such bit and comes
    // back unchanged.
    const Case cases[] = {
        {2, 0x01FF, 0x017F},   {0, 0x0102, 0x0101},  {7, 0x0180, 0x0100},  {8, 0x01FF, 0x01FF},
        {0, 0x0001, 0x0000},   {3, 0x00F0, 0x0078},  {0, 0xFE00, 0x7E00}, // bits above 8 move down too, past
                                                                          // bit 8
        {15, 0xFFFF, 0x7FFF},  {16, 0x1234, 0x1234}, {31, 0x8001, 0x8001}, {32, 0x8001, 0x8001},
        {255, 0xABCD, 0xABCD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramOne_Relay::DeleteStepSegments(c.k, c.before), c.after)
            << int(c.k) << " " << c.before;

    ProgramOne_Relay servo;
    servo.clear(2, F::servo);
    servo.servo = {1, 2, 0x01FF};
    // The relay's DeleteStep goes by its function: a servo holds switching values, not steps, so
    // they must come through unchanged.
    servo.DeleteStep(0);
    EXPECT_EQ(servo.servo.sValueOff, 1);
    EXPECT_EQ(servo.servo.sValueOn, 0x01FF);
}

TEST(K12XProgramEditing, StepsCopyAndCompareEveryFieldTheirTypeIncluded) {
    ProgramOne p = Numbered(3);
    ProgramOne_Step copy;
    // CopyMe copies out of the object into its argument, the opposite direction to the settings'
    // CopyToMe.
    p.steps[1].CopyMe(copy);
    EXPECT_EQ(copy, p.steps[1]);
    EXPECT_EQ(copy.stepType, EStepTypes::slope);
    copy.stepType = EStepTypes::finish;
    EXPECT_FALSE(copy.Equals(p.steps[1]));
    // Copying again restores the step type, so the next comparison differs in `errors` alone.
    p.steps[1].CopyMe(copy);
    copy.errors = Base::read_data_fail;
    EXPECT_FALSE(copy.Equals(p.steps[1]));

    ProgramOne_Step s = p.steps[2];
    s.clear(5);
    ProgramOne_Step expected;
    expected.bStepNumber = 5;
    // Apart from its number, nothing of the old step remains: slot 2's goal of 102 and hold time
    // of 30 are gone.
    EXPECT_EQ(s, expected);
}

TEST(K12XProgramEditing, RelaysCompareByTheirFunctionsParameters) {
    const auto relay = [](F f) {
        ProgramOne_Relay r;
        r.clear(1, f);
        return r;
    };
    for (const F f : {F::none, F::segments, F::bands, F::servo, F::watching, F::cooler})
        EXPECT_TRUE(relay(f).Equals(relay(f))) << int(f);
    // For these functions, and for a value outside the listed ones, Equals is false even between
    // two identical relays. Code that looks for changes with it will see such a relay as changed
    // every time.
    for (const F f : {F::Rplus0, F::protect, F::programStop, static_cast<F>(20)})
        EXPECT_FALSE(relay(f).Equals(relay(f))) << int(f);
    EXPECT_FALSE(relay(F::segments).Equals(relay(F::bands)));

    auto a = relay(F::servo), b = relay(F::servo);
    b.bRelayIndex = 3; // not compared
    EXPECT_TRUE(a.Equals(b));
    b.servo.bServoLogic = 1;
    EXPECT_FALSE(a.Equals(b));

    // clear() zeroes the current function's parameters only.
    ProgramOne_Relay r;
    r.programFunction = F::bands;
    r.band = {0x0102, 3, 4};
    r.clear();
    EXPECT_EQ(r.band.wStepSegments, 0);
    EXPECT_EQ(r.band.bDeviationMinus, 0);
    // programStop has no parameters that clear() knows, so the word stays.
    r.programFunction = F::programStop;
    r.programStop.wStepSegments = 0x0005;
    r.clear();
    EXPECT_EQ(r.programStop.wStepSegments, 0x0005);
}

TEST(K12XProgramEditing, ANewProgramAndItsTotalTime) {
    ProgramOne p;
    EXPECT_EQ(p.header.validity, programFree);
    for (std::size_t i = 0; i < 4; ++i) {
        // The relays of a new program are already numbered by position, without a call to clear().
        EXPECT_EQ(p.relays.relays[i].bRelayIndex, i);
        EXPECT_EQ(p.relays.relays[i].programFunction, F::none);
        EXPECT_EQ(p.relays.relays[i].dwEraseThisArea, 0u);
    }
    EXPECT_EQ(p.TotalTime(), 0);
    p = Numbered(2);
    EXPECT_EQ(p.TotalTime(), 450); // all nine slots: 10 + 20 + ... + 90
    // Nine times 65535 is 589815, which needs more than 16 bits: the total must be summed in a
    // wider type than the hold times have.
    for (auto& s : p.steps)
        s.wHoldTime = 0xFFFF;
    EXPECT_EQ(p.TotalTime(), 9 * 65535);
}

TEST(K12XProgramEditing, SettingsCopyEveryFieldTheFinishStepIncluded) {
    ProgramsGlobal_Settings a, b;
    a.errors = Base::data_record_corrupted;
    a.bTimeOfShutDown = 1;
    a.bRecordSelected = EProgramPrintAndRecord::selected;
    a.programExitStepEtap = etap_holdNeverEndings;
    a.bRecordInterval = 60;
    a.bRunRepeately = 1;
    a.bProgramType = 2;
    a.bTimeUnits = 1;
    a.bSignalization = 3;
    a.bUsingFinishStep = 1;
    // CopyToMe fills the object it is called on from its argument.
    b.CopyToMe(a);
    EXPECT_EQ(b, a);
}

} // namespace
