// Device settings: general, printer, communication, the baud-rate list and
// the producer settings.

#include "K40Commands.h"
#include "driverk40/DeviceDriverK40.h"
#include "wire/WireSettings.h"

namespace Corvane::Controlers {

using namespace K40;
using FieldCodec = DriverKit::FieldCodec;

Base::KaErrors DeviceDriverK40::ProducerSettings_Get(ProducerSettings& lpsSettings) {
    // The status is returned, not stored: the record has no errors field.
    return Kit().ReadStatus<Wire::SProducerSettings>(
        Command::ProducerSettings_Get,
        [&](FieldCodec& c, Base::KaErrors) { Wire::ProducerLayout(c, lpsSettings); });
}

// Uses the same layout function as the read above, so a change to that layout affects both
// directions and has to suit both.
Base::KaErrors DeviceDriverK40::ProducerSettings_Set(ProducerSettings& lpsSettings) {
    return Kit().Write<Wire::SProducerSettings>(Command::ProducerSettings_Set, lpsSettings,
                                                Wire::ProducerLayout);
}

// Here the record goes straight to Read together with its layout, with no lambda in between as for
// the producer settings. Wire record, command and layout are named separately and must belong
// together.
Base::KaErrors DeviceDriverK40::DeviceGlobal_Settings_Get(DeviceGlobal_Settings& lpsSettings) {
    return Kit().Read<Wire::SDeviceGlobal_Settings>(Command::DeviceGlobal_Settings_Get, lpsSettings,
                                                    Wire::GlobalLayout);
}

// The counterpart of the read, with the same wire record and layout but a command of its own.
// Nothing is tried again at this level: the caller gets the result of the one call and decides
// itself.
Base::KaErrors DeviceDriverK40::DeviceGlobal_Settings_Set(DeviceGlobal_Settings& lpsSettings) {
    return Kit().Write<Wire::SDeviceGlobal_Settings>(Command::DeviceGlobal_Settings_Set, lpsSettings,
                                                     Wire::GlobalLayout);
}

// Printer settings follow the general ones: the layout fills the caller's record, and the result
// is returned as Kit() gives it.
Base::KaErrors DeviceDriverK40::DevicePrinter_Settings_Get(DevicePrinter_Settings& lpsSettings) {
    return Kit().Read<Wire::SDevicePrinter_Settings>(Command::DevicePrinter_Settings_Get, lpsSettings,
                                                     Wire::PrinterLayout);
}

// No value is checked or limited here before it is handed on, so the caller must fill the whole
// record, best by reading it first and changing single fields.
Base::KaErrors DeviceDriverK40::DevicePrinter_Settings_Set(DevicePrinter_Settings& lpsSettings) {
    return Kit().Write<Wire::SDevicePrinter_Settings>(Command::DevicePrinter_Settings_Set, lpsSettings,
                                                      Wire::PrinterLayout);
}

Base::KaErrors DeviceDriverK40::DeviceCommunication_Settings_Get(DeviceCommunication_Settings& lpsSettings) {
    return Kit().Read<Wire::SDeviceCommunication_Settings>(Command::DeviceCommunication_Settings_Get,
                                                           lpsSettings, Wire::CommunicationLayout);
}

// As with the other settings, the record is passed on as one whole; there is no call here for a
// single field.
Base::KaErrors DeviceDriverK40::DeviceCommunication_Settings_Set(DeviceCommunication_Settings& lpsSettings) {
    return Kit().Write<Wire::SDeviceCommunication_Settings>(Command::DeviceCommunication_Settings_Set,
                                                            lpsSettings, Wire::CommunicationLayout);
}

// The count and the entries use the same command and the same wire record; Count and ReadEntry
// differ only in what they ask for and take out. A change to either constant therefore concerns
// both methods.
Base::KaErrors DeviceDriverK40::SerialCommunication_BaudRate_Count(std::int32_t& iCount) {
    return Kit().Count<Wire::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iCount);
}

Base::KaErrors DeviceDriverK40::SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                                 SerialCommunication_BaudRate& lpsBaudRate) {
    // The index is passed on unchecked. To walk the list, take the number of entries from
    // SerialCommunication_BaudRate_Count first.
    return Kit().ReadEntry<Wire::SSerialCommunication_BaudRate>(Command::SerialCommunication_BaudRate, iIndex,
                                                                lpsBaudRate, Wire::BaudRateLayout);
}

} // namespace Corvane::Controlers
