#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "hostcontrols/KaTypes.h"

// The records and enumerations of the K12: a small controller with 40
// programs of four segments and an ending step, one analog input, up to four
// relay outputs and one group of control constants.
namespace Corvane::Controlers::K12 {

using Base::KaErrors;
using KaTypes::MinMaxBYTE;
using KaTypes::MinMaxSHORT;

// ---- enumerations ----
// Devices send values that are not members; those are kept as they come.

// Where the running program stands: a segment number (0 to 7) or one of the ends.
enum EProgramRunningState : std::int32_t {
    step_1 = 0,
    step_finish = 8,
    finish = 9,
    wait = 10,
    start = 11,
    done = 255,
};

// The program type; it also tells which view of the ending step a program uses.
enum EProgramTypes : std::int32_t {
    opt1 = 0,
    opt2 = 1,
    opt3 = 2,
    opt4 = 3,
    max_index = 4,
};

enum EProgramValidity : std::int32_t {
    programFree = 0x3D,
    programCorrupted = 0x33,
    programValid = 0xAE,
};

enum EControlTypes : std::int32_t {
    control_none = 0,
    control_state = 1,
    control_P = 2,
    control_PD = 3,
    control_PD_I = 4,
    control_PID = 5,
    control_PI = 6,
};

enum OutputDeviceType : std::int32_t {
    relay = 0,
    ssr = 1,
};

// ---- the model's fixed capacities ----

struct ProducerSettings {
    static constexpr std::int32_t Programs_Count = 40;
    static constexpr std::int32_t ProgramOne_Steps_Count = 8;
    static constexpr std::int32_t ProgramOne_Segments_Count = 4;
    static constexpr std::int32_t ProgramRecord_CountMax = 0;
    static constexpr std::int32_t TextLength_Max = 5;
    static constexpr std::uint8_t InputsAnalog_CountMin = 1;
    static constexpr std::uint8_t InputsAnalog_CountMax = 1;
    static constexpr std::uint8_t InputsBinary_CountMin = 0;
    static constexpr std::uint8_t InputsBinary_CountMax = 0;
    static constexpr std::uint8_t OutputsBinary_CountMin = 1;
    static constexpr std::uint8_t OutputsBinary_CountMax = 4;
    static constexpr std::uint8_t OutputsAnalog_CountMin = 0;
    static constexpr std::uint8_t OutputsAnalog_CountMax = 0;
};

// ---- running program and program-wide settings ----

// The state of the running program. Units and scaling are the device's.
struct RunningProgram_StateValues {
    EProgramRunningState programStatus = step_1;
    std::uint8_t bProcessEtap = 0;
    std::uint8_t bValueOk = 0;
    std::uint8_t bSeconds = 0;
    std::uint16_t wSegmentTime = 0;
    std::uint16_t wTotalTime = 0;
    float rDescent = 0.0f;
    std::int16_t sStartValue = 0;
    std::int16_t sTargetValue = 0;
    std::uint16_t wTargetTime = 0;
    std::uint8_t bProgram_Active = 0;
    std::uint16_t wProgramPass_Count = 0;
    std::uint16_t wProgramPass_Active = 0;

    friend bool operator==(const RunningProgram_StateValues&, const RunningProgram_StateValues&) = default;
};
DRIVERBASE_FIELDS(RunningProgram_StateValues, programStatus, bProcessEtap, bValueOk, bSeconds, wSegmentTime,
                  wTotalTime, rDescent, sStartValue, sTargetValue, wTargetTime, bProgram_Active,
                  wProgramPass_Count, wProgramPass_Active);

struct ProgramsGlobal_Settings {
    // Editing range of bTimeOfShutDown, for the host's editors.
    static constexpr MinMaxBYTE TimeOfShutDown{0, 250};

    EProgramTypes programType = opt1;
    std::uint8_t bTimeOfShutDown = 0;
    bool bfRunRepeately = false;

    friend bool operator==(const ProgramsGlobal_Settings&, const ProgramsGlobal_Settings&) = default;
};
DRIVERBASE_FIELDS(ProgramsGlobal_Settings, programType, bTimeOfShutDown, bfRunRepeately);

// ---- programs ----

struct ProgramOne_Segment {
    std::uint16_t wRiseTime = 0;
    std::uint16_t wHoldTime = 0;
    std::int16_t sValue = 0; // the segment's target value

