// Port discovery from the kernel's view of its ttys.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "../SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

namespace fs = std::filesystem;

PortNameList ListSerialPorts() {
    PortNameList names;
    std::error_code ec;
    const fs::path root = "/sys/class/tty";
    fs::directory_iterator it(root, ec);
    if (ec) return names;
    for (const auto& entry : it) {
        std::error_code e2;
        // Only ttys with hardware (or a driver) behind them: no virtual consoles, no ptys.
        if (!fs::exists(entry.path() / "device", e2)) continue;
        // Serial UARTs that report no hardware present have type 0.
        const fs::path typePath = entry.path() / "type";
        if (fs::exists(typePath, e2)) {
            std::ifstream in(typePath);
            int type = -1;
            if (in >> type && type == 0) continue;
        }
        const std::string name = entry.path().filename().string();
        const fs::path dev = fs::path("/dev") / name;
        if (fs::exists(dev, e2)) names.emplace_back(dev.string());
        else names.emplace_back(std::nullopt);
    }
    return names;
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
