// The editing operations of the K12X's program records: pure data handling,
// no device access.

#include <algorithm>

#include "driverk12x/RecordsPrograms.h"

namespace Corvane::Controlers::K12X {

// ---- header ----

void ProgramOne_Header::clear() noexcept {
    // The program number and type are not touched here, so a cleared header still says which
    // program it belongs to.
    validity = programFree;
    prgLock = Base::unlocked;
    bStepsCount = 0;
    errors = Base::no_errors;
    wRunCount = 0;
    dwLastModify = 0;
    dwLastRunning = 0;
}

// The number is cut to its low byte, so 256 is stored as 0. The nested clear() leaves both values
// set here alone.
void ProgramOne_Header::clear(std::uint32_t dwProgramNumber, EProgramTypes prgType) noexcept {
    bProgramNumber = static_cast<std::uint8_t>(dwProgramNumber);
    programType = prgType;
    clear();
}

// ---- steps ----

void ProgramOne_Step::clear() noexcept {
    *this = ProgramOne_Step{};
}

// The number has to be set after clear(), which puts the whole record back to its defaults and
// would wipe it.
void ProgramOne_Step::clear(std::int32_t iStep) noexcept {
    clear();
    bStepNumber = static_cast<std::uint8_t>(iStep);
}

// Copies from this step into the argument, the opposite direction to CopyToMe of the global
// settings. The step number goes along, so a caller moving a step to another slot must renumber
// it.
void ProgramOne_Step::CopyMe(ProgramOne_Step& lpcStep) const noexcept {
    lpcStep.bProgramNumber = bProgramNumber;
    lpcStep.bStepNumber = bStepNumber;
    lpcStep.bFlags = bFlags;
    lpcStep.iGoalValue = iGoalValue;
    lpcStep.wHoldTime = wHoldTime;
    lpcStep.stepType = stepType;
    lpcStep.iSlope = iSlope;
    lpcStep.wRiseTime = wRiseTime;
    lpcStep.stepEtap = stepEtap;
    lpcStep.bSignalization = bSignalization;
    lpcStep.errors = errors;
}

// The errors field counts too: two steps with the same data but a different read status are not
// equal.
bool ProgramOne_Step::Equals(const ProgramOne_Step& o) const noexcept {
    return errors == o.errors && bProgramNumber == o.bProgramNumber && bStepNumber == o.bStepNumber &&
           bFlags == o.bFlags && iGoalValue == o.iGoalValue && wHoldTime == o.wHoldTime &&
           stepType == o.stepType && stepEtap == o.stepEtap && wRiseTime == o.wRiseTime &&
           iSlope == o.iSlope && bSignalization == o.bSignalization;
}

// ---- relays ----

// The function names, apart from the union members of the same names.
using F = ERelayProgramFunctions;

// Only the parameters of the current programFunction are zeroed; the function itself and
// bRelayIndex stay.
void ProgramOne_Relay::clear() noexcept {
    switch (programFunction) {
    case F::segments:
        segments.wStepSegments = 0;
        break;
    case F::bands:
        band.wStepSegments = 0;
        band.bDeviationPlus = 0;
        band.bDeviationMinus = 0;
        break;
    case F::servo:
        servo.sValueOff = 0;
        servo.bServoLogic = 0;
        servo.sValueOn = 0;
        break;
    case F::watching:
        watching.sMaxValue = 0;
        break;
    case F::cooler:
        cooler.sStartValue = 0;
        break;
    default: // none, programStop and the functions without parameters: nothing
        break;
    }
}

// programFunction must be set before clear(), which uses it to choose the parameters to zero.
void ProgramOne_Relay::clear(std::int32_t iIndex, ERelayProgramFunctions prgFunction) noexcept {
    programFunction = prgFunction;
    bRelayIndex = static_cast<std::uint8_t>(iIndex);
    clear();
}

// bRelayIndex takes no part, so relays at different positions can be equal. The functions are
// compared first because they decide which union member may be read.
bool ProgramOne_Relay::Equals(const ProgramOne_Relay& o) const noexcept {
    if (programFunction != o.programFunction) return false;
    switch (programFunction) {
    case F::none:
        return true;
    case F::segments:
        return segments.wStepSegments == o.segments.wStepSegments;
    case F::bands:
        return band.wStepSegments == o.band.wStepSegments && band.bDeviationPlus == o.band.bDeviationPlus &&
               band.bDeviationMinus == o.band.bDeviationMinus;
    case F::servo:
        return servo.sValueOff == o.servo.sValueOff && servo.bServoLogic == o.servo.bServoLogic &&
               servo.sValueOn == o.servo.sValueOn;
    case F::watching:
        return watching.sMaxValue == o.watching.sMaxValue;
    case F::cooler:
        return cooler.sStartValue == o.cooler.sStartValue;
    default: // programStop and the functions the device has no record for
        return false;
    }
}

// Takes one step's bit out of the mask and moves the later ones down. Example: index 2 with mask
// 0x010D (bits 0, 2, 3, 8) gives keep 0x0103; the moved part 0x000C becomes 0x0006, then 0x0004,
// and the result is 0x0105: the old step 3 is now bit 2.
std::uint16_t ProgramOne_Relay::DeleteStepSegments(std::uint8_t bStepIndex,
                                                   std::uint16_t wStepSegments) noexcept {
    // keep: the bits of the earlier steps and bit 8, the finish slot, which
    // never moves. From bit 16 on there is no bit to take out.
    const std::uint16_t keep = bStepIndex >= 16
                                   ? std::uint16_t{0xFFFF}
                                   : static_cast<std::uint16_t>(((1u << bStepIndex) - 1u) | 0x0100u);
    const auto notKeep = static_cast<std::uint16_t>(~keep);
    // The first masking stops bit 8 from sliding into bit 7. The second drops the deleted step's
    // own bit, which has landed one place too low, and stops bit 9 from landing on bit 8.
    const auto moved = static_cast<std::uint16_t>(((wStepSegments & notKeep) >> 1) & notKeep);
    return static_cast<std::uint16_t>((wStepSegments & keep) | moved);
}

void ProgramOne_Relay::DeleteStep(std::uint8_t bStepIndex) noexcept {
    switch (programFunction) {
    case F::segments:
        segments.wStepSegments = DeleteStepSegments(bStepIndex, segments.wStepSegments);
        break;
    case F::bands:
        band.wStepSegments = DeleteStepSegments(bStepIndex, band.wStepSegments);
        break;
    default: // the other functions carry no step mask the device uses
        break;
    }
}

// ProgramOne_RelaysAll_Set addresses the device by bRelayIndex, not by array position, so the two
// must agree from the start.
ProgramOne_RelaysAll::ProgramOne_RelaysAll() noexcept {
    for (std::size_t i = 0; i < relays.size(); ++i)
        relays[i].bRelayIndex = static_cast<std::uint8_t>(i);
}

void ProgramOne_RelaysAll::DeleteStep(std::uint8_t bStepIndex) noexcept {
    for (auto& relay : relays)
        relay.DeleteStep(bStepIndex);
}

// ---- program ----

bool ProgramOne::DeleteStep(std::uint8_t bStepIndex) noexcept {
    // The count is the device's byte: an index past the slots is refused like
    // one past the count, and the moves stop at the last slot.
    if (bStepIndex >= header.bStepsCount || bStepIndex >= StepSlots) return false;

    // This matters when the last step is deleted: the loop below then moves nothing and the slot
    // stays cleared.
    steps[bStepIndex].clear(bStepIndex);
    --header.bStepsCount;
    // The count is already reduced. With 5 steps and index 1 it is now 4, and slots 2, 3 and 4
    // move to 1, 2 and 3.
    for (std::size_t i = bStepIndex; i < header.bStepsCount && i + 1 < StepSlots; ++i) {
        steps[i + 1].CopyMe(steps[i]);
        steps[i].bStepNumber = static_cast<std::uint8_t>(i);
    }
    // The relay masks refer to steps by position, so they must shift together with the slots.
    relays.DeleteStep(bStepIndex);
    return true;
}

void ProgramOne::Clear() noexcept {
    // Runs from the top down, with a signed counter so that it can pass zero and end. Indexes past
    // the count are refused, hence the ignored result.
    for (int i = static_cast<int>(StepSlots) - 1; i >= 0; --i)
        (void)DeleteStep(static_cast<std::uint8_t>(i));
    // Must come last: DeleteStep refuses everything once the step count is zero.
    header.clear();
}

// Only wHoldTime is summed, over the whole steps array; wRiseTime adds nothing.
std::int32_t ProgramOne::TotalTime() const noexcept {
    std::int32_t total = 0;
    for (const auto& step : steps)
        total += step.wHoldTime;
    return total;
}

// ---- settings of all programs ----

void ProgramsGlobal_Settings::CopyToMe(const ProgramsGlobal_Settings& lpcSettings) noexcept {
    errors = lpcSettings.errors;
    bTimeOfShutDown = lpcSettings.bTimeOfShutDown;
    bRecordSelected = lpcSettings.bRecordSelected;
    programExitStepEtap = lpcSettings.programExitStepEtap;
    bRecordInterval = lpcSettings.bRecordInterval;
    bRunRepeately = lpcSettings.bRunRepeately;
    bTimeUnits = lpcSettings.bTimeUnits;
    bProgramType = lpcSettings.bProgramType;
    bSignalization = lpcSettings.bSignalization;
    bUsingFinishStep = lpcSettings.bUsingFinishStep;
}

} // namespace Corvane::Controlers::K12X
