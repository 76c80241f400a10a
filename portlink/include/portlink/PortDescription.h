#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Telvik::IO::CommunicationInterfaces {

// What the system tells of one serial port beyond its name. Every field but
// the path is absent where the system does not say (a built-in UART has no USB
// ids; Windows has no by-id names).
struct SerialPortDescription {
    std::string path;                // the name to open: "/dev/ttyUSB0", "COM5"
    std::optional<std::string> byId; // the name that survives replugging: "/dev/serial/by-id/usb-..."
    std::optional<std::uint16_t> usbVendorId;
    std::optional<std::uint16_t> usbProductId;
    std::optional<std::string> serialNumber; // the USB device's serial number
    std::optional<std::string> manufacturer; // the USB device's own texts
    std::optional<std::string> product;
    std::optional<std::string> driver;       // "ftdi_sio", "cdc_acm", "serial"; on Windows the service
    std::optional<std::string> friendlyName; // Windows: "USB Serial Port (COM5)"

    friend bool operator==(const SerialPortDescription&, const SerialPortDescription&) = default;
};

} // namespace Telvik::IO::CommunicationInterfaces
