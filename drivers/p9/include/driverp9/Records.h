/*
 * Supplies the plain value types that pass between the host and the driver. A read operation fills
 * such a record by reference, and a write operation takes its fields to build the requests. The
 * records hold no link to the device, so a copy keeps its values until something is read into it
 * again. Numeric members start at zero, and a DRIVERBASE_FIELDS line after each data record names
 * its members in declaration order; a member added to a struct has to be added there too, or the
 * list no longer covers the record.
 */
#pragma once

// Host records and enumerations of the P9 controllers: regulation constants,
// service settings, goal value and the process value, the editing ranges the
// host's editors show, and the records declared for the host alone.

#include <cstdint>
#include <string>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverp9/Export.h"
#include "hostcontrols/KaTypes.h"
#include "portlink/Clock.h"

namespace Corvane::Controlers::P9 {

// Unscoped, so the enumerators land directly in namespace P9 and turn into integers without a
// cast; a number needs an explicit cast to become one of them.
enum EControlTypes : std::int32_t {
    control_none = 0,
    control_state = 1,
    control_P = 2,
    control_PD = 3,
    control_PD_I = 4,
    control_PID = 5,
    control_PI = 6,
};

// The high nibble of the service byte, as read (not shifted).
enum InputTypes : std::int32_t {
    // Compare these with the byte masked by 0xF0, not with the shifted nibble: 0x23 masked gives
    // 0x20, which is R300, while the shifted 2 matches no enumerator.
    THERMO = 0x00,
    CURRENT = 0x10,
    R300 = 0x20,
    R3000 = 0x30,
    VOLTAGE = 0x40,
};

// Identification_DeviceVersion::bFamilyDerivation of the P9 family.
enum DevicesFamilyDerivations : std::int32_t {
    // Two names for the same value, so a switch cannot have a case for both. IsEquiterm tests for
    // p9j alone; 0 and 0x20 both lead to the plain form of the process-value reply.
    none = 0,
    p9h = 0,
    p9j = 0x10, // the equithermal variant
    p9g = 0x20,
};

enum OutputDeviceType : std::int32_t {
    relay = 0,
    ssr = 1,
};

// ---- editing ranges for the host; the driver does not check values against them ----

struct ServiceSettings {
    // The one range here that reaches below zero; ServiceSettings_Values::bShift is signed for the
    // same reason.
    static constexpr KaTypes::MinMaxSHORT Shift{-25, 50};
    static constexpr KaTypes::MinMaxSHORT Signalization{0, 32767};
    static constexpr KaTypes::MinMaxSHORT LineRes{0, 32767};
    static constexpr KaTypes::MinMaxSHORT Border{0, 32767};
};

struct GoalValues {
    // Ends at the largest signed 16-bit number although the wGoalValue field is unsigned.
    // GoalValue_Set does not use this range: it clamps to the limits it asks the device for.
    static constexpr KaTypes::MinMaxSHORT GoalValue{0, 32767};
};

// Declared for the host; no operation of this driver transfers it.
struct ControlParam_Group_Settings {
    // Time constant, deviation and proportional constant start at 1, the derivative and
    // integration constants at 0. A default-constructed record therefore lies outside the first
    // three ranges until it is filled.
    static constexpr KaTypes::MinMaxBYTE TimeConstant{1, 250};
    static constexpr KaTypes::MinMaxSHORT AllowedDeviation{1, 32767};
    static constexpr KaTypes::MinMaxBYTE ProportionalConstant{1, 250};
    static constexpr KaTypes::MinMaxBYTE DerivateConstant{0, 250};
    static constexpr KaTypes::MinMaxBYTE IntegrationConstant{0, 250};

    std::uint8_t bTimeConstant = 0;
    std::uint8_t bAllowedDeviation = 0;
    std::uint8_t bProportionalConstant = 0;
    std::uint8_t bDerivateConstant = 0;
    std::uint8_t bIntegrationConstant = 0;
    EControlTypes controlType = control_none;
    std::int16_t sMaximalReducedPower = 0;

    friend bool operator==(const ControlParam_Group_Settings&, const ControlParam_Group_Settings&) = default;
};
// Names the seven data members only; the ranges above are static and belong to no single record,
// so they take no part in the comparison either.
DRIVERBASE_FIELDS(ControlParam_Group_Settings, bTimeConstant, bAllowedDeviation, bProportionalConstant,
                  bDerivateConstant, bIntegrationConstant, controlType, sMaximalReducedPower);

struct sRecordConstants {
    static constexpr std::uint8_t max_selected_items = 4;
    static constexpr std::uint8_t max_files = 20;
};

// ---- records of the operations ----

struct RegulationConstants {
    // These fields travel in three separate exchanges. A write that breaks off midway can leave
    // the device with some new values beside old ones, so read the record again after a failure.
    std::uint8_t bTimeConst = 0;
    std::uint8_t bPropConst = 0;
    std::uint8_t bDerivConst = 0;
    std::uint8_t bIntConst = 0;
    std::uint8_t bRegulationType = 0;
    std::uint16_t wAllowedDeviationP = 0;
    std::uint16_t wAllowedDeviationN = 0;
    std::uint8_t bSymetricDeviation = 0;

