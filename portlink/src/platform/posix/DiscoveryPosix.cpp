// Port discovery from the kernel's view of its ttys: the ttys with hardware
// behind them, and what sysfs and udev's by-id links tell of each.

#include "Discovery.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "../SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

namespace fs = std::filesystem;

namespace {

// Calls `each` with the name and sysfs folder of every tty that is a serial
// port: one with hardware (or a driver) behind it, which leaves out virtual
// consoles and ptys, and, for serial-core UARTs, one whose UART is there.
void forEachSerialTty(const DiscoveryRoots& roots,
                      const std::function<void(const std::string&, const fs::path&)>& each) {
    std::error_code ec;
    fs::directory_iterator it(roots.sys / "class" / "tty", ec);
    if (ec) return;
    for (const auto& entry : it) {
        std::error_code e2;
        if (!fs::exists(entry.path() / "device", e2)) continue;
        // Serial UARTs that report no hardware present have type 0.
        const fs::path typePath = entry.path() / "type";
        if (fs::exists(typePath, e2)) {
            std::ifstream in(typePath);
            int type = -1;
            if (in >> type && type == 0) continue;
        }
        each(entry.path().filename().string(), entry.path());
    }
}

// The first line of a sysfs attribute, without trailing blanks; nothing when
// the file is missing or empty.
std::optional<std::string> attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    if (line.empty()) return std::nullopt;
    return line;
}

std::optional<std::uint16_t> hexAttribute(const fs::path& file) {
    const auto text = attribute(file);
    if (!text) return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value, 16);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// The last part of where a link in sysfs leads ("usb-serial", "ftdi_sio").
std::optional<std::string> linkName(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    if (ec) return std::nullopt;
    return target.filename().string();
}

// The by-id links that lead to each device node.
std::vector<std::pair<fs::path, std::string>> byIdLinks(const DiscoveryRoots& roots) {
    std::vector<std::pair<fs::path, std::string>> links;
    std::error_code ec;
    const fs::path folder = roots.dev / "serial" / "by-id";
    fs::directory_iterator it(folder, ec);
    if (ec) return links;
    for (const auto& entry : it) {
        std::error_code e2;
        const fs::path target = fs::canonical(entry.path(), e2);
        if (!e2) links.emplace_back(target, entry.path().string());
    }
    std::sort(links.begin(), links.end()); // the same choice every time when two links lead to one node
    return links;
}

SerialPortDescription describe(const DiscoveryRoots& roots, const std::string& name,
                               const fs::path& ttyFolder,
                               const std::vector<std::pair<fs::path, std::string>>& links) {
    SerialPortDescription d;
    d.path = (roots.dev / name).string();
    std::error_code ec;
    const fs::path node = fs::canonical(roots.dev / name, ec);
    if (!ec)
        for (const auto& [target, link] : links)
            if (target == node) {
                d.byId = link;
                break;
            }

    fs::path device = fs::canonical(ttyFolder / "device", ec);
    if (ec) return d;
    // Newer kernels put the serial core's own port and controller devices
    // between the tty and the hardware; the hardware's driver is the one that
    // tells something.
    for (int up = 0; up < 4 && linkName(device / "subsystem") == "serial-base"; ++up)
        device = device.parent_path();
    d.driver = linkName(device / "driver");

    // A USB serial converter's port device sits under the USB interface; an
    // ACM modem's tty hangs off the interface itself. The USB device, with
    // its ids and texts, is the interface's parent.
    const auto subsystem = linkName(device / "subsystem");
    fs::path usbInterface;
    if (subsystem == "usb-serial")
        usbInterface = device.parent_path();
    else if (subsystem == "usb")
        usbInterface = device;
    if (usbInterface.empty()) return d;
    const fs::path usbDevice = usbInterface.parent_path();
    d.usbVendorId = hexAttribute(usbDevice / "idVendor");
    d.usbProductId = hexAttribute(usbDevice / "idProduct");
    d.serialNumber = attribute(usbDevice / "serial");
    d.manufacturer = attribute(usbDevice / "manufacturer");
    d.product = attribute(usbDevice / "product");
    return d;
}

} // namespace

PortNameList ListSerialPorts(const DiscoveryRoots& roots) {
    PortNameList names;
    forEachSerialTty(roots, [&](const std::string& name, const fs::path&) {
        std::error_code ec;
        const fs::path dev = roots.dev / name;
        if (fs::exists(dev, ec))
            names.emplace_back(dev.string());
        else
            names.emplace_back(std::nullopt);
    });
    return names;
}

std::vector<SerialPortDescription> DescribeSerialPorts(const DiscoveryRoots& roots) {
    std::vector<SerialPortDescription> ports;
    const auto links = byIdLinks(roots);
    forEachSerialTty(roots, [&](const std::string& name, const fs::path& folder) {
        std::error_code ec;
        if (fs::exists(roots.dev / name, ec)) ports.push_back(describe(roots, name, folder, links));
    });
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return ports;
}

PortNameList ListSerialPorts() {
    return ListSerialPorts(DiscoveryRoots{});
}

std::vector<SerialPortDescription> DescribeSerialPorts() {
    return DescribeSerialPorts(DiscoveryRoots{});
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
