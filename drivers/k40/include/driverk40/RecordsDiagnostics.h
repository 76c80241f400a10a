/*
 * Holds plain value records for diagnostics, with no device access of their own. The error
 * snapshot is a tree: ErrorStates joins the settings, programs, record and runtime branches, and
 * the runtime branch nests power, measuring and program-state records. The tracked values,
 * power-supply monitoring and running-program records stand beside that tree as separate records.
 * Members start at zero, false or an empty code, and equality is memberwise through all nesting
 * levels. Beside each record a DRIVERBASE_FIELDS list names its members in declaration order. The
 * one operation that changes a record steps backwards through the ring of switch-on and switch-off
 * times.
 */
#pragma once

#include <array>
#include <cstdint>

#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"

// Diagnostics of the K40: the error and warning snapshot, the tracked values,
// power-supply monitoring and the state of the running program. Unless noted,
// the u8 fields are flag or code bytes whose bits the device defines.
namespace Corvane::Controlers::K40 {

// One entry of the four-element inputsAnalog_Channels array in ErrorStates_SettingsErrors. It
// needs its own equality operator, because the defaulted comparison of the enclosing record
// compares the array element by element.
struct ErrorStates_SettingsErrors_InputsAnalog_Channels {
    std::uint8_t bErrors = 0;
    std::uint8_t bCalibrationErrors = 0;

    friend bool operator==(const ErrorStates_SettingsErrors_InputsAnalog_Channels&,
                           const ErrorStates_SettingsErrors_InputsAnalog_Channels&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_SettingsErrors_InputsAnalog_Channels, bErrors, bCalibrationErrors);

// The array lengths, 4 and 8, are part of the record's type, and the bytes beside them are
// separate values: nothing here derives bErrors or inputsAnalog_bErrors from the per-channel
// entries. Code that fills or edits the record sets each of them itself.
struct ErrorStates_SettingsErrors {
    std::uint8_t bErrors = 0;
    std::uint8_t bWarnings = 0;
    std::uint8_t producer_bMannedErrors = 0;
    std::uint8_t groups_bErrors = 0;
    std::uint8_t groups_bActualGroupErrors = 0;
    std::uint8_t inputsAnalog_bErrors = 0;
    std::uint8_t inputsBinary_bErrors = 0;
    std::uint8_t outputAnalog_bErrors = 0;
    std::array<ErrorStates_SettingsErrors_InputsAnalog_Channels, 4> inputsAnalog_Channels{};
    std::array<std::uint8_t, 8> outputBinary_abErrors{};
    std::uint8_t deviceSettings_Errors = 0;
    std::uint8_t devicePrinter_Errors = 0;
    std::uint8_t deviceNetwork_bErrors = 0;
    std::uint8_t powerCheck_bErrors = 0;

    friend bool operator==(const ErrorStates_SettingsErrors&, const ErrorStates_SettingsErrors&) = default;
};
// A member added to the struct joins the defaulted comparison by itself but not this list, so the
// list has to be extended by hand with it.
DRIVERBASE_FIELDS(ErrorStates_SettingsErrors, bErrors, bWarnings, producer_bMannedErrors, groups_bErrors,
                  groups_bActualGroupErrors, inputsAnalog_bErrors, inputsBinary_bErrors, outputAnalog_bErrors,
                  inputsAnalog_Channels, outputBinary_abErrors, deviceSettings_Errors, devicePrinter_Errors,
                  deviceNetwork_bErrors, powerCheck_bErrors);

struct ErrorStates_Programs {
    std::uint8_t bSettingsErrors = 0;
    std::uint8_t bStateErrors = 0;

    friend bool operator==(const ErrorStates_Programs&, const ErrorStates_Programs&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_Programs, bSettingsErrors, bStateErrors);

struct ErrorStates_Records {
    std::uint8_t bErrors = 0;

