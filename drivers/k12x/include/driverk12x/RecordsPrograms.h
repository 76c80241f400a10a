#pragma once

// The K12X's programs as the host holds them: a header, nine step slots
// (eight steps and the finish slot) and four program relays, with the editing
// operations the records carry (clear, copy, compare, delete a step), and the
// settings that apply to all programs of a device. Nothing here touches a
// device; DeviceDriverK12X moves these records to and from one.
//
// The enumerations whose member names other enumerations of the namespace
// share (time, slope, finish, max_index) are scoped.

#include <array>
#include <cstddef>
#include <cstdint>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverk12x/Enumerations.h"
#include "driverk12x/Export.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::K12X {

enum EProgramValidity : std::int32_t {
    programFree = 0x3D,
    programCorrupted = 0x33,
    programValid = 0xAE,
};

// How a program's steps are defined. max_index is the number of real members.
enum class EProgramTypes : std::int32_t {
    time = 0,
    segment = 1,
    slope = 2,
    max_index = 3,
};

enum class EStepTypes : std::int32_t {
    time = 0,
    slope = 1,
    finish = 2,
    max_index = 3,
};

enum EProgramStepEtap : std::int32_t {
    etap_fallUncontroled = 0,
    etap_fallControled = 1,
    etap_holdNeverEndings = 2,
    etap_holdControled = 3,
    etap_riseUncontroled = 4,
    etap_riseControled = 5,
    etap_MaxIndex = 6,
    etap_prgExitMaxIndex = 3, // the phases allowed as programExitStepEtap are those below it
};

// A bit set: 3 = print and record.
enum EProgramStepFlags : std::int32_t {
    flag_none = 0,
    flag_print = 1,
    flag_record = 2,
};

// Which steps are recorded: all of them or those marked flag_record.
enum class EProgramPrintAndRecord : std::int32_t {
    all = 0,
    selected = 1,
    max_index = 2,
};

// Published for hosts that show a running program; no operation uses it.
enum class EProgramRunningState : std::int32_t {
    step_1 = 0,
    step_finish = 8,
    finish = 9,
    wait = 10,
    start = 11,
    done = 255,
};

// ---------------------------------------------------------------------------
// Header

struct DRIVERK12X_API ProgramOne_Header {
    EProgramValidity validity = programFree;
    Base::EAccessLevels prgLock = Base::unlocked; // the level a change of the program needs
    EProgramTypes programType = EProgramTypes::time;
    std::uint8_t bStepsCount = 0;    // used steps from slot 0; the device's byte, not bounded here
    std::uint8_t bProgramNumber = 0; // a header write goes to this program
    Base::KaErrors errors = Base::no_errors;
    std::uint16_t wRunCount = 0;
    std::uint32_t dwLastModify = 0;  // device time of the last change
    std::uint32_t dwLastRunning = 0; // device time of the last run

    // A free slot: no steps, no lock, no history. Number and type stay.
    void clear() noexcept;
    // Sets the number (its low byte) and the type, then clear().
    void clear(std::uint32_t dwProgramNumber, EProgramTypes prgType) noexcept;

    friend bool operator==(const ProgramOne_Header&, const ProgramOne_Header&) = default;
};
DRIVERBASE_FIELDS(ProgramOne_Header, validity, prgLock, programType, bStepsCount, bProgramNumber, errors,
                  wRunCount, dwLastModify, dwLastRunning);

// ---------------------------------------------------------------------------
// Steps. The values are the device's units, passed through unchanged.

struct DRIVERK12X_API ProgramOne_Step {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bProgramNumber = 0;
    std::uint8_t bStepNumber = 0; // slot 0..8
    EProgramStepFlags bFlags = flag_none;
    std::int16_t iGoalValue = 0;
    std::uint16_t wHoldTime = 0;
    EStepTypes stepType = EStepTypes::time;
    EProgramStepEtap stepEtap = etap_fallUncontroled;
    std::int16_t iSlope = 0;
    std::uint16_t wRiseTime = 0;
    std::uint8_t bSignalization = 0;

    // Every field 0.
    void clear() noexcept;
    // Every field 0 but bStepNumber, which takes the slot (its low byte).
    void clear(std::int32_t iStep) noexcept;
    // Copies every field of this step into lpcStep, the step type included,
    // so that a step moved by a deletion keeps its kind.
    void CopyMe(ProgramOne_Step& lpcStep) const noexcept;
    // Field by field, errors and the step type included.
    bool Equals(const ProgramOne_Step& lpcObject) const noexcept;

    friend bool operator==(const ProgramOne_Step& a, const ProgramOne_Step& b) noexcept {
        return a.Equals(b);
    }
};
DRIVERBASE_FIELDS(ProgramOne_Step, errors, bProgramNumber, bStepNumber, bFlags, iGoalValue, wHoldTime,
                  stepType, stepEtap, iSlope, wRiseTime, bSignalization);

// ---------------------------------------------------------------------------
// Relays. The parameter records share one storage area, each starting at its
// beginning.

struct ProgramOne_Relay_Segments {
    std::uint16_t wStepSegments; // bit n: the relay is active in step slot n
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
    std::uint8_t bServoLogic;
    std::int16_t sValueOn;
};
DRIVERBASE_FIELDS(ProgramOne_Relay_Servo, sValueOff, bServoLogic, sValueOn);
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