    friend bool operator==(const ProgramOne_Segment&, const ProgramOne_Segment&) = default;
};
DRIVERBASE_FIELDS(ProgramOne_Segment, wRiseTime, wHoldTime, sValue);

// The four shapes of a program's ending step, one per program type.
struct ProgramOne_EndingStep_Opt1 {
    std::uint16_t wMaxProgramTime = 0;
    std::int16_t sEndValue = 0;
    std::int16_t sValue_FlapSwitchOn = 0;
    std::int16_t sValue_FlapSwitchOff = 0;
};
DRIVERBASE_FIELDS(ProgramOne_EndingStep_Opt1, wMaxProgramTime, sEndValue, sValue_FlapSwitchOn,
                  sValue_FlapSwitchOff);
struct ProgramOne_EndingStep_Opt2 {
    std::uint16_t wMaxProgramTime = 0;
    std::int16_t sEndValue = 0;
};
DRIVERBASE_FIELDS(ProgramOne_EndingStep_Opt2, wMaxProgramTime, sEndValue);
struct ProgramOne_EndingStep_Opt3 {
    std::int16_t sValueOtep_Plus = 0;
    std::int16_t sValueOtep_Minus = 0;
};
DRIVERBASE_FIELDS(ProgramOne_EndingStep_Opt3, sValueOtep_Plus, sValueOtep_Minus);
struct ProgramOne_EndingStep_Opt4 {
    std::uint8_t bReserved = 0;
};
DRIVERBASE_FIELDS(ProgramOne_EndingStep_Opt4, bReserved);

// The ending step: its four shapes laid over the same eight bytes, so that
// opt1 and opt2 share wMaxProgramTime and sEndValue and opt3's two values sit
// in the same places. The program type tells which view is meant; reading
// another view shows the same bits under that view's names.
union ProgramOne_EndingStep {
    ProgramOne_EndingStep_Opt1 opt1;
    ProgramOne_EndingStep_Opt2 opt2;
    ProgramOne_EndingStep_Opt3 opt3;
    ProgramOne_EndingStep_Opt4 opt4;

    // All eight bytes zero.
    constexpr ProgramOne_EndingStep() noexcept : opt1{} {}

    // opt1 covers all eight bytes, so it compares every view at once.
    friend bool operator==(const ProgramOne_EndingStep& a, const ProgramOne_EndingStep& b) noexcept {
        return a.opt1.wMaxProgramTime == b.opt1.wMaxProgramTime && a.opt1.sEndValue == b.opt1.sEndValue &&
               a.opt1.sValue_FlapSwitchOn == b.opt1.sValue_FlapSwitchOn &&
               a.opt1.sValue_FlapSwitchOff == b.opt1.sValue_FlapSwitchOff;
    }
};
// Every view of the union, by hand: a union's members cannot be counted.
constexpr auto FieldsOf(std::type_identity<ProgramOne_EndingStep>) noexcept {
    using Fields::Entry;
    using U = ProgramOne_EndingStep;
    return Fields::Make<U>(Entry("opt1", &U::opt1), Entry("opt2", &U::opt2), Entry("opt3", &U::opt3),
                           Entry("opt4", &U::opt4));
}

static_assert(sizeof(ProgramOne_EndingStep_Opt1) == 8);
static_assert(sizeof(ProgramOne_EndingStep) == sizeof(ProgramOne_EndingStep_Opt1));
static_assert(offsetof(ProgramOne_EndingStep, opt1) == 0 && offsetof(ProgramOne_EndingStep, opt2) == 0 &&
              offsetof(ProgramOne_EndingStep, opt3) == 0 && offsetof(ProgramOne_EndingStep, opt4) == 0);
static_assert(offsetof(ProgramOne_EndingStep_Opt1, sEndValue) ==
              offsetof(ProgramOne_EndingStep_Opt2, sEndValue));
static_assert(offsetof(ProgramOne_EndingStep_Opt1, wMaxProgramTime) ==
              offsetof(ProgramOne_EndingStep_Opt3, sValueOtep_Plus));
static_assert(offsetof(ProgramOne_EndingStep_Opt1, sEndValue) ==
              offsetof(ProgramOne_EndingStep_Opt3, sValueOtep_Minus));

struct ProgramOne_Header {
    EProgramValidity validity = programFree;
    std::uint8_t bLock = 0;
    EProgramTypes programType = opt1;
    std::uint8_t bStepsCount = 0;
    std::uint8_t bProgramNumber = 0;
    KaErrors errors = Base::no_errors;

    friend bool operator==(const ProgramOne_Header&, const ProgramOne_Header&) = default;
};
DRIVERBASE_FIELDS(ProgramOne_Header, validity, bLock, programType, bStepsCount, bProgramNumber, errors);

// A whole program: it travels as one record.
class ProgramOne {
public:
    static constexpr std::size_t Segments = ProducerSettings::ProgramOne_Segments_Count;

    ProgramOne_Header header;
    std::array<ProgramOne_Segment, Segments> segments{};
    ProgramOne_EndingStep ending;

    void clear() noexcept { *this = ProgramOne{}; }
    void copyFrom(const ProgramOne& other) noexcept { *this = other; }

