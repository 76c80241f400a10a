// Construction.

#include "driverp9gk/DeviceDriverP9GK.h"

namespace Corvane::Controlers {

using namespace P9GK;

DeviceDriverP9GK::DeviceDriverP9GK(DeviceDriverBase& lpcCommanderBase)
    : DeviceDriverBase(lpcCommanderBase, DeferIdentification) {
    Identify();
    // The login states set LevelActive() from the device; the record itself
    // is not kept, and a device that does not answer changes nothing.
    AccessLevel_LogsStates states;
    (void)AccessLevel_LogsStates_Get(states);
}

DeviceDriverP9GK::~DeviceDriverP9GK() = default;

} // namespace Corvane::Controlers
