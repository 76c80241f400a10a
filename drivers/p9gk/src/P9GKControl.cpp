// The control-parameter group.

#include "P9GKCommands.h"
#include "driverp9gk/DeviceDriverP9GK.h"
#include "wire/WireControl.h"

namespace Corvane::Controlers {

using namespace P9GK;
using FieldCodec = DriverKit::FieldCodec;

Base::KaErrors DeviceDriverP9GK::ControlParam_Group_Settings_Get(std::uint8_t bGroupIndex,
                                                                 ControlParam_Group_Settings& lpsParam) {
    if (bGroupIndex >= ProducerSettings::GroupsCount_Max) return Base::index_out_of_range;
    // The group echoed is stored as it comes.
    return Kit().Read<Wire::SControlParam_Group_Settings>(Command::ControlParam_Group_Settings_Get,
                                                          DriverKit::Indexed(bGroupIndex), lpsParam,
                                                          Wire::ControlGroupLayout);
}

Base::KaErrors DeviceDriverP9GK::ControlParam_Group_Settings_Set(ControlParam_Group_Settings& lpsParam) {
    return Kit().Write<Wire::SControlParam_Group_Settings>(
        Command::ControlParam_Group_Settings_Set, [&](FieldCodec& c) {
            // The one write whose byte 0 is not 0: the device takes the record's
            // status back (0xFC after a read that decoded to incorrect_operation).
            c.put_u8(Wire::SControlParam_Group_Settings::Status, static_cast<std::uint8_t>(lpsParam.errors));
            Wire::ControlGroupLayout(c, lpsParam);
        });
}

} // namespace Corvane::Controlers
