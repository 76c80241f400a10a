// Producer settings, communication settings and the baud-rate list.

#include "K12XCommands.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "wire/WireSettings.h"

namespace Corvane::Controlers {

using namespace K12X;
using FieldCodec = DriverKit::FieldCodec;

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
    return Kit().Read<Wire::SDeviceCommunication_Settings>(Command::DeviceCommunication_Settings_Get,
                                                           lpsSettings, Wire::CommunicationSettingsLayout);
}

Base::KaErrors DeviceDriverK12X::DeviceCommunication_Settings_Set(DeviceCommunication_Settings& lpsSettings) {
    return Kit().Write<Wire::SDeviceCommunication_Settings>(Command::DeviceCommunication_Settings_Set,
                                                            lpsSettings, Wire::CommunicationSettingsLayout);
}

Base::KaErrors DeviceDriverK12X::SerialCommunication_BaudRate_Count(std::int32_t& iCount) {
    // The count uses the entry command with index 0xFF; the reply then has the number of rates
    // where an entry has its echoed index.
    return Kit().Count<Wire::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iCount);
}

Base::KaErrors DeviceDriverK12X::SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                                  SerialCommunication_BaudRate& lpsBaudRate) {
    // The entry has no status byte, so the callback reports no_errors itself once the fields are
    // decoded. The layout appends a zero to the text: "1920" from the device becomes "19200".
    return Kit().ReadEntry<Wire::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iIndex,
                                                                [&](FieldCodec& c) {
                                                                    Wire::BaudRateLayout(c, lpsBaudRate);
                                                                    return Base::no_errors;
                                                                });
}

} // namespace Corvane::Controlers
