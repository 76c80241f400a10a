// The control-parameter group.

#include "P9GKCommands.h"
#include "driverbase/family/Control.h"
#include "driverp9gk/DeviceDriverP9GK.h"

namespace Corvane::Controlers {

using namespace P9GK;

Base::KaErrors DeviceDriverP9GK::ControlParam_Group_Settings_Get(std::uint8_t bGroupIndex,
                                                                 ControlParam_Group_Settings& lpsParam) {
    return Family::Control<Traits>::GroupGet(Kit(), bGroupIndex, ProducerSettings::GroupsCount_Max, lpsParam);
}

Base::KaErrors DeviceDriverP9GK::ControlParam_Group_Settings_Set(ControlParam_Group_Settings& lpsParam) {
    return Family::Control<Traits>::GroupSet(Kit(), lpsParam);
}

} // namespace Corvane::Controlers
