// Port discovery on fixture trees laid out as sysfs and udev lay out /sys and
// /dev: USB converters, an ACM modem, built-in UARTs, and what is no port.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/posix/Discovery.h"
#include "support/PtyDevice.h"

namespace Telvik::IO::CommunicationInterfaces {
void PrintTo(const SerialPortDescription& d, std::ostream* os) {
    auto text = [](const std::optional<std::string>& s) { return s ? '"' + *s + '"' : std::string("-"); };
    auto id = [](const std::optional<std::uint16_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
    *os << "{" << d.path << " by-id " << text(d.byId) << " usb " << id(d.usbVendorId) << ":"
        << id(d.usbProductId) << " serial " << text(d.serialNumber) << " manufacturer "
        << text(d.manufacturer) << " product " << text(d.product) << " driver " << text(d.driver) << " name "
        << text(d.friendlyName) << "}";
}
} // namespace Telvik::IO::CommunicationInterfaces

namespace {

namespace fs = std::filesystem;
using namespace Telvik::IO::CommunicationInterfaces;
using platform::DiscoveryRoots;

// A /sys and a /dev of the test's own.
class Tree {
public:
    DiscoveryRoots Roots() const { return {root_ / "sys", root_ / "dev"}; }
    fs::path Sys(const std::string& relative) const { return root_ / "sys" / relative; }

    void File(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    void Link(const fs::path& link, const fs::path& target) {
        fs::create_directories(link.parent_path());
        fs::create_symlink(target, link);
    }
    // A device folder with its bus and driver, as sysfs links them.
    fs::path Device(const std::string& relative, const std::string& subsystem,
                    const std::string& driver = {}) {
        const fs::path folder = Sys("devices/" + relative);
        fs::create_directories(folder);
        fs::create_directories(Sys("bus/" + subsystem + "/drivers"));
        Link(folder / "subsystem", Sys("bus/" + subsystem));
        if (!driver.empty()) {
            fs::create_directories(Sys("bus/" + subsystem + "/drivers/" + driver));
            Link(folder / "driver", Sys("bus/" + subsystem + "/drivers/" + driver));
        }
        return folder;
    }
    // A tty of the class, hanging off a device (or none), with its node in
    // /dev unless told otherwise.
    void Tty(const std::string& name, const std::optional<fs::path>& device, std::optional<int> type = {},
             bool node = true) {
        const fs::path folder = Sys("devices/virtual/tty/" + name);
        fs::create_directories(folder);
        if (device) Link(folder / "device", *device);
        if (type) File(folder / "type", std::to_string(*type) + "\n");
        Link(Sys("class/tty/" + name), folder);
        if (node) File(root_ / "dev" / name, "");
    }
    void ById(const std::string& name, const std::string& target) {
        Link(root_ / "dev/serial/by-id" / name, "../../" + target); // relative, as udev makes them
    }

private:
    portlink_test::TempDir dir_;
    fs::path root_ = dir_.Path();
};

// A built-in UART on newer kernels: the tty's device is the serial core's
// port, under its controller, under the hardware with the driver.
void BuiltInUart(Tree& t, const std::string& name, int type) {
    t.Device("pnp0/00:0" + name.substr(4), "pnp", "serial");
    t.Device("pnp0/00:0" + name.substr(4) + "/ctrl", "serial-base", "ctrl");
    const auto port = t.Device("pnp0/00:0" + name.substr(4) + "/ctrl/port", "serial-base", "port");
    t.Tty(name, port, type);
}

TEST(Discovery, DescribesUsbConvertersModemsAndBuiltInPortsFromSysfs) {
    Tree t;
    // An FTDI converter: usb device 1-2, interface 1-2:1.0, usb-serial port ttyUSB0.
    const auto ftdi = t.Device("pci0000:00/usb1/1-2", "usb", "usb");
    t.File(ftdi / "idVendor", "0403\n");
    t.File(ftdi / "idProduct", "6001\n");
    t.File(ftdi / "serial", "A6008isP\n");
    t.File(ftdi / "manufacturer", "FTDI\n");
    t.File(ftdi / "product", "FT232R USB UART\n");
    t.Device("pci0000:00/usb1/1-2/1-2:1.0", "usb", "ftdi_sio");
    t.Tty("ttyUSB0", t.Device("pci0000:00/usb1/1-2/1-2:1.0/ttyUSB0", "usb-serial", "ftdi_sio"));
    t.ById("usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "ttyUSB0");
    // An ACM modem without a serial number: its tty hangs off the interface.
    const auto acm = t.Device("pci0000:00/usb1/1-3", "usb", "usb");
    t.File(acm / "idVendor", "2341\n");
    t.File(acm / "idProduct", "0043\n");
    t.File(acm / "product", "Uno\n");
    t.Tty("ttyACM0", t.Device("pci0000:00/usb1/1-3/1-3:1.0", "usb", "cdc_acm"));
    BuiltInUart(t, "ttyS0", 4);
    BuiltInUart(t, "ttyS1", 0);  // no UART there
    t.Tty("tty0", std::nullopt); // a virtual console
    t.Tty("ttyUSB3", t.Device("pci0000:00/usb1/1-4/1-4:1.0/ttyUSB3", "usb-serial", "pl2303"), {}, false);

    const std::string dev = t.Roots().dev.string();
    SerialPortDescription usb;
    usb.path = dev + "/ttyUSB0";
    usb.byId = dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0";
    usb.usbVendorId = 0x0403;
    usb.usbProductId = 0x6001;
    usb.serialNumber = "A6008isP";
    usb.manufacturer = "FTDI";
    usb.product = "FT232R USB UART";
    usb.driver = "ftdi_sio";
    SerialPortDescription modem;
    modem.path = dev + "/ttyACM0";
    modem.usbVendorId = 0x2341;
    modem.usbProductId = 0x0043;
    modem.product = "Uno";
    modem.driver = "cdc_acm";
    SerialPortDescription uart;
    uart.path = dev + "/ttyS0";
    uart.driver = "serial";

    const auto ports = platform::DescribeSerialPorts(t.Roots());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0], modem);
    EXPECT_EQ(ports[1], uart);
    EXPECT_EQ(ports[2], usb);

    // The plain list: the same ttys, and an empty entry for one without a node.
    auto names = platform::ListSerialPorts(t.Roots());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], std::nullopt);
    EXPECT_EQ(names[1], dev + "/ttyACM0");
    EXPECT_EQ(names[2], dev + "/ttyS0");
    EXPECT_EQ(names[3], dev + "/ttyUSB0");
}

TEST(Discovery, PortsOfAMachineWithoutUsbStillList) {
    Tree t;
    BuiltInUart(t, "ttyS0", 4);
    const auto old = t.Device("platform/serial8250", "platform", "serial8250"); // an older kernel's layout
    t.Tty("ttyS1", old, 4);
    // No /dev/serial at all, as on a machine where no converter was ever plugged in.
    const auto ports = platform::DescribeSerialPorts(t.Roots());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].path, t.Roots().dev.string() + "/ttyS0");
    EXPECT_EQ(ports[0].driver, "serial");
    EXPECT_EQ(ports[1].driver, "serial8250");
    for (const auto& p : ports) {
        EXPECT_FALSE(p.byId || p.usbVendorId || p.usbProductId || p.serialNumber || p.manufacturer ||
                     p.product);
    }
    EXPECT_TRUE(platform::DescribeSerialPorts(DiscoveryRoots{t.Sys("nothing"), t.Roots().dev}).empty())
        << "no sysfs: no ports, and no failure";
}

} // namespace
