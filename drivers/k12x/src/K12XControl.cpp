// The control-parameter group and the diagnostics (error states, self test).

#include "K12XCommands.h"
#include "driverbase/family/Control.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "wire/WireDiagnostics.h"

namespace Corvane::Controlers {

using namespace K12X;
using FieldCodec = DriverKit::FieldCodec;

Base::KaErrors DeviceDriverK12X::ControlParam_Group_Settings_Get(std::uint8_t bGroupIndex,
                                                                 ControlParam_Group_Settings& lpsGroup) {
    return Family::Control<Traits>::GroupGet(Kit(), bGroupIndex, ProducerSettings::GroupsCount_Max, lpsGroup);
}

Base::KaErrors DeviceDriverK12X::ControlParam_Group_Settings_Set(ControlParam_Group_Settings& lpsGroup) {
    return Family::Control<Traits>::GroupSet(Kit(), lpsGroup);
}

Base::KaErrors DeviceDriverK12X::Test_ErrorStates_Get(ErrorStates& lpsStates) {
    return Kit().ReadPlain<Wire::SErrorsStates>(Command::Test_ErrorStates_Get, lpsStates,
                                                Wire::ErrorStatesLayout);
}

Base::KaErrors DeviceDriverK12X::Test_ExecuteTest() {
    return Kit().Action(Command::Test_ExecuteTest);
}

} // namespace Corvane::Controlers