    friend bool operator==(const ErrorStates_Records&, const ErrorStates_Records&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_Records, bErrors);

// The two duration arrays are bytes, so an entry holds at most 255. Their length of 3 is written
// out here and does not follow PowerMeasure_Settings::PowerPhases_MaxCount if that changes.
struct ErrorStates_Runtime_PowerCheck {
    std::uint8_t bErrors = 0;
    std::uint8_t bWarning = 0;
    std::array<std::uint8_t, 3> phases_abFailureDurationOn{};
    std::array<std::uint8_t, 3> phases_abFailureDurationOff{};

    friend bool operator==(const ErrorStates_Runtime_PowerCheck&,
                           const ErrorStates_Runtime_PowerCheck&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_Runtime_PowerCheck, bErrors, bWarning, phases_abFailureDurationOn,
                  phases_abFailureDurationOff);

struct ErrorStates_Runtime_Measure_Channels {
    std::uint8_t bErrors = 0;
    std::uint8_t bWarnings = 0;
    std::uint8_t bConvertIsTooHigh = 0;
    std::uint8_t bConvertIsTooLow = 0;
    std::uint8_t bValueIsTooHigh = 0;
    std::uint8_t bValueIsTooLow = 0;

    friend bool operator==(const ErrorStates_Runtime_Measure_Channels&,
                           const ErrorStates_Runtime_Measure_Channels&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_Runtime_Measure_Channels, bErrors, bWarnings, bConvertIsTooHigh,
                  bConvertIsTooLow, bValueIsTooHigh, bValueIsTooLow);

// Similar to the channel record but without the two bConvert bytes, so the two types are not
// interchangeable and code for one cannot simply be reused for the other.
struct ErrorStates_Runtime_Measure_KTY {
    std::uint8_t bErrors = 0;
    std::uint8_t bWarnings = 0;
    std::uint8_t bValueIsTooHigh = 0;
    std::uint8_t bValueIsTooLow = 0;

    friend bool operator==(const ErrorStates_Runtime_Measure_KTY&,
                           const ErrorStates_Runtime_Measure_KTY&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_Runtime_Measure_KTY, bErrors, bWarnings, bValueIsTooHigh, bValueIsTooLow);

struct ErrorStates_Runtime_Measure {
    std::array<ErrorStates_Runtime_Measure_Channels, 4> inputsAnalog_Channels{};
    ErrorStates_Runtime_Measure_KTY KTY;

    friend bool operator==(const ErrorStates_Runtime_Measure&, const ErrorStates_Runtime_Measure&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_Runtime_Measure, inputsAnalog_Channels, KTY);

// bWarnings comes before bErrors here, while the other records that hold both start with bErrors.
// Positional initialisation follows this order: {1, 0} sets a warning byte of 1 and no error byte.
struct ErrorStates_Runtime_ProgramState {
    std::uint8_t bWarnings = 0;
    std::uint8_t bErrors = 0;

    friend bool operator==(const ErrorStates_Runtime_ProgramState&,
                           const ErrorStates_Runtime_ProgramState&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_Runtime_ProgramState, bWarnings, bErrors);

struct ErrorStates_Runtime {
    std::uint8_t bErrors = 0;
    std::uint8_t bWarnings = 0;
    std::uint8_t rtc_bWarnings = 0;
    ErrorStates_Runtime_PowerCheck powerCheck;
    ErrorStates_Runtime_Measure measure;
    ErrorStates_Runtime_ProgramState programState;

    friend bool operator==(const ErrorStates_Runtime&, const ErrorStates_Runtime&) = default;
};
DRIVERBASE_FIELDS(ErrorStates_Runtime, bErrors, bWarnings, rtc_bWarnings, powerCheck, measure, programState);

// A default-made snapshot is all zeros, so comparing with ErrorStates{} tells whether any byte is
// set. An unfilled snapshot compares equal to it too, and the record carries no status of its own
// to tell the two cases apart.
struct ErrorStates {
    ErrorStates_SettingsErrors settings;
    ErrorStates_Programs programs;
    ErrorStates_Records record;
    ErrorStates_Runtime runtime;

