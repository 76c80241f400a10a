#pragma once

// Host records of the K40's inputs and outputs: analog input channels with
// their sensor tables, calibration points and functions, binary inputs,
// binary outputs (relays), analog outputs, and the outputs' present states.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverk40/Enumerations.h"
#include "driverk40/RecordsSettings.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::K40 {

// The role of an analog input channel.
enum EAnalogChannel_Functions : std::int32_t {
    functionMaster_continuous = 0,
    functionMaster_step = 1,
    functionSlave_continuous = 2,
    functionSlave_step = 3,
    functionRegulating_continous = 4,
    functionRegulating_step = 5,
    functionBoss_continuous = 6,
    functionBoss_step = 7,
    functionWatching_continuous = 8,
    functionWatching_step = 9,
    functionMeasuring = 10,
    functionNone = 11,
    function_MaxIndex = 12,
};

// The role bits of an analog input channel. A bit set: members combine, and
// a channel may carry bits no member names. Scoped, because its member names
// (free, watching, ...) are too general to share the model's namespace.
enum class EAnalogChannel_FunctionTypes : std::int32_t {
    free = 0,
    measuring = 1,
    control = 2,
    watching = 4,
    deciding = 8,
    control_step = 0x10,
    control_continuous = 0,
    can_be_programmed = 6, // control + watching
};

constexpr EAnalogChannel_FunctionTypes operator|(EAnalogChannel_FunctionTypes a,
                                                 EAnalogChannel_FunctionTypes b) noexcept {
    return static_cast<EAnalogChannel_FunctionTypes>(static_cast<std::int32_t>(a) |
                                                     static_cast<std::int32_t>(b));
}
constexpr EAnalogChannel_FunctionTypes operator&(EAnalogChannel_FunctionTypes a,
                                                 EAnalogChannel_FunctionTypes b) noexcept {
    return static_cast<EAnalogChannel_FunctionTypes>(static_cast<std::int32_t>(a) &
                                                     static_cast<std::int32_t>(b));
}
// True when the set has a bit.
constexpr bool Any(EAnalogChannel_FunctionTypes types) noexcept {
    return static_cast<std::int32_t>(types) != 0;
}

// One entry of the device's list of sensor types.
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
    KaTypes::MinMaxSHORT allowed; // the value range the sensor allows
    KaSensor_TableValues table;

    friend bool operator==(const InputsAnalog_SensorParametersTable&,
                           const InputsAnalog_SensorParametersTable&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_SensorParametersTable::KaSensor_TableValues, bType, bTableIndex, bUnipolar,
                  bGain, bCalibrationIndex, bResistanceMultiplicator, bConvertionIndex, bFlotingPoint);
DRIVERBASE_FIELDS(InputsAnalog_SensorParametersTable, bIndex, szName, conversionType, allowed, table);

// The settings of one analog input channel.
struct InputsAnalog_ChannelSettings {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    bool bfUseColdJunctionCorrection = false;
    bool bfUseBrokenTermocoupleTest = false;
    EAnalogChannel_Functions function = functionMaster_continuous;
    EAnalogChannel_FunctionTypes functionTypes = EAnalogChannel_FunctionTypes::free;
    std::uint8_t bConstantIndex = 0; // the control constant set the channel uses
    bool bfPrintAble = false;
    bool bfRecordAble = false;
    std::int16_t iStartValue = 0;
    std::uint8_t bSensor = 0; // index into the sensor table list
    Base::ESensorConvertionTypes conversionType = Base::convertion_none;
    std::int16_t iValueOffset = 0;
    std::int16_t iResistanceCom = 0; // line-resistance compensation
    std::int16_t iValueAllowed_Min = 0;
    std::int16_t iValueAllowed_Max = 0;
    std::int16_t iValueDefBounds_Min = 0;
    std::int16_t iValueDefBounds_Max = 0;
    std::int16_t iValueAbsolute_Min = 0;
    std::int16_t iValueAbsolute_Max = 0;
    std::uint32_t dwTimeOfChange = 0;

    // The index of the first channel that decides (its function types carry
    // the deciding bit, 0x08); 0 when no channel does, also for no channels.
    static std::int32_t FindFirstMaster(std::span<const InputsAnalog_ChannelSettings> acParam) noexcept {
        for (std::size_t i = 0; i < acParam.size(); ++i)
            if (Any(acParam[i].functionTypes & EAnalogChannel_FunctionTypes::deciding))
                return static_cast<std::int32_t>(i);
        return 0;
    }
    // True when the channel's function types share a bit with fceType, so
    // never for free.
    bool HaveFunction(EAnalogChannel_FunctionTypes fceType) const noexcept {
        return Any(functionTypes & fceType);
    }

