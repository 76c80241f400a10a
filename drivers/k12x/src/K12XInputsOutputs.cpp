// Inputs and outputs: the sensor table, the settings and calibrations of the
// analog input, the binary input, the relays and the analog output, and the
// function lists (driverbase/family/InputsOutputs.h).

#include "driverbase/family/InputsOutputs.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace Corvane::Controlers {

using namespace K12X;
using Ops = Family::InputsOutputs;

Base::KaErrors DeviceDriverK12X::InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount) {
    return Ops::InputsAnalog_SensorParametersTable_Count(Kit(), iCount);
}

Base::KaErrors
DeviceDriverK12X::InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                                         InputsAnalog_SensorParametersTable& lpsTable) {
    return Ops::InputsAnalog_SensorParametersTable_Get(Kit(), iIndex, lpsTable);
}

Base::KaErrors DeviceDriverK12X::InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                                  InputsAnalog_ChannelSettings& lpsSettings) {
    return Ops::InputsAnalog_ChannelSettings_Get(Kit(), iIndex, lpsSettings);
}

Base::KaErrors DeviceDriverK12X::InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                                  InputsAnalog_ChannelSettings& lpsSettings) {
    return Ops::InputsAnalog_ChannelSettings_Set(Kit(), iIndex, lpsSettings);
}

Base::KaErrors
DeviceDriverK12X::InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex,
                                                      std::uint8_t bCalibrationIndex,
                                                      InputsAnalog_ChannelCalibration& lpsCalibration) {
    return Ops::InputsAnalog_ChannelCalibration_Get(Kit(), bChannelIndex, bCalibrationIndex, lpsCalibration);
}

Base::KaErrors
DeviceDriverK12X::InputsAnalog_ChannelCalibration_Set(InputsAnalog_ChannelCalibration& lpsCalibration) {
    return Ops::InputsAnalog_ChannelCalibration_Set(Kit(), lpsCalibration);
}

Base::KaErrors DeviceDriverK12X::InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                                  InputsBinary_ChannelSettings& lpsSettings) {
    return Ops::InputsBinary_ChannelSettings_Set(Kit(), iIndex, lpsSettings);
}

Base::KaErrors DeviceDriverK12X::InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                                  InputsBinary_ChannelSettings& lpsSettings) {
    return Ops::InputsBinary_ChannelSettings_Get(Kit(), iIndex, lpsSettings);
}

Base::KaErrors DeviceDriverK12X::InputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return Ops::InputsBinary_ChannelFunction_Count(Kit(), iCount);
}

Base::KaErrors DeviceDriverK12X::InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                                  InputsBinary_ChannelFunction& lpsFunction) {
    return Ops::InputsBinary_ChannelFunction_Get(Kit(), iIndex, lpsFunction);
}

Base::KaErrors
DeviceDriverK12X::OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                    OutputsBinary_ChannelSettings& lpsSettings) {
    return Ops::OutputsBinary_ChannelSettings_Get(Kit(), iIndex, lpsSettings);
}

Base::KaErrors
DeviceDriverK12X::OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                    OutputsBinary_ChannelSettings& lpsSettings) {
    return Ops::OutputsBinary_ChannelSettings_Set(Kit(), iIndex, lpsSettings);
}

Base::KaErrors DeviceDriverK12X::OutputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return Ops::OutputsBinary_ChannelFunction_Count(Kit(), iCount);
}

Base::KaErrors
DeviceDriverK12X::OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                    OutputsBinary_ChannelFunction& lpsFunction) {
    return Ops::OutputsBinary_ChannelFunction_Get(Kit(), iIndex, lpsFunction);
}

Base::KaErrors
DeviceDriverK12X::OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                    OutputsAnalog_ChannelSettings& lpsSettings) {
    return Ops::OutputsAnalog_ChannelSettings_Get(Kit(), iIndex, lpsSettings);
}

Base::KaErrors
DeviceDriverK12X::OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                    OutputsAnalog_ChannelSettings& lpsSettings) {
    return Ops::OutputsAnalog_ChannelSettings_Set(Kit(), iIndex, lpsSettings);
}

Base::KaErrors
DeviceDriverK12X::OutputsAnalog_ChannelCalibration_Get(std::int32_t iIndex,
                                                       OutputsAnalog_ChannelCalibration& lpsCalibration) {
    return Ops::OutputsAnalog_ChannelCalibration_Get(Kit(), iIndex, lpsCalibration);
}

Base::KaErrors
DeviceDriverK12X::OutputsAnalog_ChannelCalibration_Set(std::int32_t iIndex,
                                                       OutputsAnalog_ChannelCalibration& lpsCalibration) {
    return Ops::OutputsAnalog_ChannelCalibration_Set(Kit(), iIndex, lpsCalibration);
}

Base::KaErrors DeviceDriverK12X::OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount) {
    return Ops::OutputsAnalog_ChannelFunction_Count(Kit(), iCount);
}

Base::KaErrors
DeviceDriverK12X::OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                    OutputsAnalog_ChannelFunction& lpsFunction) {
    return Ops::OutputsAnalog_ChannelFunction_Get(Kit(), iIndex, lpsFunction);
}

} // namespace Corvane::Controlers