    friend bool operator==(const ProgramOne&, const ProgramOne&) = default;
};
DRIVERBASE_FIELDS(ProgramOne, header, segments, ending);

// ---- inputs and outputs ----

// One entry of the sensor table the analog input knows.
struct InputsAnalog_SensorParametersTable {
    // The measuring parameters of the sensor.
    struct KaSensor_TableValues {
        std::uint8_t bType = 0;
        std::uint8_t bTableIndex = 0;
        std::uint8_t bUnipolar = 0;
        std::uint8_t bGain = 0;
        std::uint8_t bCalibrationIndex = 0;
        std::uint8_t bResistanceMultiplicator = 0;
        std::uint8_t bConvertionIndex = 0;
        std::uint8_t bFlotingPoint = 0; // decimal-point position of the sensor's values

        friend bool operator==(const KaSensor_TableValues&, const KaSensor_TableValues&) = default;
    };

    std::uint8_t bIndex = 0;
    std::string szName;
    Base::ESensorConvertionTypes conversionType = Base::convertion_none;
    MinMaxSHORT allowed; // the value range the sensor allows
    KaSensor_TableValues table;

    friend bool operator==(const InputsAnalog_SensorParametersTable&,
                           const InputsAnalog_SensorParametersTable&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_SensorParametersTable::KaSensor_TableValues, bType, bTableIndex, bUnipolar,
                  bGain, bCalibrationIndex, bResistanceMultiplicator, bConvertionIndex, bFlotingPoint);
DRIVERBASE_FIELDS(InputsAnalog_SensorParametersTable, bIndex, szName, conversionType, allowed, table);

struct InputsAnalog_ChannelSettings {
    std::uint8_t bInputType = 0;
    std::int16_t sMaxValue = 0;
    std::int16_t sInputValue_Offset = 0;
    std::int16_t sInputCompensation = 0;

    friend bool operator==(const InputsAnalog_ChannelSettings&,
                           const InputsAnalog_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_ChannelSettings, bInputType, sMaxValue, sInputValue_Offset,
                  sInputCompensation);

struct InputsAnalog_ChannelCalibration {
    float rOffset = 0.0f;
    float rReference = 0.0f;

    friend bool operator==(const InputsAnalog_ChannelCalibration&,
                           const InputsAnalog_ChannelCalibration&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_ChannelCalibration, rOffset, rReference);

struct OutputsBinary_ChannelSettings {
    OutputDeviceType deviceType = relay;

    friend bool operator==(const OutputsBinary_ChannelSettings&,
                           const OutputsBinary_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(OutputsBinary_ChannelSettings, deviceType);

// ---- control ----

struct ControlParam_Group_Settings {
    // Editing ranges, for the host's editors; the driver sends whatever the record holds.
    static constexpr MinMaxBYTE TimeConstant{1, 250};
    static constexpr MinMaxBYTE AllowedDeviation{1, 250};
    static constexpr MinMaxBYTE ProportionalConstant{1, 250};
    static constexpr MinMaxBYTE DerivateConstant{0, 250};
    static constexpr MinMaxBYTE IntegrationConstant{0, 250};
    static constexpr MinMaxSHORT AllowedValueDelay_Fall{0, 9999};

    std::uint8_t bTimeConstant = 0;
    std::uint8_t bAllowedDeviation = 0;
    std::uint8_t bProportionalConstant = 0;
    std::uint8_t bDerivateConstant = 0;
    std::uint8_t bIntegrationConstant = 0;
    EControlTypes controlType = control_none;
    std::int16_t sMaximalReducedPower = 0;

    friend bool operator==(const ControlParam_Group_Settings&, const ControlParam_Group_Settings&) = default;
};
DRIVERBASE_FIELDS(ControlParam_Group_Settings, bTimeConstant, bAllowedDeviation, bProportionalConstant,
                  bDerivateConstant, bIntegrationConstant, controlType, sMaximalReducedPower);

// The controller's live variables.
struct ControlParam_Variables {
    std::uint8_t bPassCount = 0;
    std::uint8_t bActionTime = 0;
    std::uint8_t bActionTimeRemainder = 0;
    std::int16_t sGoalValue = 0;
    std::int16_t sActionPower = 0;
    std::int16_t sValueKTY = 0;
    float rValue = 0.0f;
    float rValuePrevious = 0.0f;
    float rDerivation = 0.0f;
    float rIntegration = 0.0f;

    friend bool operator==(const ControlParam_Variables&, const ControlParam_Variables&) = default;
};
DRIVERBASE_FIELDS(ControlParam_Variables, bPassCount, bActionTime, bActionTimeRemainder, sGoalValue,
                  sActionPower, sValueKTY, rValue, rValuePrevious, rDerivation, rIntegration);

} // namespace Corvane::Controlers::K12
