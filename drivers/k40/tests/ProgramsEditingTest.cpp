// The program records' editing operations: no device involved.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>

#include "driverk40/RecordsPrograms.h"
#include "testsupport/Printers.h"

namespace {

using namespace Corvane::Controlers;
using namespace Corvane::Controlers::K40;
using F = ERelayProgramFunctions;

// ---- step masks ----

struct MaskCase {
    std::uint8_t step;
    std::uint16_t before;
    std::uint16_t after;
};

// GoogleTest would otherwise print the case's bytes, padding included.
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << "step " << int(c.step) << " mask 0x" << std::hex << c.before;
}

class StepMaskDeletion : public ::testing::TestWithParam<MaskCase> {};

// DeleteStepSegments is static and returns the new mask. Bits below the step stay, the step's own
// bit goes, bits above it up to 14 drop by one, and bit 15 stays where it is. A step of 15 or more
// gives the mask back unchanged.
TEST_P(StepMaskDeletion, RemovesTheStepBitAndMovesTheLaterStepsDown) {
    const auto& c = GetParam();
    EXPECT_EQ(ProgramOne_Relay::DeleteStepSegments(c.step, c.before), c.after)
        << "step " << int(c.step) << " from 0x" << std::hex << c.before;
}

// For 0xFFFF both ends give 0xBFFF: with step 0, bits 1 to 14 drop to 0 to 13 and bit 14 empties;
// with step 14, its own bit is just cleared. Bit 15 must not fall into bit 14, or step 0 would
// give 0xFFFF or 0x7FFF.
INSTANTIATE_TEST_SUITE_P(Masks, StepMaskDeletion,
                         ::testing::Values(MaskCase{2, 0x802D, 0x8015}, // steps 0,2,3,5 -> 0,2,4; bit 15 stays
                                           MaskCase{0, 0xFFFF, 0xBFFF}, MaskCase{14, 0xFFFF, 0xBFFF},
                                           MaskCase{0, 0x0001, 0x0000}, // the only step bit goes
                                           MaskCase{0, 0x0006, 0x0003}, MaskCase{3, 0x0010, 0x0008},
                                           MaskCase{1, 0x4000, 0x2000}, // bit 14 moves, nothing enters it
                                           MaskCase{5, 0x801F, 0x801F}, // only earlier steps: unchanged
                                           MaskCase{0, 0x8000, 0x8000}, // bit 15 is no step
                                           MaskCase{15, 0x1234, 0x1234}, MaskCase{16, 0xFFFF, 0xFFFF},
                                           MaskCase{255, 0x7FFF, 0x7FFF}));

// ---- program step deletion: first, middle, last ----

// A withTime program of four steps whose goal values tell the steps apart
// (step k has goals 100k+1 .. 100k+4 and time 10k), and one relay of every
// function. The masks mark steps 0, 1, 3 (segments), 1, 2 (bands) and 3
// (programStop), each with bit 15 set.
ProgramOne FourSteps() {
    ProgramOne p;
    // clear leaves the header as programFree, so the validity and the count are set after it.
    p.header.clear(7, EProgramTypes::withTime);
    p.header.validity = EProgramValidity::programValid;
    p.header.bStepsCount = 4;
    for (int k = 0; k < 4; ++k) {
        auto& s = p.steps[static_cast<std::size_t>(k)];
        // clear must come first: it writes the index and zeroes the goals and the time filled in
        // below.
        s.clear(k, EProgramTypes::withTime);
        s.stepEtap = EProgramStepEtap::etap_holdControled;
        s.wStepTime = static_cast<std::uint16_t>(10 * k);
        for (int g = 0; g < 4; ++g)
            s.valuesWithTime.aiGoalValues[static_cast<std::size_t>(g)] = static_cast<std::int16_t>(100 * k + g + 1);
    }
    auto& r = p.relays.relays;
    r[0].clear(0, F::segments);
    r[0].segments.wStepSegments = 0x800B;
    r[1].clear(1, F::bands);
    r[1].band = {0x8006, 5, 7};
    r[2].clear(2, F::programStop);
    r[2].programStop.wStepSegments = 0x8008;
    // Relays 3 to 6 hold small numbers that would pass for step masks, such as 0x0003 or 0x000F. A
    // deletion that shifted masks without looking at the function would change them and be
    // noticed.
    r[3].clear(3, F::servo);
    r[3].servo = {0x0003, -20};
    r[4].clear(4, F::watching);
    r[4].watching.sMaxValue = 0x0006;
    r[5].clear(5, F::cooler);
    r[5].cooler.sStartValue = 0x000F;
    r[6].dwFreeThisArea = 0x000000FF; // none
    return p;
}