// What one relay does during the program: a function (the tag) and its
// parameters. Only the device's six functions (none, segments, bands,
// watching, servo, cooler) travel as themselves; any other goes to the device
// as none with the raw area dwEraseThisArea, so it does not come back.
struct DRIVERK12X_API ProgramOne_Relay {
    ERelayProgramFunctions programFunction = none;
    std::uint8_t bRelayIndex = 0; // 0..3
    // The parameter area. Only the variant named by programFunction is
    // meaningful; writing one variant changes the bytes the others read (the
    // step masks of segments, band and programStop are the same two bytes).
    union {
        ProgramOne_Relay_Segments segments;
        ProgramOne_Relay_Bands band;
        ProgramOne_Relay_Servo servo;
        ProgramOne_Relay_Watching watching;
        ProgramOne_Relay_Cooler cooler;
        ProgramOne_Relay_ProgramStop programStop;
        std::uint32_t dwEraseThisArea;        // the raw first four bytes of the area
        std::array<std::uint8_t, 8> abArea{}; // the whole area (padding included), zero in a new relay
    };

    // Zeroes the parameters of the current function (segments, bands, servo,
    // watching, cooler); other functions are not changed.
    void clear() noexcept;
    // Sets the function and the index, then clear().
    void clear(std::int32_t iIndex, ERelayProgramFunctions prgFunction) noexcept;
    // The same function and the same parameters of that function; true for
    // none, false for any function without a parameter record of the device
    // (programStop and the others included). bRelayIndex is not compared.
    bool Equals(const ProgramOne_Relay& lpcObject) const noexcept;
    // The mask without the step's bit: lower bits stay, later steps up to
    // slot 7 move down one place, bit 7 becomes 0, bit 8 (the ninth slot)
    // stays where it is. A step index of 16 or more leaves the mask unchanged.
    static std::uint16_t DeleteStepSegments(std::uint8_t bStepIndex, std::uint16_t wStepSegments) noexcept;
    // The mask deletion for segments and bands; other relays are not changed.
    void DeleteStep(std::uint8_t bStepIndex) noexcept;
};

struct DRIVERK12X_API ProgramOne_RelaysAll {
    static constexpr std::size_t RelaysCount = 4;

    Base::KaErrors errors = Base::no_errors; // no read or write of the driver sets it
    std::uint8_t bProgramNumber = 0;
    std::array<ProgramOne_Relay, RelaysCount> relays;

    // Relay i has bRelayIndex i and no function.
    ProgramOne_RelaysAll() noexcept;
    // DeleteStep on each relay.
    void DeleteStep(std::uint8_t bStepIndex) noexcept;
};
DRIVERBASE_FIELDS(ProgramOne_RelaysAll, errors, bProgramNumber, relays);

// ---------------------------------------------------------------------------
// A whole program

class DRIVERK12X_API ProgramOne {
public:
    // Every slot travels with the program; a program uses at most
    // ProducerSettings::ProgramOne_Steps_Count (8) steps, slot 8 is the
    // finish slot.
    static constexpr std::size_t StepSlots = 9;

    ProgramOne_Header header;
    std::array<ProgramOne_Step, StepSlots> steps;
    ProgramOne_RelaysAll relays;

    // Removes step bStepIndex: the slot is cleared, the step count goes down
    // by one, the later used steps move down one slot each (renumbered) and
    // the relays' step masks follow. The slot behind the new last step keeps
    // what it held. False, with nothing changed, for an index at or past the
    // step count or past the slots (the count is the device's byte and may
    // exceed them).
    bool DeleteStep(std::uint8_t bStepIndex) noexcept;
    // Deletes steps 8 down to 0, then clears the header.
    void Clear() noexcept;
    // The hold times of all nine slots added up, used or not.
    std::int32_t TotalTime() const noexcept;
};
DRIVERBASE_FIELDS(ProgramOne, header, steps, relays);

// ---------------------------------------------------------------------------
// Settings for all programs of a device

class DRIVERK12X_API ProgramsGlobal_Settings {
public:
    // Editing ranges for host editors; the driver does not check them.
    static constexpr KaTypes::MinMaxBYTE WaitForAlarm{0, 250};
    static constexpr KaTypes::MinMaxBYTE TimeOfShutDown{0, 251};
    static constexpr KaTypes::MinMaxBYTE RecordInterval{1, 250};
    static constexpr std::uint8_t ProgramInvalidNumber = 0xFF;

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bTimeOfShutDown = 0;
    EProgramPrintAndRecord bRecordSelected = EProgramPrintAndRecord::all;
    EProgramStepEtap programExitStepEtap = etap_fallUncontroled; // below etap_prgExitMaxIndex
    std::uint8_t bRecordInterval = 0;
    std::uint8_t bRunRepeately = 0; // non-zero: programs repeat
    std::uint8_t bProgramType = 0;  // an EProgramTypes value, for new programs
    std::uint8_t bTimeUnits = 0;    // the unit of the step times
    std::uint8_t bSignalization = 0;
    std::uint8_t bUsingFinishStep = 0; // non-zero: the finish slot is used

    // Copies every field from lpcSettings, the finish-step flag included.
    void CopyToMe(const ProgramsGlobal_Settings& lpcSettings) noexcept;

    friend bool operator==(const ProgramsGlobal_Settings&, const ProgramsGlobal_Settings&) = default;
};
DRIVERBASE_FIELDS(ProgramsGlobal_Settings, errors, bTimeOfShutDown, bRecordSelected, programExitStepEtap,
                  bRecordInterval, bRunRepeately, bProgramType, bTimeUnits, bSignalization, bUsingFinishStep);

} // namespace Corvane::Controlers::K12X
