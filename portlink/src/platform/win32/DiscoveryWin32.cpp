// Port discovery from the registry: the system lists every serial port it
// knows under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, one value per port, with
// the name to open ("COM5") as its data.

#include "RegistryValues.h"

#include "../SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

PortNameList ListSerialPorts() { return ReadStringValues(LocalMachineKey(), "HARDWARE\\DEVICEMAP\\SERIALCOMM"); }

} // namespace Telvik::IO::CommunicationInterfaces::platform