struct DeletionCase {
    const char* name;
    std::uint8_t step;
    std::array<int, 3> remaining;    // which original steps now sit in slots 0..2
    std::uint16_t segments, bands, programStop;
};

class ProgramStepDeletion : public ::testing::TestWithParam<DeletionCase> {};

// The check relies on FourSteps encoding the original step in the values: 10 * from and 100 * from
// + 1 tell which step now sits in a slot, while bStepIndex must be the slot's own number. So
// content moves and the index is rewritten.
TEST_P(ProgramStepDeletion, ShiftsTheStepsAndKeepsTheRelayMasksInLine) {
    const auto& c = GetParam();
    ProgramOne p = FourSteps();
    const ProgramOne before = p;

    ASSERT_TRUE(p.DeleteStep(c.step));

    EXPECT_EQ(p.header.bStepsCount, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& s = p.steps[i];
        const int from = c.remaining[i];
        EXPECT_EQ(s.bStepIndex, i) << "slot " << i;
        EXPECT_EQ(s.wStepTime, 10 * from) << "slot " << i;
        EXPECT_EQ(s.valuesWithTime.aiGoalValues[0], 100 * from + 1) << "slot " << i;
        EXPECT_EQ(s.valuesWithTime.aiGoalValues[3], 100 * from + 4) << "slot " << i;
        EXPECT_EQ(s.stepEtap, EProgramStepEtap::etap_holdControled) << "slot " << i;
    }
    // The slot past the new count keeps what it held (the last step, unless
    // the last step was the one deleted: then it is the cleared step).
    if (c.step == 3) {
        EXPECT_EQ(p.steps[3].stepEtap, EProgramStepEtap::etap_riseUncontroled);
        EXPECT_EQ(p.steps[3].valuesWithTime.aiGoalValues[0], 0);
    } else {
        // Shifting copies downwards and does not wipe the source: after step 0 goes, the original
        // step 3 is in slot 2 and in slot 3 alike.
        EXPECT_TRUE(p.steps[3].Equals(before.steps[3]));
    }

    const auto& r = p.relays.relays;
    EXPECT_EQ(r[0].segments.wStepSegments, c.segments);
    EXPECT_EQ(r[1].band.wStepSegments, c.bands);
    EXPECT_EQ(r[1].band.bDeviationPlus, 5);
    EXPECT_EQ(r[1].band.bDeviationMinus, 7);
    EXPECT_EQ(r[2].programStop.wStepSegments, c.programStop);
    // Relays without a step mask are not touched, whatever their area holds.
    for (std::size_t i = 3; i < 8; ++i) EXPECT_EQ(r[i].dwFreeThisArea, before.relays.relays[i].dwFreeThisArea) << i;
    // Deleting a step does not cost the program its validity; Clear does that.
    EXPECT_EQ(p.header.validity, EProgramValidity::programValid);
}

