#include "driverk40/DeviceDriverK40.h"

#include <algorithm>

namespace Corvane::Controlers {

DeviceDriverK40::DeviceDriverK40(DeviceDriverBase& lpcCommanderBase)
    : DeviceDriverBase(lpcCommanderBase, DeferIdentification) {
    Identify();
    // The login states set LevelActive() from the device; the record itself is not kept.
    K40::AccessLevel_LogsStates states;
    (void)AccessLevel_LogsStates_Get(states);
}

DeviceDriverK40::~DeviceDriverK40() = default;

} // namespace Corvane::Controlers

namespace Corvane::Controlers::K40 {

std::int32_t ProducerSettings::GetMannedCount(std::span<const EDeviceManned> devices) noexcept {
    return static_cast<std::int32_t>(std::count(devices.begin(), devices.end(), device_maned));
}

} // namespace Corvane::Controlers::K40