    friend bool operator==(const RegulationConstants&, const RegulationConstants&) = default;
};
DRIVERBASE_FIELDS(RegulationConstants, bTimeConst, bPropConst, bDerivConst, bIntConst, bRegulationType,
                  wAllowedDeviationP, wAllowedDeviationN, bSymetricDeviation);

struct ServiceSettings_Values {
    std::uint8_t bCellType = 0;
    std::uint8_t bControlType = 0;
    // Signed and 16 bits wide despite its prefix; a byte could not carry the sign and the full
    // range of a shift such as -25 as stored here.
    std::int16_t bShift = 0;
    std::int16_t wSignLowLimit = 0;
    std::int16_t wSignHighLimit = 0;
    std::uint8_t bInputType = 0; // read only: the write does not carry it
    std::int16_t wHighLimit = 0;
    std::int16_t wLowLimit = 0;
    // Keeps the caller's value through a read, yet operator== compares it. Two records read from
    // the same device can differ in this member alone.
    std::uint8_t bOutputType = 0; // not transferred

    friend bool operator==(const ServiceSettings_Values&, const ServiceSettings_Values&) = default;
};
DRIVERBASE_FIELDS(ServiceSettings_Values, bCellType, bControlType, bShift, wSignLowLimit, wSignHighLimit,
                  bInputType, wHighLimit, wLowLimit, bOutputType);

struct GoalValue {
    // A read leaves this as the caller had it, and operator== includes it, so start from a fresh
    // record when comparing goal values.
    std::uint8_t bReserved = 0; // not transferred
    std::uint16_t wGoalValue = 0;

    friend bool operator==(const GoalValue&, const GoalValue&) = default;
};
DRIVERBASE_FIELDS(GoalValue, bReserved, wGoalValue);

// The one control loop of a P9. The header's time and process state are
// filled by the equithermal variant only; bActiveProccess never.
struct DRIVERP9_API Interoperability_ProcesValues_P9 {
    Base::Interoperability_ProcesValue_Header header;
    // bfActive is set before the exchange, so true does not mean that the values are fresh. After
    // a failed read they are 0, and only the returned code tells that from a real 0.
    Base::Interoperability_ProcesValue_OneBand band;

    Interoperability_ProcesValues_P9() noexcept = default; // both parts cleared

    // "21.50; ": the value with two decimals and a point, then "; ".
    std::string TargetValues_ToString() const;
    std::string MeasuredValues_ToString() const;

    friend bool operator==(const Interoperability_ProcesValues_P9&,
                           const Interoperability_ProcesValues_P9&) = default;
};
DRIVERBASE_FIELDS(Interoperability_ProcesValues_P9, header, band);

// ---- records declared for the host; no operation fills or sends them ----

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

    // The floats are compared exactly, without a tolerance, and a record holding a NaN is not
    // equal even to its own copy.
    friend bool operator==(const ControlParam_Variables&, const ControlParam_Variables&) = default;
};
DRIVERBASE_FIELDS(ControlParam_Variables, bPassCount, bActionTime, bActionTimeRemainder, sGoalValue,
                  sActionPower, sValueKTY, rValue, rValuePrevious, rDerivation, rIntegration);

// Has no operator==, unlike the other data records here, so code that looks for changes must
// compare the members itself. wTime is 32 bits wide despite its prefix.
struct sProtocol {
    std::uint8_t bActive = 0;
    float rValueTarget = 0.0f;
    float rValueMeasured = 0.0f;
    std::uint32_t wTime = 0;
    std::uint8_t bEtap = 0;
    Telvik::Clock::Info_DateTime dtActualTime;
};
DRIVERBASE_FIELDS(sProtocol, bActive, rValueTarget, rValueMeasured, wTime, bEtap, dtActualTime);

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

// Not the type behind the 0x32 read: that one uses the wire structs and delivers floats in
// Interoperability_ProcesValues_P9. The values here are unsigned whole numbers.
struct MeasuredAndGoalValue {
    std::uint8_t bUnknown = 0;
    std::uint16_t wActualValue = 0;
    std::uint16_t wGoalValue = 0;

    friend bool operator==(const MeasuredAndGoalValue&, const MeasuredAndGoalValue&) = default;
};
DRIVERBASE_FIELDS(MeasuredAndGoalValue, bUnknown, wActualValue, wGoalValue);

// The driver's serial-number read fills Base::Identification_SerialNumber, whose number is wider,
// and not this record.
struct DeviceSerialNumber {
    std::uint16_t wSerialNumber = 0;
    std::uint16_t wTest = 0;

    friend bool operator==(const DeviceSerialNumber&, const DeviceSerialNumber&) = default;
};
DRIVERBASE_FIELDS(DeviceSerialNumber, wSerialNumber, wTest);

// The deviations that the driver transfers are wAllowedDeviationP and wAllowedDeviationN of
// RegulationConstants; changing this record has no effect on them.
struct AllowedDeviation {
    std::uint16_t wAllowedDeviation_P = 0;
    std::uint16_t wAllowedDeviation_N = 0;

    friend bool operator==(const AllowedDeviation&, const AllowedDeviation&) = default;
};
DRIVERBASE_FIELDS(AllowedDeviation, wAllowedDeviation_P, wAllowedDeviation_N);

} // namespace Corvane::Controlers::P9
