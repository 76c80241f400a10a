#pragma once

// Host records of the K12X's inputs and outputs: the sensor table of the
// analog input, the settings and calibration points of the analog input,
// the binary input, the relays and the analog output, and the names of the
// functions they can take. The configuration bytes (logic, function codes,
// the sensor table's conversion fields) are the device's; the driver
// carries them unchanged.

#include <cstdint>
#include <string>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverk12x/Enumerations.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::K12X {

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
    std::string szName; // at most 6 characters
    Base::ESensorConvertionTypes conversionType = Base::convertion_none;
    KaTypes::MinMaxSHORT allowed; // the value range the sensor allows
    KaSensor_TableValues table;

    friend bool operator==(const InputsAnalog_SensorParametersTable&,
                           const InputsAnalog_SensorParametersTable&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_SensorParametersTable::KaSensor_TableValues, bType, bTableIndex, bUnipolar,
                  bGain, bCalibrationIndex, bResistanceMultiplicator, bConvertionIndex, bFlotingPoint);
DRIVERBASE_FIELDS(InputsAnalog_SensorParametersTable, bIndex, szName, conversionType, allowed, table);

// The settings of the analog input channel.
struct InputsAnalog_ChannelSettings {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    std::uint8_t bSensor = 0; // index into the sensor table
    std::int16_t iValueOffset = 0;
    std::int16_t iResistanceCom = 0; // line-resistance compensation
    std::int16_t iValueAllowed_Min = 0;
    std::int16_t iValueAllowed_Max = 0;
    std::int16_t iValueDefBounds_Min = 0;
    std::int16_t iValueDefBounds_Max = 0;

    friend bool operator==(const InputsAnalog_ChannelSettings&,
                           const InputsAnalog_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_ChannelSettings, errors, bChannelIndex, bSensor, iValueOffset, iResistanceCom,
                  iValueAllowed_Min, iValueAllowed_Max, iValueDefBounds_Min, iValueDefBounds_Max);

// One calibration point of the analog input.
struct InputsAnalog_ChannelCalibration {
    static constexpr std::uint8_t CalibrationIndex_Max = 8; // published; the driver sends any point

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    std::uint8_t bCalibrationIndex = 0;
    std::uint8_t bValid = 0;
    float rOffset = 0.0f;
    float rReference = 0.0f;

    friend bool operator==(const InputsAnalog_ChannelCalibration&,
                           const InputsAnalog_ChannelCalibration&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_ChannelCalibration, errors, bChannelIndex, bCalibrationIndex, bValid, rOffset,
                  rReference);

struct InputsBinary_ChannelSettings {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    std::uint8_t bFunction = 0; // an entry of the binary-input function list
    std::uint8_t bLogic = 0;

    friend bool operator==(const InputsBinary_ChannelSettings&,
                           const InputsBinary_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(InputsBinary_ChannelSettings, errors, bChannelIndex, bFunction, bLogic);

// One entry of the binary input's function list.
struct InputsBinary_ChannelFunction {
    std::string szName; // at most 5 characters

    friend bool operator==(const InputsBinary_ChannelFunction&,
                           const InputsBinary_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(InputsBinary_ChannelFunction, szName);

// The settings of a relay.
struct OutputsBinary_ChannelSettings {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    ERelayProgramFunctions bFunction = none; // the device's byte, untranslated
    std::uint8_t bLogic = 0;

    friend bool operator==(const OutputsBinary_ChannelSettings&,
                           const OutputsBinary_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(OutputsBinary_ChannelSettings, errors, bChannelIndex, bFunction, bLogic);

// The settings of the analog output (the same shape as a relay's).
struct OutputsAnalog_ChannelSettings {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    ERelayProgramFunctions bFunction = none; // the device's byte, untranslated
    std::uint8_t bLogic = 0;

    friend bool operator==(const OutputsAnalog_ChannelSettings&,
                           const OutputsAnalog_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(OutputsAnalog_ChannelSettings, errors, bChannelIndex, bFunction, bLogic);

// One entry of the relays' function list.
struct OutputsBinary_ChannelFunction {
    ERelayProgramFunctions programFunction = none; // the device's byte, untranslated
    std::string szName;                            // at most 6 characters

    friend bool operator==(const OutputsBinary_ChannelFunction&,
                           const OutputsBinary_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(OutputsBinary_ChannelFunction, programFunction, szName);

// One entry of the analog output's function list.
struct OutputsAnalog_ChannelFunction {
    std::string szName; // at most 6 characters

    friend bool operator==(const OutputsAnalog_ChannelFunction&,
                           const OutputsAnalog_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(OutputsAnalog_ChannelFunction, szName);

// The calibration of the analog output.
struct OutputsAnalog_ChannelCalibration {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    std::int16_t iOffset = 0;
    float rReference = 0.0f;

    friend bool operator==(const OutputsAnalog_ChannelCalibration&,
                           const OutputsAnalog_ChannelCalibration&) = default;
};
DRIVERBASE_FIELDS(OutputsAnalog_ChannelCalibration, errors, bChannelIndex, iOffset, rReference);

} // namespace Corvane::Controlers::K12X
