// The K40's control parameters: the group list, one group of constants and
// the controller's live variables.

#include "K40Patterns.h"
#include "driverk40/DeviceDriverK40.h"
#include "wire/WireControl.h"

namespace Corvane::Controlers {

namespace {
namespace W = K40::Wire;
using Base::KaErrors;
using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
using P = K40::K40Patterns;

enum Command : std::uint8_t {
    cmdControlParam_Settings_Get = 0x20,
    cmdControlParam_Settings_Set = 0x21,
    cmdControlParam_Variables_Get = 0x22,
    cmdControlParam_Group_Settings_Get = 0x26,
    cmdControlParam_Group_Settings_Set = 0x27,
};

constexpr std::size_t GroupNumberOffset = 3;
} // namespace

KaErrors DeviceDriverK40::ControlParam_Settings_Get(K40::ControlParam_Settings& lpsSettings) {
    return P::ReadStatus<W::SControlParam_Settings>(*this, cmdControlParam_Settings_Get,
                                                    [&](FieldCodec& c, KaErrors errors) {
                                                        lpsSettings.errors = errors;
                                                        W::ControlSettingsLayout(c, lpsSettings);
                                                    });
}

KaErrors DeviceDriverK40::ControlParam_Settings_Set(K40::ControlParam_Settings& lpsSettings) {
    return P::Write<W::SControlParam_Settings>(*this, cmdControlParam_Settings_Set, [&](FieldCodec& c) {
        W::ControlSettingsLayout(c, lpsSettings);
    });
}

KaErrors DeviceDriverK40::ControlParam_Group_Settings_Get(K40::ControlParam_Group_Settings& lpsGroup) {
    // Groups 0 to 4 exist; another number is not asked for.
    const std::uint8_t group = static_cast<std::uint8_t>(lpsGroup.Index());
    if (group >= K40::ProducerSettings::GroupsCount_Max) return Base::index_out_of_range;
    return P::ReadStatus<W::SControlParam_Group_Settings>(
        *this, cmdControlParam_Group_Settings_Get, P::Indexed(group), [&](FieldCodec& c, KaErrors errors) {
            lpsGroup.settings.errors = errors;
            W::GroupSettingsLayout(c, lpsGroup.settings);
            // Dimensions beyond those in use keep what the host holds.
            for (std::size_t i = 0; i < W::DimensionsInUse(lpsGroup.settings.bConstantDimension); ++i)
                W::GroupDimensionLayout(c, i, lpsGroup.dimension[i]);
        });
}

KaErrors DeviceDriverK40::ControlParam_Group_Settings_Set(K40::ControlParam_Group_Settings& lpsGroup) {
    // Any group number is sent: the device answers for the groups it lacks.
    return P::Write<W::SControlParam_Group_Settings>(
        *this, cmdControlParam_Group_Settings_Set, [&](FieldCodec& c) {
            c.put_u8(GroupNumberOffset, static_cast<std::uint8_t>(lpsGroup.Index()));
            W::GroupSettingsLayout(c, lpsGroup.settings);
            // Dimensions beyond those in use travel as zeros.
            for (std::size_t i = 0; i < W::DimensionsInUse(lpsGroup.settings.bConstantDimension); ++i)
                W::GroupDimensionLayout(c, i, lpsGroup.dimension[i]);
        });
}

KaErrors DeviceDriverK40::ControlParam_Variables_Get(K40::ControlParam_Variables& lpsVariables) {
    return P::ReadPlain<W::SControlParam_Variables>(
        *this, cmdControlParam_Variables_Get, [&](FieldCodec& c) { W::VariablesLayout(c, lpsVariables); });
}

} // namespace Corvane::Controlers
