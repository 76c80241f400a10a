/*
 * Builds the port object for an interface type, the caller owning the result, and gathers the
 * names of available ports. Both serial types share one class, which is passed the type, and the
 * combined list comes from that class alone.
 */
#include "portlink/AbstractCommunicationInterfaces.h"

#include "portlink/SerialInterfaceWin32.h"

namespace Telvik::IO::CommunicationInterfaces {

AbstractCommunicationInterfaces::AbstractCommunicationInterfaces(CommunicationInterfacesTypes type, std::string name)
    : name_(std::move(name)), type_(type) {}

AbstractCommunicationInterfaces::~AbstractCommunicationInterfaces() = default;

std::unique_ptr<AbstractCommunicationInterfaces>
AbstractCommunicationInterfaces::CreateInterface(CommunicationInterfacesTypes type, const std::string& name) {
    switch (type) {
    case Serial:
    case Serial_Second: return std::make_unique<SerialInterfaceWin32>(type, name);
    case Parallel: return std::make_unique<ParallelInterfaceWin32>(type, name);
    case USB: return std::make_unique<USBInterfaceWin32>(type, name);
    }
    // Reached when the type value matches none of the cases, so callers must check for null.
    return nullptr;
}

std::uint32_t AbstractCommunicationInterfaces::Interfaces_GetAll(PortNameList& names) {
    PortNameList serial;
    {
        // This unnamed port is never opened; it exists just to call the listing method.
        SerialInterfaceWin32 lister(Serial);
        lister.Interfaces_Get(serial);
    }
    // Parallel and USB ports are not enumerated.
    names = std::move(serial);
    return static_cast<std::uint32_t>(names.size());
}

std::uint32_t ParallelInterfaceWin32::Interfaces_Get(PortNameList& names) {
    names.clear();
    return 0;
}

std::uint32_t USBInterfaceWin32::Interfaces_Get(PortNameList& names) {
    names.clear();
    return 0;
}

} // namespace Telvik::IO::CommunicationInterfaces
