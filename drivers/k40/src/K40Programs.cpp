// The editing operations of the K40's program records: pure data handling,
// no device access.

#include "driverk40/RecordsPrograms.h"

namespace Corvane::Controlers::K40 {

// ---- header ----

void ProgramOne_Header::clear() noexcept {
    // The program number and type are left as they are, so a cleared header still says which
    // program it belongs to; only the overload below sets them.
    validity = EProgramValidity::programFree;
    prgLock = Base::unlocked;
    bStepsCount = 0;
    errors = Base::no_errors;
    dwRunCount = 0;
    dwLastModify = 0;
    dwLastRunning = 0;
}

void ProgramOne_Header::clear(std::uint32_t dwProgramNumber, EProgramTypes prgType) noexcept {
    // Only the low 8 bits of the number are kept: 257 would be stored as 1.
    programType = prgType;
    bProgramNumber = static_cast<std::uint8_t>(dwProgramNumber);
    clear();
}

// ---- steps ----

void ProgramOne_Step_WithTime::clear() noexcept { aiGoalValues.fill(0); }

void ProgramOne_Step_WithSlope::clear() noexcept {
    iSlope = 0;
    iGoalValue = 0;
}

// Programme type and step index are not touched, since the type decides further down which value
// part is zeroed. The step comes out as an uncontrolled rise with printing and recording switched
// on, not with all flags at 0.
void ProgramOne_Step::clear() noexcept {
    stepEtap = EProgramStepEtap::etap_riseUncontroled;
    stepFlags = static_cast<EProgramStepFlags>(flag_print | flag_record);
    errors = Base::no_errors;
    wStepTime = 0;
    bfExist = false;
    // Only the value part of the step's own type; a type that is neither
    // keeps both.
    if (programType == EProgramTypes::withTime) valuesWithTime.clear();
    else if (programType == EProgramTypes::withSlope) valuesWithSlope.clear();
}

void ProgramOne_Step::clear(std::int32_t iStep, EProgramTypes prgType) noexcept {
    // The type has to be set before clear() runs, because clear() picks the value part by it. With
    // the order reversed, the values of the step's former type would be zeroed instead.
    programType = prgType;
    bStepIndex = static_cast<std::uint8_t>(iStep);
    clear();
}

// Copies from this step into the argument, not the other way round. The slot index goes along, so
// a caller that moves a step to another slot has to set bStepIndex again afterwards, as
// ProgramOne::DeleteStep does.
void ProgramOne_Step::CopyMe(ProgramOne_Step& lpcStep) const noexcept {
    lpcStep.programType = programType;
    lpcStep.stepEtap = stepEtap;
    lpcStep.stepFlags = stepFlags;
    lpcStep.errors = errors;
    lpcStep.wStepTime = wStepTime;
    lpcStep.bfExist = bfExist;
    lpcStep.bStepIndex = bStepIndex;
    // Any type other than withTime copies the slope part (unlike clear(),
    // which leaves a type that is neither alone).
    if (programType == EProgramTypes::withTime) {
        for (std::size_t i = 0; i < valuesWithTime.aiGoalValues.size(); ++i)
            lpcStep.valuesWithTime.aiGoalValues[i] = valuesWithTime.aiGoalValues[i];
    } else {
        lpcStep.valuesWithSlope.iGoalValue = valuesWithSlope.iGoalValue;
        lpcStep.valuesWithSlope.iSlope = valuesWithSlope.iSlope;
    }
}

bool ProgramOne_Step::Equals(const ProgramOne_Step& lpcObject) const noexcept {
    // The outcome of the last transfer and the slot index count too: two steps with the same
    // values in different slots are unequal.
    if (programType != lpcObject.programType || stepEtap != lpcObject.stepEtap ||
        stepFlags != lpcObject.stepFlags || errors != lpcObject.errors || wStepTime != lpcObject.wStepTime ||
        bfExist != lpcObject.bfExist || bStepIndex != lpcObject.bStepIndex)
        return false;
    if (programType == EProgramTypes::withTime) return valuesWithTime == lpcObject.valuesWithTime;
    // Reached by each type other than withTime, the same split as in CopyMe.
    return valuesWithSlope.iGoalValue == lpcObject.valuesWithSlope.iGoalValue &&
           valuesWithSlope.iSlope == lpcObject.valuesWithSlope.iSlope;
}

// ---- relays ----

void ProgramOne_Relay::clear() noexcept {
    // Only the values that belong to the present function are zeroed; the function itself and the
    // relay index stay.
    switch (programFunction) {
    case ERelayProgramFunctions::segments:
        segments.wStepSegments = 0;
        break;
    case ERelayProgramFunctions::bands:
        band.wStepSegments = 0;
        band.bDeviationMinus = 0;
        band.bDeviationPlus = 0;
        break;
    case ERelayProgramFunctions::servo:
        servo.sValueOff = 0;
        servo.sValueOn = 0;
        break;
    case ERelayProgramFunctions::watching:
        watching.sMaxValue = 0;
        break;
    case ERelayProgramFunctions::cooler:
        cooler.sStartValue = 0;
        break;
    case ERelayProgramFunctions::programStop:
        programStop.wStepSegments = 0;
        break;
    default: // none, or a function this driver does not know: nothing
        break;
    }
}

void ProgramOne_Relay::clear(std::int32_t iIndex, ERelayProgramFunctions prgFunction) noexcept {
    // Set first, because clear() switches on the function to find the values to zero.
    programFunction = prgFunction;
    bRelayIndex = static_cast<std::uint8_t>(iIndex);
    clear();
}

bool ProgramOne_Relay::Equals(const ProgramOne_Relay& lpcObject) const noexcept {
    // With different functions the values have no common meaning. Past this test one switch serves
    // both relays. The relay index is not compared, so two relays set up alike are equal whatever
    // their positions.
    if (programFunction != lpcObject.programFunction) return false;
    switch (programFunction) {
    case ERelayProgramFunctions::none:
        return true;
    case ERelayProgramFunctions::segments:
        return segments.wStepSegments == lpcObject.segments.wStepSegments;
    case ERelayProgramFunctions::bands:
        return band.wStepSegments == lpcObject.band.wStepSegments &&
               band.bDeviationMinus == lpcObject.band.bDeviationMinus &&
               band.bDeviationPlus == lpcObject.band.bDeviationPlus;
    case ERelayProgramFunctions::servo:
        return servo.sValueOff == lpcObject.servo.sValueOff && servo.sValueOn == lpcObject.servo.sValueOn;
    case ERelayProgramFunctions::watching:
        return watching.sMaxValue == lpcObject.watching.sMaxValue;
    case ERelayProgramFunctions::cooler:
        return cooler.sStartValue == lpcObject.cooler.sStartValue;
    case ERelayProgramFunctions::programStop:
        return programStop.wStepSegments == lpcObject.programStop.wStepSegments;
    }
    // Two relays that share such a function are unequal as well, since there are no known values
    // to compare.
    return false; // a function outside 0..6
}

// Takes one step out of a mask with one bit per step, bit 0 being the first, and moves the later
// steps down by one. Index 2 with mask 0x000D (steps 0, 2 and 3): keep is 0x8003 and holds on to
// 0x0001, the rest 0x000C is shifted to 0x0006 and masked to 0x0004, and the result is 0x0005,
// steps 0 and 2. From index 15 on the mask comes back unchanged.
std::uint16_t ProgramOne_Relay::DeleteStepSegments(std::uint8_t bStepIndex, std::uint16_t wStepSegments) noexcept {
    // keep: the bits of the earlier steps and bit 15, which is no step bit.
    const std::uint16_t keep =
        bStepIndex >= 15 ? std::uint16_t{0xFFFF}
                         : static_cast<std::uint16_t>(((1u << bStepIndex) - 1u) | 0x8000u);
    const auto notKeep = static_cast<std::uint16_t>(~keep);
    // The second masking drops the deleted step's own bit, which the shift has moved onto the
    // place of the step before it. Bit 14 ends up 0, as nothing moves into it.
    const auto high = static_cast<std::uint16_t>(((wStepSegments & notKeep) >> 1) & notKeep);
    return static_cast<std::uint16_t>((wStepSegments & keep) | high);
}

void ProgramOne_Relay::DeleteStep(std::uint8_t bStepIndex) noexcept {
    switch (programFunction) {
    case ERelayProgramFunctions::segments:
        segments.wStepSegments = DeleteStepSegments(bStepIndex, segments.wStepSegments);
        break;
    case ERelayProgramFunctions::bands:
        band.wStepSegments = DeleteStepSegments(bStepIndex, band.wStepSegments);
        break;
    case ERelayProgramFunctions::programStop:
        programStop.wStepSegments = DeleteStepSegments(bStepIndex, programStop.wStepSegments);
        break;
    default: // servo, watching, cooler and none carry no step mask
        break;
    }
}

ProgramOne_RelaysAll::ProgramOne_RelaysAll() noexcept {
    // Each relay is numbered by its position in the array.
    for (std::size_t i = 0; i < relays.size(); ++i) relays[i].bRelayIndex = static_cast<std::uint8_t>(i);
}

void ProgramOne_RelaysAll::DeleteStep(std::uint8_t bStepIndex) noexcept {
    for (auto& relay : relays) relay.DeleteStep(bStepIndex);
}

// ---- program ----

bool ProgramOne::DeleteStep(std::uint8_t bStepIndex) noexcept {
    // The step count is the device's byte and may exceed the slots: an index
    // past the slots is refused like one past the count, and the shift below
    // stops at the last slot.
    if (bStepIndex >= header.bStepsCount || bStepIndex >= StepSlots) return false;
    // Tested before anything is changed, so a refused call leaves the steps, the count and the
    // relays as they were.
    if (header.bStepsCount <= 1) return false; // a program keeps at least one step

    // This matters when the last step is deleted, as no later step is then copied over the slot.
    steps[bStepIndex].clear(bStepIndex, header.programType);
    // Lowered before the loop, which therefore runs to the new count. Deleting step 1 of 4 gives a
    // count of 3 and copies slot 2 to 1, then slot 3 to 2.
    --header.bStepsCount;
    for (std::size_t i = bStepIndex; i < header.bStepsCount && i + 1 < StepSlots; ++i) {
        steps[i + 1].CopyMe(steps[i]);
        // CopyMe has brought the index of the slot it came from; the step must carry the index of
        // its new one.
        steps[i].bStepIndex = static_cast<std::uint8_t>(i);
    }
    // The step masks of the relays must follow the same shift, or they would point at the wrong
    // steps.
    relays.DeleteStep(bStepIndex);
    return true;
}

void ProgramOne::Clear() noexcept {
    // Runs downwards, so that with a count within the slots each deletion hits the last step and
    // nothing has to move. Indexes past the count are refused, which is why the results are
    // ignored.
    for (int i = static_cast<int>(StepSlots) - 1; i >= 0; --i) (void)DeleteStep(static_cast<std::uint8_t>(i));
    // DeleteStep never takes the last remaining step; the count reaches 0 only here.
    header.clear();
}

// ---- settings of all programs ----

void ProgramsGlobal_Settings::CopyToMe(const ProgramsGlobal_Settings& lpcSettings) noexcept {
    // The status and the time of change are copied together with the settings proper.
    errors = lpcSettings.errors;
    bTimeOfShutDown = lpcSettings.bTimeOfShutDown;
    recordSelected = lpcSettings.recordSelected;
    printSelected = lpcSettings.printSelected;
    programExitStepEtap = lpcSettings.programExitStepEtap;
    bShowOnDisplay = lpcSettings.bShowOnDisplay;
    bRecordInterval = lpcSettings.bRecordInterval;
    bfSoundOn = lpcSettings.bfSoundOn;
    bRunRepeately = lpcSettings.bRunRepeately;
    dwTimeOfChange = lpcSettings.dwTimeOfChange;
}

} // namespace Corvane::Controlers::K40
