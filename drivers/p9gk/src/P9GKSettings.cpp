// Producer settings, communication settings and the baud-rate list.

#include "P9GKCommands.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "wire/WireSettings.h"

namespace Corvane::Controlers {

using namespace P9GK;
using FieldCodec = DriverKit::FieldCodec;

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
    return Kit().Read<Wire::SDeviceCommunication_Settings>(Command::DeviceCommunication_Settings_Get,
                                                           lpsParam, Wire::CommunicationSettingsLayout);
}

// Sends the whole record, so a caller changing one field should first fill the rest with
// DeviceCommunication_Settings_Get.
Base::KaErrors DeviceDriverP9GK::DeviceCommunication_Settings_Set(DeviceCommunication_Settings& lpsParam) {
    return Kit().Write<Wire::SDeviceCommunication_Settings>(Command::DeviceCommunication_Settings_Set,
                                                            lpsParam, Wire::CommunicationSettingsLayout);
}

// Count and entries share one command; the index byte in the request tells them apart.
Base::KaErrors DeviceDriverP9GK::SerialCommunication_BaudRate_Count(std::int32_t& iCount) {
    return Kit().Count<Wire::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iCount);
}

Base::KaErrors DeviceDriverP9GK::SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                                  SerialCommunication_BaudRate& lpsRates) {
    // ReadEntry compares the echoed index with the byte sent; on a mismatch it returns
    // index_out_of_range and lpsRates is not decoded.
    return Kit().ReadEntry<Wire::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iIndex,
                                                                lpsRates, Wire::BaudRateLayout);
}

} // namespace Corvane::Controlers
