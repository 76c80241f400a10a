// Producer settings, communication settings and the baud-rate list.

#include "P9GKCommands.h"
#include "driverbase/family/Communication.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "wire/WireSettings.h"

namespace Corvane::Controlers {

using namespace P9GK;

// The record belongs to the device as a whole, so the plain Read is used: no index is sent, and
// none is compared as ReadChecked does for channels.
Base::KaErrors DeviceDriverP9GK::ProducerSettings_Get(ProducerSettings& lpsParam) {
    return Kit().Read<Wire::SProducerSettings>(Command::ProducerSettings_Get, lpsParam,
                                               Wire::ProducerSettingsLayout);
}

// The layout that fills the record on a read lays out this request too, so a field moved or added
// there changes both directions at once.
Base::KaErrors DeviceDriverP9GK::ProducerSettings_Set(ProducerSettings& lpsParam) {
    return Kit().Write<Wire::SProducerSettings>(Command::ProducerSettings_Set, lpsParam,
                                                Wire::ProducerSettingsLayout);
}

Base::KaErrors DeviceDriverP9GK::DeviceCommunication_Settings_Get(DeviceCommunication_Settings& lpsParam) {
    return Family::Communication::SettingsGet(Kit(), lpsParam);
}

Base::KaErrors DeviceDriverP9GK::DeviceCommunication_Settings_Set(DeviceCommunication_Settings& lpsParam) {
    return Family::Communication::SettingsSet(Kit(), lpsParam);
}

Base::KaErrors DeviceDriverP9GK::SerialCommunication_BaudRate_Count(std::int32_t& iCount) {
    return Family::Communication::BaudRateCount(Kit(), iCount);
}

Base::KaErrors DeviceDriverP9GK::SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                                  SerialCommunication_BaudRate& lpsRates) {
    return Family::Communication::BaudRateGet(Kit(), iIndex, lpsRates);
}

} // namespace Corvane::Controlers
