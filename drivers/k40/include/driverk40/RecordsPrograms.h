#pragma once

// The K40's programs as the host holds them: a header, 16 step slots and the
// actions of the 8 relays, with the editing operations the records carry
// (clear, copy, compare, delete a step), and the settings that apply to all
// programs of a device. Nothing here touches a device; DeviceDriverK40 moves
// these records to and from one.
//
// The program enumerations that other areas share (validity, types, phases,
// step flags, relay functions) are in driverk40/Enumerations.h. The one
// defined here is scoped: its member max_index is also a member of
// EInfoRecordType in the same namespace.

#include <array>
#include <cstdint>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverk40/Enumerations.h"
#include "driverk40/Export.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::K40 {

// Which programs are recorded or printed.
enum class EProgramPrintAndRecord : std::int32_t {
    all = 0,
    selected = 1,
    max_index = 2,
};

// ---------------------------------------------------------------------------
// Header

struct DRIVERK40_API ProgramOne_Header {
    EProgramValidity validity{};
    Base::EAccessLevels prgLock = Base::unlocked; // unlocked (0) = not locked
    EProgramTypes programType = EProgramTypes::withTime;
    std::uint8_t bStepsCount = 0;
    std::uint8_t bProgramNumber = 0; // the slot; a header write goes to this program
    Base::KaErrors errors = Base::no_errors;
    std::uint32_t dwRunCount = 0;
    std::uint32_t dwLastModify = 0;  // device time of the last change
    std::uint32_t dwLastRunning = 0; // device time of the last run

    // A free slot: no steps, no lock, no history. Type and number stay.
    void clear() noexcept;
    // Sets the type and the number (its low byte), then clear().
    void clear(std::uint32_t dwProgramNumber, EProgramTypes prgType) noexcept;

    friend bool operator==(const ProgramOne_Header&, const ProgramOne_Header&) = default;
};
DRIVERBASE_FIELDS(ProgramOne_Header, validity, prgLock, programType, bStepsCount, bProgramNumber, errors,
                  dwRunCount, dwLastModify, dwLastRunning);

// ---------------------------------------------------------------------------
// Steps

struct DRIVERK40_API ProgramOne_Step_WithTime {
    std::array<std::int16_t, 4> aiGoalValues{};

    void clear() noexcept;
    friend bool operator==(const ProgramOne_Step_WithTime&, const ProgramOne_Step_WithTime&) = default;
};
DRIVERBASE_FIELDS(ProgramOne_Step_WithTime, aiGoalValues);

struct DRIVERK40_API ProgramOne_Step_WithSlope {
    static constexpr std::int16_t Slope_Min = 0;
    static constexpr std::int16_t Slope_Max = 9999;

    std::int16_t iSlope = 0;
    std::int16_t iGoalValue = 0;

    void clear() noexcept;
    friend bool operator==(const ProgramOne_Step_WithSlope&, const ProgramOne_Step_WithSlope&) = default;
};
DRIVERBASE_FIELDS(ProgramOne_Step_WithSlope, iSlope, iGoalValue);

struct DRIVERK40_API ProgramOne_Step {
    EProgramTypes programType = EProgramTypes::withTime; // selects the meaningful value part
    EProgramStepEtap stepEtap = EProgramStepEtap::etap_fallUncontroled;
    EProgramStepFlags stepFlags = EProgramStepFlags::flag_none;
    Base::KaErrors errors = Base::no_errors;
    std::uint16_t wStepTime = 0;
    bool bfExist = false; // host-side mark; no transfer reads or writes it
    std::uint8_t bStepIndex = 0;
    ProgramOne_Step_WithTime valuesWithTime;
    ProgramOne_Step_WithSlope valuesWithSlope;

    // A rising step without time, printed and recorded; the value part of the
    // step's own type is cleared. Type and index stay.
    void clear() noexcept;
    // Sets the type and the index (stored as a byte), then clear().
    void clear(std::int32_t iStep, EProgramTypes prgType) noexcept;
    // Copies this step into lpcStep: every field, and the value part that this
    // step's type selects (withTime: the goal values; any other type: slope
    // and goal). The other value part of lpcStep is left as it was.
    void CopyMe(ProgramOne_Step& lpcStep) const noexcept;
    // Field by field, errors included; only the value part this step's type
    // selects takes part.
    bool Equals(const ProgramOne_Step& lpcObject) const noexcept;
};
DRIVERBASE_FIELDS(ProgramOne_Step, programType, stepEtap, stepFlags, errors, wStepTime, bfExist, bStepIndex,
                  valuesWithTime, valuesWithSlope);

// ---------------------------------------------------------------------------
// Relay actions. The variants share one 4-byte parameter area, each starting
// at its beginning.

struct ProgramOne_Relay_Segments {
    std::uint16_t wStepSegments; // bit i: the relay acts in step i (i = 0..14)
};
DRIVERBASE_FIELDS(ProgramOne_Relay_Segments, wStepSegments);
struct ProgramOne_Relay_Bands {
    std::uint16_t wStepSegments;
    std::uint8_t bDeviationPlus;
    std::uint8_t bDeviationMinus;
};
DRIVERBASE_FIELDS(ProgramOne_Relay_Bands, wStepSegments, bDeviationPlus, bDeviationMinus);
struct ProgramOne_Relay_Servo {
    std::int16_t sValueOff;
    std::int16_t sValueOn;
};
DRIVERBASE_FIELDS(ProgramOne_Relay_Servo, sValueOff, sValueOn);
struct ProgramOne_Relay_Watching {
    std::int16_t sMaxValue;
};
DRIVERBASE_FIELDS(ProgramOne_Relay_Watching, sMaxValue);
struct ProgramOne_Relay_Cooler {
    std::int16_t sStartValue;
};
DRIVERBASE_FIELDS(ProgramOne_Relay_Cooler, sStartValue);
struct ProgramOne_Relay_ProgramStop {
    std::uint16_t wStepSegments;
};
DRIVERBASE_FIELDS(ProgramOne_Relay_ProgramStop, wStepSegments);