    friend bool operator==(const ErrorStates&, const ErrorStates&) = default;
};
DRIVERBASE_FIELDS(ErrorStates, settings, programs, record, runtime);

// Which set of tracked values; global_only_for_clearing only clears the global values.
enum EInfoRecordType : std::int32_t {
    last_cycle = 0,
    monitoring = 1,
    at_prodiction = 2,
    global_only_for_clearing = 3,
    // Shares the value 3 with global_only_for_clearing, so a switch cannot have a case for both.
    // Values below it, 0 to 2, are the sets that hold tracked values.
    max_index = 3,
};

struct Info_TrackedValues_Monitored {
    // Counts last_cycle, monitoring and at_prodiction; the clearing-only member, value 3, is left
    // out.
    static constexpr std::int32_t InfoRecordTypes_Count = 3;

    Base::KaErrors errors = Base::no_errors;
    // Minimum and maximum both start at 0, which is also a possible reading, so a zero alone does
    // not show that a value was tracked.
    std::int16_t iMinEnvTemperature = 0;
    std::int16_t iMaxEnvTemperature = 0;
    std::array<std::int16_t, 4> aiMinimalValue{};
    std::array<std::int16_t, 4> aiMaximalValue{};
    std::uint32_t dwRunningTime = 0;
    std::uint32_t dwClearingTime = 0;
    std::array<std::uint32_t, 8> adwRelaysTimes{}; // one per relay

    friend bool operator==(const Info_TrackedValues_Monitored&,
                           const Info_TrackedValues_Monitored&) = default;
};
DRIVERBASE_FIELDS(Info_TrackedValues_Monitored, errors, iMinEnvTemperature, iMaxEnvTemperature,
                  aiMinimalValue, aiMaximalValue, dwRunningTime, dwClearingTime, adwRelaysTimes);

struct Info_TurnOnOff_Times {
    std::uint32_t dwTurnOn = 0;
    std::uint32_t dwTurnOff = 0;

    friend bool operator==(const Info_TurnOnOff_Times&, const Info_TurnOnOff_Times&) = default;
};
DRIVERBASE_FIELDS(Info_TurnOnOff_Times, dwTurnOn, dwTurnOff);

// ActualIndex_Next changes bActualIndex in place, so walking the ring alters the record and its
// equality; walk a copy to keep the newest position. From 1 the steps give 0, 3, 2, then 1 again:
// at 0 the subtraction is done in int and gives -1, and -1 AND 3 is 3. The mask applies only when
// stepping, so the index as received must be 0 to 3 before it is used on a four-entry array.
struct Info_TrackedValues_Global {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bActualIndex = 0; // the newest entry of the switch-on/off ring, as the device sends it
    std::uint32_t dwCountOfTurnOn = 0;
    std::uint32_t dwProgramRunCount = 0;

    // Moves to the next older entry of the ring: (bActualIndex - 1) AND 3.
    void ActualIndex_Next() noexcept { bActualIndex = static_cast<std::uint8_t>((bActualIndex - 1) & 3); }

    friend bool operator==(const Info_TrackedValues_Global&, const Info_TrackedValues_Global&) = default;
};
DRIVERBASE_FIELDS(Info_TrackedValues_Global, errors, bActualIndex, dwCountOfTurnOn, dwProgramRunCount);

struct Info_TrackedValues_GlobalAll {
    // The mask 3 in ActualIndex_Next fits this count of 4. A different ring size needs a matching
    // change there, and a plain mask works only for powers of two.
    static constexpr std::int32_t TimesBlock_Count = 4;

    Info_TrackedValues_Global global;
    // Entries stay in ring positions, not in order of age. With global.bActualIndex at 2, the
    // order from newest to oldest is 2, 1, 0, 3.
    std::array<Info_TurnOnOff_Times, TimesBlock_Count> turnOnOff{}; // the last four switch-on and -off times