    friend bool operator==(const InputsAnalog_ChannelSettings&,
                           const InputsAnalog_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_ChannelSettings, errors, bChannelIndex, bfUseColdJunctionCorrection,
                  bfUseBrokenTermocoupleTest, function, functionTypes, bConstantIndex, bfPrintAble,
                  bfRecordAble, iStartValue, bSensor, conversionType, iValueOffset, iResistanceCom,
                  iValueAllowed_Min, iValueAllowed_Max, iValueDefBounds_Min, iValueDefBounds_Max,
                  iValueAbsolute_Min, iValueAbsolute_Max, dwTimeOfChange);

// One calibration point of an analog input channel.
struct InputsAnalog_ChannelCalibration {
    static constexpr std::uint8_t CalibrationIndex_Max = 8; // published; the driver sends any point

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bValid = 0;
    std::uint8_t bChannelIndex = 0;
    std::uint8_t bCalibrationIndex = 0;
    float rOffset = 0.0f;
    float rReference = 0.0f;
    std::uint32_t dwTimeOfChange = 0;

    friend bool operator==(const InputsAnalog_ChannelCalibration&,
                           const InputsAnalog_ChannelCalibration&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_ChannelCalibration, errors, bValid, bChannelIndex, bCalibrationIndex, rOffset,
                  rReference, dwTimeOfChange);

// One entry of the device's list of analog input functions.
struct InputsAnalog_ChannelFunction {
    std::string szName;
    EAnalogChannel_FunctionTypes functionTypes = EAnalogChannel_FunctionTypes::free;

    friend bool operator==(const InputsAnalog_ChannelFunction&,
                           const InputsAnalog_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_ChannelFunction, szName, functionTypes);

// The settings of one binary input.
struct InputsBinary_ChannelSettings {
    Base::KaErrors errors = Base::no_errors; // not written by the read: the read returns its status
    std::uint8_t bChannelIndex = 0;
    std::uint8_t bFunction = 0; // index into the binary input function list
    std::uint8_t bLogic = 0;
    std::uint32_t dwTimeOfChange = 0; // not carried on the wire

    friend bool operator==(const InputsBinary_ChannelSettings&,
                           const InputsBinary_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(InputsBinary_ChannelSettings, errors, bChannelIndex, bFunction, bLogic, dwTimeOfChange);

// One entry of the device's list of binary input functions.
struct InputsBinary_ChannelFunction {
    std::string szName;

    friend bool operator==(const InputsBinary_ChannelFunction&,
                           const InputsBinary_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(InputsBinary_ChannelFunction, szName);

// The settings of one binary output (relay).
class OutputsBinary_ChannelSettings {
public:
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    std::uint8_t bControlInput = 0;
    std::uint8_t bFunction = 0; // index into the binary output function list
    ERelayProgramFunctions programFunction{};
    std::uint8_t bLogic = 0;
    bool bfUseCurrentCheck = false;
    std::int16_t iHysteresis = 0;
    std::uint8_t bServoLogic = 0;
    std::uint32_t dwTimeOfChange = 0;

    friend bool operator==(const OutputsBinary_ChannelSettings&,
                           const OutputsBinary_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(OutputsBinary_ChannelSettings, errors, bChannelIndex, bControlInput, bFunction,
                  programFunction, bLogic, bfUseCurrentCheck, iHysteresis, bServoLogic, dwTimeOfChange);

// One entry of the device's list of binary output functions.
struct OutputsBinary_ChannelFunction {
    ERelayProgramFunctions programFunction{};
    std::string szName;

    friend bool operator==(const OutputsBinary_ChannelFunction&,
                           const OutputsBinary_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(OutputsBinary_ChannelFunction, programFunction, szName);

// The settings of one analog output.
struct OutputsAnalog_ChannelSettings {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    std::uint8_t bFunction = 0;
    std::uint8_t bLogic = 0;
    std::uint8_t bControlInput = 0;

    friend bool operator==(const OutputsAnalog_ChannelSettings&,
                           const OutputsAnalog_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(OutputsAnalog_ChannelSettings, errors, bChannelIndex, bFunction, bLogic, bControlInput);

// One entry of the device's list of analog output functions.
struct OutputsAnalog_ChannelFunction {
    std::string szName;

    friend bool operator==(const OutputsAnalog_ChannelFunction&,
                           const OutputsAnalog_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(OutputsAnalog_ChannelFunction, szName);

// The outputs as they stand now.
struct Outputs_ActualStates {
    std::array<bool, ProducerSettings::OutputsBinary_CountMax> afRelaysState{}; // one per relay
    std::array<std::uint8_t, ProducerSettings::OutputsAnalog_CountMax>
        abAnalog_State{}; // one per analog output

    friend bool operator==(const Outputs_ActualStates&, const Outputs_ActualStates&) = default;
};
DRIVERBASE_FIELDS(Outputs_ActualStates, afRelaysState, abAnalog_State);

} // namespace Corvane::Controlers::K40