struct DRIVERK40_API ProgramOne_Relay {
    ERelayProgramFunctions programFunction = ERelayProgramFunctions::none; // the tag
    std::uint8_t bRelayIndex = 0;                                          // 0..7
    // The parameter area. Only the variant named by programFunction is
    // meaningful; writing one variant changes the bytes the others read.
    union {
        ProgramOne_Relay_Segments segments;
        ProgramOne_Relay_Bands band;
        ProgramOne_Relay_Servo servo;
        ProgramOne_Relay_Watching watching;
        ProgramOne_Relay_Cooler cooler;
        ProgramOne_Relay_ProgramStop programStop;
        std::uint32_t dwFreeThisArea = 0; // the raw view of the area
    };

    // Zeroes the fields of the variant named by programFunction; the rest of
    // the area stays as it was.
    void clear() noexcept;
    // Sets the function and the index, then clear().
    void clear(std::int32_t iIndex, ERelayProgramFunctions prgFunction) noexcept;
    // Same function and the same parameters of that function; bRelayIndex is
    // never compared, a function outside 0..6 never equals.
    bool Equals(const ProgramOne_Relay& lpcObject) const noexcept;
    // The mask without the step's bit: lower bits stay, later steps (up to
    // bit 14) move down by one, bit 14 becomes 0, bit 15 is kept. A step index
    // of 15 or more leaves the mask unchanged.
    static std::uint16_t DeleteStepSegments(std::uint8_t bStepIndex, std::uint16_t wStepSegments) noexcept;
    // Applies the mask deletion for the functions that carry a step mask
    // (segments, bands, programStop); other relays are not changed.
    void DeleteStep(std::uint8_t bStepIndex) noexcept;
};

struct DRIVERK40_API ProgramOne_RelaysAll {
    static constexpr std::size_t RelaysCount = 8;

    Base::KaErrors errors = Base::no_errors;
    std::array<ProgramOne_Relay, RelaysCount> relays;

    // Relay i has bRelayIndex i and no function.
    ProgramOne_RelaysAll() noexcept;
    // DeleteStep on each relay, 0 to 7.
    void DeleteStep(std::uint8_t bStepIndex) noexcept;
};
DRIVERBASE_FIELDS(ProgramOne_RelaysAll, errors, relays);

// ---------------------------------------------------------------------------
// A whole program

class DRIVERK40_API ProgramOne {
public:
    // The step slots; every one of them travels with the program, although a
    // program uses at most ProducerSettings::ProgramOne_Steps_Count (15).
    static constexpr std::size_t StepSlots = 16;

    ProgramOne_Header header;
    std::array<ProgramOne_Step, StepSlots> steps;
    ProgramOne_RelaysAll relays;

    // Removes one step: the later steps move down and are renumbered, the
    // relays' step masks follow. False, with nothing changed, for an index at
    // or past the step count or past the step slots, and for a program with
    // one step or none (a program keeps at least one step).
    bool DeleteStep(std::uint8_t bStepIndex) noexcept;
    // Deletes steps 15 down to 0 (step 0 survives, with its content), then
    // clears the header. Relay functions stay.
    void Clear() noexcept;
};
DRIVERBASE_FIELDS(ProgramOne, header, steps, relays);

// ---------------------------------------------------------------------------
// Settings for all programs of a device

class DRIVERK40_API ProgramsGlobal_Settings {
public:
    // Editing ranges for host editors; the driver does not check them.
    static constexpr KaTypes::MinMaxBYTE WaitForAlarm{0, 250};
    static constexpr KaTypes::MinMaxBYTE TimeOfShutDown{0, 251};
    static constexpr KaTypes::MinMaxBYTE RecordInterval{1, 250};
    static constexpr std::uint8_t ProgramInvalidNumber = 0xFF;

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bTimeOfShutDown = 0;
    EProgramPrintAndRecord recordSelected = EProgramPrintAndRecord::all;
    EProgramPrintAndRecord printSelected = EProgramPrintAndRecord::all;
    EProgramStepEtap programExitStepEtap =
        EProgramStepEtap::etap_fallUncontroled; // below etap_prgExitMaxIndex
    std::uint8_t bShowOnDisplay = 0;
    std::uint8_t bRecordInterval = 0;
    bool bfSoundOn = false;
    std::uint8_t bRunRepeately = 0;
    std::uint32_t dwTimeOfChange = 0; // sent back as held

    // Copies every field from lpcSettings into this object.
    void CopyToMe(const ProgramsGlobal_Settings& lpcSettings) noexcept;

    friend bool operator==(const ProgramsGlobal_Settings&, const ProgramsGlobal_Settings&) = default;
};
DRIVERBASE_FIELDS(ProgramsGlobal_Settings, errors, bTimeOfShutDown, recordSelected, printSelected,
                  programExitStepEtap, bShowOnDisplay, bRecordInterval, bfSoundOn, bRunRepeately,
                  dwTimeOfChange);

} // namespace Corvane::Controlers::K40
