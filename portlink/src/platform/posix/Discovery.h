#pragma once

// Port discovery from the kernel's view of its ttys, under given roots so that
// a test can point it at a tree of its own.

#include <filesystem>
#include <vector>

#include "portlink/AbstractCommunicationInterfaces.h"
#include "portlink/PortDescription.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

struct DiscoveryRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
};

PortNameList ListSerialPorts(const DiscoveryRoots& roots);
std::vector<SerialPortDescription> DescribeSerialPorts(const DiscoveryRoots& roots);

} // namespace Telvik::IO::CommunicationInterfaces::platform
