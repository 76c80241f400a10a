// The control-parameter group and the diagnostics (error states, self test).

#include "K12XCommands.h"
#include "K12XPatterns.h"
#include "driverk12x/DeviceDriverK12X.h"
#include "wire/WireControl.h"
#include "wire/WireDiagnostics.h"

namespace Corvane::Controlers {

using namespace K12X;
using P = K12XPatterns;
using FieldCodec = P::FieldCodec;

Base::KaErrors DeviceDriverK12X::ControlParam_Group_Settings_Get(std::uint8_t bGroupIndex,
                                                                 ControlParam_Group_Settings& lpsGroup) {
    if (bGroupIndex >= ProducerSettings::GroupsCount_Max) return Base::index_out_of_range;
    return P::ReadStatus<Wire::SControlParam_Group_Settings>(
        *this, Command::ControlParam_Group_Settings_Get, P::Indexed(bGroupIndex),
        [&](FieldCodec& c, Base::KaErrors status) {
            lpsGroup.errors = status;
            Wire::ControlGroupLayout(c, lpsGroup);
        });
}

Base::KaErrors DeviceDriverK12X::ControlParam_Group_Settings_Set(ControlParam_Group_Settings& lpsGroup) {
    return P::Write<Wire::SControlParam_Group_Settings>(
        *this, Command::ControlParam_Group_Settings_Set, [&](FieldCodec& c) {
            // The one write whose byte 0 is not 0: the device takes the record's
            // status back (0xFC after a read that decoded to incorrect_operation).
            c.put_u8(Wire::SControlParam_Group_Settings::Status, static_cast<std::uint8_t>(lpsGroup.errors));
            Wire::ControlGroupLayout(c, lpsGroup);
        });
}

Base::KaErrors DeviceDriverK12X::Test_ErrorStates_Get(ErrorStates& lpsStates) {
    return P::ReadPlain<Wire::SErrorsStates>(*this, Command::Test_ErrorStates_Get,
                                             [&](FieldCodec& c) { Wire::ErrorStatesLayout(c, lpsStates); });
}

Base::KaErrors DeviceDriverK12X::Test_ExecuteTest() {
    return P::Action(*this, Command::Test_ExecuteTest);
}

} // namespace Corvane::Controlers