// Deleting step 1 takes segments 0x800B, steps 0, 1 and 3, to steps 0 and 2, 0x8005. Bands 0x8006
// loses step 1 and its step 2 becomes 1, giving 0x8002. programStop 0x8008 moves from step 3 to 2,
// 0x8004. When step 3 itself goes, programStop is left with bit 15 alone.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProgramStepDeletion,
    ::testing::Values(DeletionCase{"First", 0, {1, 2, 3}, 0x8005, 0x8003, 0x8004},
                      DeletionCase{"Middle", 1, {0, 2, 3}, 0x8005, 0x8002, 0x8004},
                      DeletionCase{"Last", 3, {0, 1, 2}, 0x8003, 0x8006, 0x8000}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

// DeleteStep returns false and must leave the header, all 16 step slots and all 8 relays as they
// were, so the index has to be checked before the first write. It needs at least two steps, an
// index below the count and an index below the number of slots.
TEST(ProgramStepDeletionRefused, RefusesWithoutChangingAnything) {
    struct Case {
        const char* why;
        std::uint8_t count;
        std::uint8_t step;
    };
    // With a count of 0xFF the index 16 passes a test against the count, so the slot limit has to
    // be tested on its own.
    for (const auto& c : {Case{"index equals the count", 4, 4}, Case{"index past the count", 4, 9},
                          Case{"one step left", 1, 0}, Case{"no steps", 0, 0},
                          Case{"index past the slots, device count 0xFF", 0xFF, 16},
                          Case{"index 200, device count 0xFF", 0xFF, 200}}) {
        ProgramOne p = FourSteps();
        p.header.bStepsCount = c.count;
        const ProgramOne before = p;
        EXPECT_FALSE(p.DeleteStep(c.step)) << c.why;
        EXPECT_EQ(p.header, before.header) << c.why;
        for (std::size_t i = 0; i < ProgramOne::StepSlots; ++i) EXPECT_TRUE(p.steps[i].Equals(before.steps[i])) << c.why;
        for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(p.relays.relays[i].Equals(before.relays.relays[i])) << c.why;
    }
}

TEST(ProgramStepDeletionRefused, CountAboveTheSlotsStaysInsideTheSlots) {
    // A free or corrupt slot may report any count; deleting the last slot's
    // step then shifts nothing in from beyond the array.
    ProgramOne p = FourSteps();
    p.header.bStepsCount = 0xFF;
    p.steps[15].wStepTime = 1500;
    EXPECT_TRUE(p.DeleteStep(15));
    EXPECT_EQ(p.header.bStepsCount, 0xFE);
    EXPECT_EQ(p.steps[15].wStepTime, 0); // cleared, nothing shifted in
    // Slot 15 has no bit in a step mask, so the masks stay as they were.
    EXPECT_EQ(p.relays.relays[0].segments.wStepSegments, 0x800B);

    EXPECT_TRUE(p.DeleteStep(2));
    EXPECT_EQ(p.steps[2].wStepTime, 30); // old step 3 moved down
    // Slot 14 was fresh with index 0; reading 14 shows that the shift ran up to the last slot and
    // numbered what it moved.
    EXPECT_EQ(p.steps[14].bStepIndex, 14);
}

// Clear does not wipe all the slots. It deletes from the last step down, and since DeleteStep
// refuses the last remaining step, step 0 and its mask bits stay while the header is freed and its
// count set to 0.
TEST(ProgramClear, DeletesDownToStepZeroAndFreesTheHeader) {
    ProgramOne p = FourSteps();
    p.header.prgLock = Base::level_programs;
    p.header.dwRunCount = 12;
    p.Clear();

    EXPECT_EQ(p.header.bStepsCount, 0);
    EXPECT_EQ(p.header.validity, EProgramValidity::programFree);
    EXPECT_EQ(p.header.prgLock, Base::unlocked);
    EXPECT_EQ(p.header.dwRunCount, 0u);
    EXPECT_EQ(p.header.bProgramNumber, 7); // kept
    // Step 0 survives with its content; steps 3, 2, 1 were deleted in turn,
    // each deletion shifting the masks.
    EXPECT_EQ(p.steps[0].valuesWithTime.aiGoalValues[0], 1);
    // 0x800B becomes 0x8003 when step 3 goes, stays so for step 2 and ends at 0x8001 with step 1.
    // The band mask runs from 0x8006 through 0x8006 and 0x8002 to 0x8000.
    EXPECT_EQ(p.relays.relays[0].segments.wStepSegments, 0x8001);
    EXPECT_EQ(p.relays.relays[1].band.wStepSegments, 0x8000);
    EXPECT_EQ(p.relays.relays[2].programStop.wStepSegments, 0x8000);
    EXPECT_EQ(p.relays.relays[0].programFunction, F::segments); // functions stay
}

TEST(ProgramClear, FreshProgramAndDeviceCountAboveTheSlots) {
    ProgramOne fresh;
    // A count of 0 leaves no step to delete; counting down from it must not wrap below zero.
    fresh.Clear();
    EXPECT_EQ(fresh.header.bStepsCount, 0);
    EXPECT_EQ(fresh.header.validity, EProgramValidity::programFree);

    ProgramOne corrupt = FourSteps();
    corrupt.header.bStepsCount = 0xFF;
    corrupt.Clear(); // must stay within the 16 slots
    EXPECT_EQ(corrupt.header.bStepsCount, 0);
    EXPECT_EQ(corrupt.steps[0].bStepIndex, 0);
}

// ---- clear, copy, compare ----

TEST(ProgramRecords, ClearsKeepTypeNumberAndTheOtherValuePart) {
    ProgramOne_Header h;
    h.bStepsCount = 5;
    // The number is cut to its low byte, 0x1FF to 0xFF.
    h.clear(0x1FF, EProgramTypes::withSlope);
    EXPECT_EQ(h.bProgramNumber, 0xFF);
    EXPECT_EQ(h.programType, EProgramTypes::withSlope);
    EXPECT_EQ(h.validity, EProgramValidity::programFree);

    ProgramOne_Step s;
    s.valuesWithTime.aiGoalValues = {1, 2, 3, 4};
    s.valuesWithSlope = {5, 6};
    s.wStepTime = 9;
    s.bfExist = true;
    s.clear(300, EProgramTypes::withSlope);
    EXPECT_EQ(s.bStepIndex, 300 & 0xFF);
    EXPECT_EQ(s.stepEtap, EProgramStepEtap::etap_riseUncontroled);
    EXPECT_EQ(s.stepFlags, flag_print | flag_record);
    EXPECT_EQ(s.wStepTime, 0);
    EXPECT_FALSE(s.bfExist);
    EXPECT_EQ(s.valuesWithSlope, (ProgramOne_Step_WithSlope{0, 0}));
    EXPECT_EQ(s.valuesWithTime.aiGoalValues[3], 4); // not this type's part

    s.valuesWithSlope = {5, 6};
    s.clear(1, EProgramTypes::maxIndex); // neither type: neither part
    EXPECT_EQ(s.valuesWithSlope, (ProgramOne_Step_WithSlope{5, 6}));
    EXPECT_EQ(s.valuesWithTime.aiGoalValues[0], 1);

    ProgramOne_Relay r;
    // band, segments and dwFreeThisArea are views of the same bytes, so what one leaves behind can
    // be read through another. A clear to segments zeroes the mask alone, and a clear to none
    // leaves the deviations too.
    r.clear(2, F::bands);
    r.band = {0x1234, 8, 9};
    r.clear(2, F::segments); // two bytes: the deviations stay
    EXPECT_EQ(r.segments.wStepSegments, 0);
    EXPECT_EQ(r.band.bDeviationPlus, 8);
    EXPECT_EQ(r.band.bDeviationMinus, 9);
    r.clear(2, F::none);
    EXPECT_EQ(r.band.bDeviationPlus, 8);
}

// CopyMe writes from the object it is called on into its argument, the reverse of the settings'
// CopyToMe. The slope source's unused goals are 9 and must not arrive in the target, which keeps 1
// to 4.
TEST(ProgramRecords, CopyMeTakesOnlyTheSourceTypesValuePart) {
    ProgramOne_Step slope;
    slope.clear(3, EProgramTypes::withSlope);
    slope.valuesWithSlope = {120, -40};
    slope.valuesWithTime.aiGoalValues = {9, 9, 9, 9};
    slope.errors = Base::index_read_invalid;

    ProgramOne_Step target;
    target.valuesWithTime.aiGoalValues = {1, 2, 3, 4};
    slope.CopyMe(target);
    EXPECT_TRUE(slope.Equals(target));
    EXPECT_EQ(target.errors, Base::index_read_invalid);
    EXPECT_EQ(target.valuesWithTime.aiGoalValues, (std::array<std::int16_t, 4>{1, 2, 3, 4}));

    ProgramOne_Step time;
    time.valuesWithTime.aiGoalValues = {5, 6, 7, 8};
    ProgramOne_Step target2;
    target2.valuesWithSlope = {11, 12};
    time.CopyMe(target2);
    EXPECT_EQ(target2.valuesWithTime.aiGoalValues, (std::array<std::int16_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(target2.valuesWithSlope, (ProgramOne_Step_WithSlope{11, 12}));
}

TEST(ProgramRecords, StepEqualsComparesTheSelectedPartAndErrors) {
    ProgramOne_Step a;
    a.clear(1, EProgramTypes::withSlope);
    a.valuesWithSlope = {10, 20};
    // Plain assignment copies both value parts, which CopyMe does not. b is taken afresh before
    // the later changes so that one difference at a time is compared.
    ProgramOne_Step b = a;
    b.valuesWithTime.aiGoalValues = {1, 1, 1, 1};
    EXPECT_TRUE(a.Equals(b)); // goal arrays are not the slope type's part
    b.errors = Base::operation_fail;
    EXPECT_FALSE(a.Equals(b));
    b = a;
    b.valuesWithSlope.iSlope = 11;
    EXPECT_FALSE(a.Equals(b));
    b = a;
    b.bfExist = true;
    EXPECT_FALSE(a.Equals(b));

    ProgramOne_Step t;
    ProgramOne_Step u = t;
    u.valuesWithSlope = {1, 2};
    EXPECT_TRUE(t.Equals(u));
    u.valuesWithTime.aiGoalValues[2] = 1;
    EXPECT_FALSE(t.Equals(u));
}

TEST(ProgramRecords, RelayEqualsByFunction) {
    ProgramOne_Relay a;
    ProgramOne_Relay b;
    a.dwFreeThisArea = 0x11223344;
    b.bRelayIndex = 5;
    EXPECT_TRUE(a.Equals(b)); // none: the area and the index do not count

    a.clear(0, F::servo);
    b.clear(1, F::servo);
    a.servo = {1, 2};
    b.servo = {1, 2};
    EXPECT_TRUE(a.Equals(b));
    b.servo.sValueOn = 3;
    EXPECT_FALSE(a.Equals(b));

    b = a;
    b.programFunction = F::cooler; // same bytes, another function
    EXPECT_FALSE(a.Equals(b));

    a.clear(0, F::segments);
    // Written through band so that all four bytes are set while the function is segments; the mask
    // 5 is what counts.
    a.band = {5, 1, 0};
    b = a;
    b.band = {5, 0xFF, 0xFF}; // the bytes past the mask do not count
    EXPECT_TRUE(a.Equals(b));

    // Even an exact copy compares as different here, so callers cannot use Equals to confirm that
    // a relay with such a function is unchanged.
    a.programFunction = static_cast<F>(7);
    b = a;
    EXPECT_FALSE(a.Equals(b)); // a function this driver does not know never equals
}

TEST(ProgramRecords, FreshRecords) {
    ProgramOne p;
    EXPECT_EQ(p.header.bStepsCount, 0);
    EXPECT_EQ(p.steps[15].programType, EProgramTypes::withTime);
    // Fresh steps are not numbered by slot, unlike the relays below; clear, a deletion that moves
    // them or a read gives them their index.
    EXPECT_EQ(p.steps[15].bStepIndex, 0);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(p.relays.relays[i].bRelayIndex, i);
        EXPECT_EQ(p.relays.relays[i].programFunction, F::none);
        EXPECT_EQ(p.relays.relays[i].dwFreeThisArea, 0u);
    }
}

TEST(ProgramRecords, GlobalSettingsCopyToMe) {
    ProgramsGlobal_Settings source;
    source.errors = Base::data_record_corrupted;
    source.bTimeOfShutDown = 30;
    source.recordSelected = EProgramPrintAndRecord::selected;
    source.printSelected = EProgramPrintAndRecord::max_index;
    source.programExitStepEtap = EProgramStepEtap::etap_holdNeverEndings;
    source.bShowOnDisplay = 2;
    source.bRecordInterval = 60;
    source.bfSoundOn = true;
    source.bRunRepeately = 1;
    source.dwTimeOfChange = 0xDEADBEEF;
    ProgramsGlobal_Settings copy;
    copy.CopyToMe(source);
    EXPECT_EQ(copy, source);
    EXPECT_EQ(ProgramsGlobal_Settings::RecordInterval, (Corvane::KaTypes::MinMaxBYTE{1, 250}));
}

} // namespace
