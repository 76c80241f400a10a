#pragma once

// Host records of the P9GK's control parameters: its one group of
// regulation constants.

#include <cstdint>

#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "hostcontrols/KaTypes.h"

namespace Corvane::Controlers::P9GK {

// The control algorithm; 7 is only the bound.
enum EControlTypes : std::int32_t {
    controlType_None = 0,
    controlType_State = 1,
    controlType_P = 2,
    controlType_PD = 3,
    controlType_I = 4,
    controlType_PID = 5,
    controlType_PI = 6,
    controlType_MaxIndex = 7,
};

// The regulation constants (the P9GK has group 0 only). The units of the
// constants are the device's.
struct ControlParam_Group_Settings {
    // Editing ranges for the host's editors; the driver sends whatever the record holds.
    static constexpr KaTypes::MinMaxBYTE TimeConstant{1, 250};
    static constexpr KaTypes::MinMaxBYTE AllowedDeviation{1, 250};
    static constexpr KaTypes::MinMaxBYTE ProportionalConstant{1, 250};
    static constexpr KaTypes::MinMaxBYTE DerivateConstant{0, 250};
    static constexpr KaTypes::MinMaxBYTE IntegrationConstant{0, 250};
    static constexpr KaTypes::MinMaxWORD AllowedValueDelay{0, 9999};

    // Status of the last read. Its low byte travels at byte 0 of the write
    // (0 after a clean read).
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bGroupIndex = 0;
    std::uint8_t bTimeConstant = 0;
    std::uint8_t bProportionalConstant = 0;
    std::uint8_t bDerivateConstant = 0;
    std::uint8_t bIntegrationConstant = 0;
    EControlTypes controlType = controlType_None;
    std::int16_t iAllowedDeviation = 0; // from the set-point
    std::int16_t iAllowedDeviationHysteresis = 0;
    std::int16_t iAllowedValueDelay_Fall = 0;
    std::int16_t iAllowedValueDelay_Rise = 0;

    friend bool operator==(const ControlParam_Group_Settings&, const ControlParam_Group_Settings&) = default;
};
DRIVERBASE_FIELDS(ControlParam_Group_Settings, errors, bGroupIndex, bTimeConstant, bProportionalConstant,
                  bDerivateConstant, bIntegrationConstant, controlType, iAllowedDeviation,
                  iAllowedDeviationHysteresis, iAllowedValueDelay_Fall, iAllowedValueDelay_Rise);

} // namespace Corvane::Controlers::P9GK
