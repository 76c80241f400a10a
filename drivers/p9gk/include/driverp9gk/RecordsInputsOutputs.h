#pragma once

// Host records of the P9GK's inputs and outputs: the sensor table of the
// analog input, the settings and calibration points of the analog input, the
// settings of the binary input, the relays and the analog output, the
// calibration of the analog output, and the names of the functions the
// device offers for them. The configuration bytes (function and logic codes,
// the sensor and its table bytes, the calibration values) are the device's;
// the driver carries them unchanged.

#include <cstdint>
#include <string>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverp9gk/Enumerations.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::P9GK {

// One entry of the device's list of sensor types (read only).
struct InputsAnalog_SensorParametersTable {
    // How the device measures the sensor.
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
    std::uint8_t bSensor = 0; // an entry of the sensor table
    Base::ESensorConvertionTypes conversionType = Base::convertion_none;
    std::int16_t iValueOffset = 0;
    std::int16_t iResistanceCom = 0; // line-resistance compensation
    std::int16_t iValueAllowed_Min = 0;
    std::int16_t iValueAllowed_Max = 0;
    std::int16_t iValueDefBounds_Min = 0;
    std::int16_t iValueDefBounds_Max = 0;

    friend bool operator==(const InputsAnalog_ChannelSettings&,
                           const InputsAnalog_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(InputsAnalog_ChannelSettings, errors, bChannelIndex, bSensor, conversionType, iValueOffset,
                  iResistanceCom, iValueAllowed_Min, iValueAllowed_Max, iValueDefBounds_Min,
                  iValueDefBounds_Max);

// One calibration point of the analog input. The floats travel bit for bit:
// whatever pattern the device holds (a NaN included) comes back unchanged.
struct InputsAnalog_ChannelCalibration {
    // Points 0 to 2; published for the host, the driver sends any point asked for.
    static constexpr std::uint8_t CalibrationIndex_Max = 2;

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

// The settings of the binary input.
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
    std::uint8_t bFunction = 0; // an entry of the relays' function list
    std::uint8_t bLogic = 0;

    friend bool operator==(const OutputsBinary_ChannelSettings&,
                           const OutputsBinary_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(OutputsBinary_ChannelSettings, errors, bChannelIndex, bFunction, bLogic);

// One entry of the relays' function list.
struct OutputsBinary_ChannelFunction {
    ERelayProgramFunctions programFunction = none; // the device's byte, untranslated
    std::string szName;                            // at most 6 characters

    friend bool operator==(const OutputsBinary_ChannelFunction&,
                           const OutputsBinary_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(OutputsBinary_ChannelFunction, programFunction, szName);

// The settings of the analog output (the same shape as a relay's).
struct OutputsAnalog_ChannelSettings {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    std::uint8_t bFunction = 0; // an entry of the analog output's function list
    std::uint8_t bLogic = 0;

    friend bool operator==(const OutputsAnalog_ChannelSettings&,
                           const OutputsAnalog_ChannelSettings&) = default;
};
DRIVERBASE_FIELDS(OutputsAnalog_ChannelSettings, errors, bChannelIndex, bFunction, bLogic);

// The calibration of the analog output; the float travels bit for bit.
struct OutputsAnalog_ChannelCalibration {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bChannelIndex = 0;
    std::int16_t iOffset = 0;
    float rReference = 0.0f;

    friend bool operator==(const OutputsAnalog_ChannelCalibration&,
                           const OutputsAnalog_ChannelCalibration&) = default;
};
DRIVERBASE_FIELDS(OutputsAnalog_ChannelCalibration, errors, bChannelIndex, iOffset, rReference);

// One entry of the analog output's function list.
struct OutputsAnalog_ChannelFunction {
    std::string szName; // at most 6 characters

    friend bool operator==(const OutputsAnalog_ChannelFunction&,
                           const OutputsAnalog_ChannelFunction&) = default;
};
DRIVERBASE_FIELDS(OutputsAnalog_ChannelFunction, szName);

} // namespace Corvane::Controlers::P9GK
