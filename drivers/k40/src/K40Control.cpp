// The K40's control parameters: the group list, one group of constants and
// the controller's live variables.

#include "K40Commands.h"
#include "driverk40/DeviceDriverK40.h"
#include "wire/WireControl.h"

namespace Corvane::Controlers {

namespace W = K40::Wire;
namespace Command = K40::Command;
using Base::KaErrors;
using FieldCodec = DriverKit::FieldCodec;

KaErrors DeviceDriverK40::ControlParam_Settings_Get(K40::ControlParam_Settings& lpsSettings) {
    // The read and the write below share ControlSettingsLayout, so a change to a field's place
    // there moves it in both directions at once.
    return Kit().Read<W::SControlParam_Settings>(Command::ControlParam_Settings_Get, lpsSettings,
                                                 W::ControlSettingsLayout);
}

KaErrors DeviceDriverK40::ControlParam_Settings_Set(K40::ControlParam_Settings& lpsSettings) {
    return Kit().Write<W::SControlParam_Settings>(Command::ControlParam_Settings_Set, lpsSettings,
                                                  W::ControlSettingsLayout);
}

// The record is input and output in one: its Index() chooses the group, and the reply is then
// decoded into the same record.
KaErrors DeviceDriverK40::ControlParam_Group_Settings_Get(K40::ControlParam_Group_Settings& lpsGroup) {
    // Groups 0 to 4 exist; another number is not asked for.
    const auto group = static_cast<std::uint8_t>(lpsGroup.Index());
    // The comparison is made on the byte that will be sent: an index of -1 has become 255 by now
    // and is refused. Nothing has been exchanged and the record is as it was.
    if (group >= K40::ProducerSettings::GroupsCount_Max) return Base::index_out_of_range;
    return Kit().ReadStatus<W::SControlParam_Group_Settings>(Command::ControlParam_Group_Settings_Get,
                                                             DriverKit::Indexed(group),
                                                             [&](FieldCodec& c, KaErrors errors) {
                                                                 // The status belongs in the nested settings record,
                                                                 // which is why this read brings its own decoder.
                                                                 lpsGroup.settings.errors = errors;
                                                                 // Runs whatever the status says, so values in the
                                                                 // record may come from a reply that reported an
                                                                 // error.
                                                                 W::GroupLayout(c, lpsGroup);
                                                             });
}

// There is no separate index argument; the group number can come only from the record.
KaErrors DeviceDriverK40::ControlParam_Group_Settings_Set(K40::ControlParam_Group_Settings& lpsGroup) {
    // Any group number is sent: the device answers for the groups it lacks.
    return Kit().Write<W::SControlParam_Group_Settings>(Command::ControlParam_Group_Settings_Set, lpsGroup,
                                                        W::GroupLayout);
}

KaErrors DeviceDriverK40::ControlParam_Variables_Get(K40::ControlParam_Variables& lpsVariables) {
    // The reply has no status byte, so the result tells of the exchange and not of the values.
    return Kit().ReadPlain<W::SControlParam_Variables>(Command::ControlParam_Variables_Get, lpsVariables,
                                                       W::VariablesLayout);
}

} // namespace Corvane::Controlers
