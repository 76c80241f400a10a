// Port discovery from the registry: the system lists every serial port it
// knows under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, one value per port, with
// the name to open ("COM5") as its data. The device manager's view of the
// Ports class adds the friendly name, the maker, the USB ids and the driver
// where the port's device has them.

#include "RegistryValues.h"

#include <setupapi.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "../SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

namespace {

// The device setup class of serial and parallel ports ({4d36e978-e325-11ce-bfc1-08002be10318}).
const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::optional<std::string> deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
    char buffer[1024] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(set, &info, property, &type, reinterpret_cast<BYTE*>(buffer),
                                           sizeof buffer - 2, nullptr))
        return std::nullopt;
    if (type != REG_SZ && type != REG_MULTI_SZ) return std::nullopt;
    std::string text(buffer); // the first string of a list
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> portName(HDEVINFO set, SP_DEVINFO_DATA& info) {
    HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == nullptr || key == reinterpret_cast<HKEY>(InvalidHandle())) return std::nullopt;
    char buffer[256] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LSTATUS r =
        RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ || buffer[0] == '\0') return std::nullopt;
    return std::string(buffer);
}

// "USB\VID_0403&PID_6001\A6008ISP": the ids, and the serial number when the
// last part is one (Windows makes up a path with '&' for devices without).
void usbIdentity(const std::string& instance, SerialPortDescription& d) {
    auto hexAfter = [&](std::string_view tag) -> std::optional<std::uint16_t> {
        const auto at = instance.find(tag);
        if (at == std::string::npos || at + tag.size() + 4 > instance.size()) return std::nullopt;
        std::uint16_t value = 0;
        const char* first = instance.data() + at + tag.size();
        const auto [end, ec] = std::from_chars(first, first + 4, value, 16);
        if (ec != std::errc() || end != first + 4) return std::nullopt;
        return value;
    };
    if (instance.rfind("USB\\", 0) != 0 && instance.rfind("FTDIBUS\\", 0) != 0) return;
    d.usbVendorId = hexAfter("VID_");
    d.usbProductId = hexAfter("PID_");
    const auto last = instance.find_last_of('\\');
    if (instance.rfind("USB\\", 0) == 0 && last != std::string::npos && last + 1 < instance.size() &&
        instance.find('&', last) == std::string::npos)
        d.serialNumber = instance.substr(last + 1);
}

} // namespace

PortNameList ListSerialPorts() {
    return ReadStringValues(LocalMachineKey(), "HARDWARE\\DEVICEMAP\\SERIALCOMM");
}

std::vector<SerialPortDescription> DescribeSerialPorts() {
    std::vector<SerialPortDescription> ports;
    for (auto& name : ListSerialPorts())
        if (name) {
            ports.emplace_back();
            ports.back().path = *name;
        }

    const HDEVINFO set = SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set != reinterpret_cast<HDEVINFO>(InvalidHandle())) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
            const auto name = portName(set, info);
            if (!name) continue;
            const auto port =
                std::find_if(ports.begin(), ports.end(), [&](const auto& p) { return p.path == *name; });
            if (port == ports.end()) continue; // only the ports the system lists for opening
            port->friendlyName = deviceProperty(set, info, SPDRP_FRIENDLYNAME);
            port->manufacturer = deviceProperty(set, info, SPDRP_MFG);
            port->driver = deviceProperty(set, info, SPDRP_SERVICE);
            char instance[512] = {};
            if (SetupDiGetDeviceInstanceIdA(set, &info, instance, sizeof instance - 1, nullptr))
                usbIdentity(instance, *port);
        }
        SetupDiDestroyDeviceInfoList(set);
    }
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return ports;
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