    friend bool operator==(const Info_TrackedValues_GlobalAll&,
                           const Info_TrackedValues_GlobalAll&) = default;
};
DRIVERBASE_FIELDS(Info_TrackedValues_GlobalAll, global, turnOnOff);

struct PowerMeasure_Settings {
    static constexpr std::int32_t PowerPhases_MaxCount = 3;

    Base::KaErrors errors = Base::no_errors;
    // Independent of the phase flags below: setting a flag does not change the count, so code that
    // edits one has to update the other if they are to agree.
    std::uint8_t bCount = 0;
    std::array<bool, PowerPhases_MaxCount> phase{}; // one per supply phase
    std::uint32_t dwTimeOfChange = 0;

    friend bool operator==(const PowerMeasure_Settings&, const PowerMeasure_Settings&) = default;
};
DRIVERBASE_FIELDS(PowerMeasure_Settings, errors, bCount, phase, dwTimeOfChange);

struct PowerMeasure_Runtime {
    static constexpr std::int32_t PowerTestSamples_Count = 10;

    std::array<std::uint8_t, 3> abChannelCounter{};
    std::uint8_t bWarning = 0;
    // Ten result bytes, sized by PowerTestSamples_Count. The record keeps no position into them,
    // so it does not say which sample is the newest.
    std::array<std::uint8_t, PowerTestSamples_Count> abTestsResults{};

    friend bool operator==(const PowerMeasure_Runtime&, const PowerMeasure_Runtime&) = default;
};
DRIVERBASE_FIELDS(PowerMeasure_Runtime, abChannelCounter, bWarning, abTestsResults);

// Compare these by equality, not by mask: read_currnt_step is 3, which has the bits of both
// read_next_step (1) and read_restart (2), so testing bit 1 would also match it.
enum EProgramReadFlags : std::int32_t {
    read_none = 0,
    read_next_step = 1,
    read_restart = 2,
    read_currnt_step = 3,
};

// The running-state codes, named for the host; no record of the driver holds them.
enum EProgramRunningState : std::int32_t {
    step_1 = 0,
    step_finish = 0x0F,
    finish = 0x10,
    wait = 0x11,
    start = 0x12,
    // The enum is 32 bits wide, so this is 255. A state byte must be widened as unsigned to match;
    // the same byte taken as signed gives -1.
    done = 0xFF,
};

// Splits the state into step values and elapsed-time counters, so each part can be compared or
// replaced without touching the other or readProgramFlag.
struct RunningProgram_StateValues {
    struct SSteps {
        std::uint32_t dwPeriodTime = 0;
        std::uint32_t dwProgramStopTime = 0;
        std::array<std::uint8_t, 4> abValueReached{};
        std::array<std::int16_t, 4> aiGoalValue{};
        std::uint8_t bLastRiseStep = 0;
        std::uint8_t bFirstFallStep = 0;
        bool bfSignalizeThisStep = false;

        friend bool operator==(const SSteps&, const SSteps&) = default;
    };
    struct SRuntime {
        std::uint32_t dwTimeOfStep = 0;
        std::uint32_t dwTimeOfProgram = 0;

        friend bool operator==(const SRuntime&, const SRuntime&) = default;
    };

    EProgramReadFlags readProgramFlag = read_none;
    SSteps steps;
    SRuntime runtime;

    friend bool operator==(const RunningProgram_StateValues&, const RunningProgram_StateValues&) = default;
};
// The nested records have lists of their own, under their qualified names, since the outer list
// names only steps and runtime and not the members inside them.
DRIVERBASE_FIELDS(RunningProgram_StateValues::SSteps, dwPeriodTime, dwProgramStopTime, abValueReached,
                  aiGoalValue, bLastRiseStep, bFirstFallStep, bfSignalizeThisStep);
DRIVERBASE_FIELDS(RunningProgram_StateValues::SRuntime, dwTimeOfStep, dwTimeOfProgram);
DRIVERBASE_FIELDS(RunningProgram_StateValues, readProgramFlag, steps, runtime);

} // namespace Corvane::Controlers::K40
