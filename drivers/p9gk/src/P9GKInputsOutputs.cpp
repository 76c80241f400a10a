// Inputs and outputs: the sensor table, the settings and calibrations of the
// analog input, the binary input, the relays and the analog output, and the
// function lists (driverbase/family/InputsOutputs.h).

#include "driverbase/family/InputsOutputs.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace Corvane::Controlers {

using namespace P9GK;
using Ops = Family::InputsOutputs;

Base::KaErrors DeviceDriverP9GK::InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount) {
    return Ops::InputsAnalog_SensorParametersTable_Count(Kit(), iCount);
}

Base::KaErrors
DeviceDriverP9GK::InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                                         InputsAnalog_SensorParametersTable& lpsTable) {
    return Ops::InputsAnalog_SensorParametersTable_Get(Kit(), iIndex, lpsTable);
}

Base::KaErrors DeviceDriverP9GK::InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                                  InputsAnalog_ChannelSettings& lpsParam) {
    return Ops::InputsAnalog_ChannelSettings_Get(Kit(), iIndex, lpsParam);
}

Base::KaErrors DeviceDriverP9GK::InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                                  InputsAnalog_ChannelSettings& lpsParam) {
    return Ops::InputsAnalog_ChannelSettings_Set(Kit(), iIndex, lpsParam);
}

Base::KaErrors
DeviceDriverP9GK::InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex,
                                                      std::uint8_t bCalibrationIndex,
                                                      InputsAnalog_ChannelCalibration& lpsCalibration) {
    return Ops::InputsAnalog_ChannelCalibration_Get(Kit(), bChannelIndex, bCalibrationIndex, lpsCalibration);
}

Base::KaErrors
DeviceDriverP9GK::InputsAnalog_ChannelCalibration_Set(InputsAnalog_ChannelCalibration& lpsCalibration) {
    return Ops::InputsAnalog_ChannelCalibration_Set(Kit(), lpsCalibration);
}

Base::KaErrors DeviceDriverP9GK::InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                                  InputsBinary_ChannelSettings& lpsParam) {
    return Ops::InputsBinary_ChannelSettings_Set(Kit(), iIndex, lpsParam);
}

Base::KaErrors DeviceDriverP9GK::InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                                  InputsBinary_ChannelSettings& lpsParam) {
    return Ops::InputsBinary_ChannelSettings_Get(Kit(), iIndex, lpsParam);
}

Base::KaErrors DeviceDriverP9GK::InputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return Ops::InputsBinary_ChannelFunction_Count(Kit(), iCount);
}

Base::KaErrors DeviceDriverP9GK::InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                                  InputsBinary_ChannelFunction& lpsFunction) {
    return Ops::InputsBinary_ChannelFunction_Get(Kit(), iIndex, lpsFunction);
}

Base::KaErrors DeviceDriverP9GK::OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                                   OutputsBinary_ChannelSettings& lpsParam) {
    return Ops::OutputsBinary_ChannelSettings_Get(Kit(), iIndex, lpsParam);
}

Base::KaErrors DeviceDriverP9GK::OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                                   OutputsBinary_ChannelSettings& lpsParam) {
    return Ops::OutputsBinary_ChannelSettings_Set(Kit(), iIndex, lpsParam);
}

Base::KaErrors DeviceDriverP9GK::OutputsBinary_ChannelFunction_Count(std::int32_t& iCount) {
    return Ops::OutputsBinary_ChannelFunction_Count(Kit(), iCount);
}

Base::KaErrors
DeviceDriverP9GK::OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                    OutputsBinary_ChannelFunction& lpsFunctions) {
    return Ops::OutputsBinary_ChannelFunction_Get(Kit(), iIndex, lpsFunctions);
}

Base::KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                                   OutputsAnalog_ChannelSettings& lpsParam) {
    return Ops::OutputsAnalog_ChannelSettings_Get(Kit(), iIndex, lpsParam);
}

Base::KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                                   OutputsAnalog_ChannelSettings& lpsParam) {
    return Ops::OutputsAnalog_ChannelSettings_Set(Kit(), iIndex, lpsParam);
}

Base::KaErrors
DeviceDriverP9GK::OutputsAnalog_ChannelCalibration_Get(std::int32_t iIndex,
                                                       OutputsAnalog_ChannelCalibration& lpsParam) {
    return Ops::OutputsAnalog_ChannelCalibration_Get(Kit(), iIndex, lpsParam);
}

Base::KaErrors
DeviceDriverP9GK::OutputsAnalog_ChannelCalibration_Set(std::int32_t iIndex,
                                                       OutputsAnalog_ChannelCalibration& lpsParam) {
    return Ops::OutputsAnalog_ChannelCalibration_Set(Kit(), iIndex, lpsParam);
}

Base::KaErrors DeviceDriverP9GK::OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount) {
    return Ops::OutputsAnalog_ChannelFunction_Count(Kit(), iCount);
}

Base::KaErrors
DeviceDriverP9GK::OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                    OutputsAnalog_ChannelFunction& lpsFunctions) {
    return Ops::OutputsAnalog_ChannelFunction_Get(Kit(), iIndex, lpsFunctions);
}

} // namespace Corvane::Controlers
