// Access levels: login and logout, passwords, level settings, login states
// (driverbase/family/Access.h).

#include "driverbase/family/Access.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace Corvane::Controlers {

using namespace P9GK;
using Ops = Family::Access<P9GK::Traits>;

void AccessLevel_LogsState_Copy(AccessLevel_LogState& sDest, const Wire::SAccessLevel_LogState* sSource) {
    if (sSource == nullptr) return;
    // Single bytes only: the byte order does not matter.
    Family::Wire::LogStateLayout(DriverKit::FieldCodec::Reader(*sSource, {}), 0, sDest);
}

Base::KaErrors DeviceDriverP9GK::AccessLevel_Login(AccessLevelOne_Password& lpsPassword,
                                                   AccessLevel_LogResult& lpsLogResult) {
    return Ops::Login(Kit(), levelActive, lpsPassword, lpsLogResult);
}

Base::KaErrors DeviceDriverP9GK::AccessLevel_Logout() {
    AccessLevelOne_Password logout; // level 0, password 0
    AccessLevel_LogResult discarded;
    return AccessLevel_Login(logout, discarded);
}

Base::KaErrors DeviceDriverP9GK::AccessLevelOne_Password_Set(AccessLevelOne_Password& lpsPassword) {
    return Ops::PasswordSet(Kit(), lpsPassword);
}

Base::KaErrors DeviceDriverP9GK::AccessLevel_LogsStates_Get(AccessLevel_LogsStates& lpsStates) {
    return Ops::LogsStatesGet(Kit(), levelActive, lpsStates);
}

Base::KaErrors DeviceDriverP9GK::AccessLevelOne_Settings_Get(EAccessLevels eLevel,
                                                             AccessLevelOne_Settings& lpsSettings) {
    return Ops::SettingsGet(Kit(), eLevel, lpsSettings);
}

Base::KaErrors DeviceDriverP9GK::AccessLevelOne_Settings_Set(AccessLevelOne_Settings& lpsSettings) {
    return Ops::SettingsSet(Kit(), lpsSettings);
}

} // namespace Corvane::Controlers
