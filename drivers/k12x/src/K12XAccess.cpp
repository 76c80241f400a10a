// Access levels: login and logout, passwords, level settings, login states
// (driverbase/family/Access.h).

#include "driverbase/family/Access.h"
#include "driverk12x/DeviceDriverK12X.h"

namespace Corvane::Controlers {

using namespace K12X;
using Ops = Family::Access<K12X::Traits>;

Base::KaErrors DeviceDriverK12X::AccessLevel_Login(AccessLevelOne_Password& lpsPassword,
                                                   AccessLevel_LogResult& lpsLogResult) {
    return Ops::Login(Kit(), levelActive, lpsPassword, lpsLogResult);
}

// There is no logout command: a default password record goes through AccessLevel_Login, which also
// updates levelActive from the reply. The log result can be dropped because its errors field
// equals the returned code.
Base::KaErrors DeviceDriverK12X::AccessLevel_Logout() {
    AccessLevelOne_Password logout; // level 0, password 0
    AccessLevel_LogResult discarded;
    return AccessLevel_Login(logout, discarded);
}

Base::KaErrors DeviceDriverK12X::AccessLevelOne_Password_Set(AccessLevelOne_Password& lpsPassword) {
    return Ops::PasswordSet(Kit(), lpsPassword);
}

Base::KaErrors DeviceDriverK12X::AccessLevel_LogsStates_Get(AccessLevel_LogsStates& lpsStates) {
    return Ops::LogsStatesGet(Kit(), levelActive, lpsStates);
}

Base::KaErrors DeviceDriverK12X::AccessLevelOne_Settings_Get(EAccessLevels eLevel,
                                                             AccessLevelOne_Settings& lpsSettings) {
    return Ops::SettingsGet(Kit(), eLevel, lpsSettings);
}

Base::KaErrors DeviceDriverK12X::AccessLevelOne_Settings_Set(AccessLevelOne_Settings& lpsSettings) {
    return Ops::SettingsSet(Kit(), lpsSettings);
}

} // namespace Corvane::Controlers
