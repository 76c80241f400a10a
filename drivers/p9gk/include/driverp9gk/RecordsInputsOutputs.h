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

#include "driverbase/family/InputsOutputsRecords.inc"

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

} // namespace Corvane::Controlers::P9GK
