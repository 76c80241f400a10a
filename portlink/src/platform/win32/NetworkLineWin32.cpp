// This build reaches serial device servers through the POSIX layer only: a
// network port name is refused here with a reason a person can act on.

#include "../NetworkName.h"
#include "../SerialLine.h"

namespace Telvik::IO::CommunicationInterfaces::platform {

std::unique_ptr<SerialLine> OpenLineByName(const std::string& name, PortOpenFailure* failure) {
    if (!IsNetworkName(name)) return SerialLine::Open(name, failure);
    if (failure != nullptr) {
        *failure = {};
        failure->kind = EPortOpenFailure::Other;
        failure->systemText = "ports behind a serial device server are not available in this build";
    }
    return nullptr;
}

} // namespace Telvik::IO::CommunicationInterfaces::platform
