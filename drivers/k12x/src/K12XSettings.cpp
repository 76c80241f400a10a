// Producer settings, communication settings and the baud-rate list.

#include "K12XCommands.h"
#include "driverbase/family/Communication.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "wire/WireSettings.h"

namespace Corvane::Controlers {

using namespace K12X;

// Connects the public settings calls to the shared kit, giving it for each record the command, the
// wire type and the layout that maps its fields. The same layout function serves the read and the
// write of a settings record, so a changed offset takes effect in both directions. The baud-rate
// list is read only: its count and its entries come from one command.
Base::KaErrors DeviceDriverK12X::ProducerSettings_Get(ProducerSettings& lpsSettings) {
    return Kit().Read<Wire::SProducerSettings>(Command::ProducerSettings_Get, lpsSettings,
                                               Wire::ProducerSettingsLayout);
}

Base::KaErrors DeviceDriverK12X::ProducerSettings_Set(ProducerSettings& lpsSettings) {
    // The settings are taken by non-const reference because the layout, shared with the read,
    // binds to the fields as writable.
    return Kit().Write<Wire::SProducerSettings>(Command::ProducerSettings_Set, lpsSettings,
                                                Wire::ProducerSettingsLayout);
}

Base::KaErrors DeviceDriverK12X::DeviceCommunication_Settings_Get(DeviceCommunication_Settings& lpsSettings) {
    return Family::Communication::SettingsGet(Kit(), lpsSettings);
}

Base::KaErrors DeviceDriverK12X::DeviceCommunication_Settings_Set(DeviceCommunication_Settings& lpsSettings) {
    return Family::Communication::SettingsSet(Kit(), lpsSettings);
}

Base::KaErrors DeviceDriverK12X::SerialCommunication_BaudRate_Count(std::int32_t& iCount) {
    return Family::Communication::BaudRateCount(Kit(), iCount);
}

Base::KaErrors DeviceDriverK12X::SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                                  SerialCommunication_BaudRate& lpsBaudRate) {
    return Family::Communication::BaudRateGet(Kit(), iIndex, lpsBaudRate);
}

} // namespace Corvane::Controlers
