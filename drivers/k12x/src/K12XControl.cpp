// The control-parameter group and the diagnostics (error states, self test).

#include "K12XCommands.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "wire/WireControl.h"
#include "wire/WireDiagnostics.h"

namespace Corvane::Controlers {

using namespace K12X;
using FieldCodec = DriverKit::FieldCodec;

Base::KaErrors DeviceDriverK12X::ControlParam_Group_Settings_Get(std::uint8_t bGroupIndex,
                                                                 ControlParam_Group_Settings& lpsGroup) {
    if (bGroupIndex >= ProducerSettings::GroupsCount_Max) return Base::index_out_of_range;
    return Kit().Read<Wire::SControlParam_Group_Settings>(Command::ControlParam_Group_Settings_Get,
                                                          DriverKit::Indexed(bGroupIndex), lpsGroup,
                                                          Wire::ControlGroupLayout);
}

Base::KaErrors DeviceDriverK12X::ControlParam_Group_Settings_Set(ControlParam_Group_Settings& lpsGroup) {
    return Kit().Write<Wire::SControlParam_Group_Settings>(
        Command::ControlParam_Group_Settings_Set, [&](FieldCodec& c) {
            // The one write whose byte 0 is not 0: the device takes the record's
            // status back (0xFC after a read that decoded to incorrect_operation).
            c.put_u8(Wire::SControlParam_Group_Settings::Status, static_cast<std::uint8_t>(lpsGroup.errors));
            Wire::ControlGroupLayout(c, lpsGroup);
        });
}

Base::KaErrors DeviceDriverK12X::Test_ErrorStates_Get(ErrorStates& lpsStates) {
    return Kit().ReadPlain<Wire::SErrorsStates>(Command::Test_ErrorStates_Get, lpsStates,
                                                Wire::ErrorStatesLayout);
}

Base::KaErrors DeviceDriverK12X::Test_ExecuteTest() {
    return Kit().Action(Command::Test_ExecuteTest);
}

} // namespace Corvane::Controlers
