// The K12's operations: each one exchange; a reply that echoes what was
// asked (a sensor's index, a program's number) is compared with it.

#include "driverk12/DeviceDriverK12.h"

#include "K12Commands.h"
#include "wire/WireK12.h"

namespace Corvane::Controlers {

namespace {
namespace W = K12::Wire;
using Base::KaErrors;
using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
using namespace K12;
} // namespace

// The base is constructed with identification deferred, and the body then starts it, so Identify
// runs on a completed base with the object already of this class.
DeviceDriverK12::DeviceDriverK12(DeviceDriverBase& lpCommanderBase)
    : DeviceDriverBase(lpCommanderBase, DeferIdentification) {
    Identify();
}

DeviceDriverK12::~DeviceDriverK12() = default;

// ---- running program and program-wide settings ----

KaErrors DeviceDriverK12::RunningProgram_StateValues_Get(RunningProgram_StateValues& lpsValues) {
    // The template argument names the wire record of the reply, and the layout maps its fields
    // onto the host record. The other plain reads follow the same pattern.
    return Kit().ReadPlain<W::SRunningProgram_StateValues>(Command::RunningProgram_StateValues_Get, lpsValues,
                                                           W::StateValuesLayout);
}

KaErrors DeviceDriverK12::ProgramsGlobal_Settings_Get(ProgramsGlobal_Settings& lpsSettings) {
    return Kit().ReadPlain<W::SProgramsGlobal_Settings>(Command::ProgramsGlobal_Settings_Get, lpsSettings,
                                                        W::GlobalSettingsLayout);
}

KaErrors DeviceDriverK12::ProgramsGlobal_Settings_Set(ProgramsGlobal_Settings& lpsSettings) {
    // Uses the same wire record and layout as the read above, so a change to the layout alters
    // both directions at once. The other settings pairs are built the same way.
    return Kit().Write<W::SProgramsGlobal_Settings>(Command::ProgramsGlobal_Settings_Set, lpsSettings,
                                                    W::GlobalSettingsLayout);
}

// ---- inputs and outputs ----

KaErrors DeviceDriverK12::InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount) {
    // Names the same wire record as the entry read, because count and entries are two uses of one
    // command.
    return Kit().Count<W::SInputsAnalog_SensorParametersTableWithIndex>(
        Command::InputsAnalog_SensorParametersTable, iCount);
}

KaErrors
DeviceDriverK12::InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                                        InputsAnalog_SensorParametersTable& lpsTable) {
    using S = W::SInputsAnalog_SensorParametersTableWithIndex;
    S reply;
    DriverKit kit = Kit();
    if (kit.Exchange(Command::InputsAnalog_SensorParametersTable, DriverKit::Indexed(iIndex), reply) !=
        Base::no_errors)
        return Base::read_data_fail;
    const FieldCodec c = kit.Reader(reply);
    // The device's index comes back whether or not it has such a sensor:
    // another one is an answer to another request, nothing of it taken.
    if (c.get_u8(S::Index) != static_cast<std::uint8_t>(iIndex)) return kit.OtherItem(Base::index_out_of_range);
    lpsTable.bIndex = c.get_u8(S::Index);
    if (c.get_u8(S::Marker) == S::InvalidIndex) return Base::index_out_of_range;
    W::SensorTableLayout(c, lpsTable);
    return Base::no_errors;
}

KaErrors DeviceDriverK12::InputsAnalog_ChannelSettings_Get(InputsAnalog_ChannelSettings& lpsSettings) {
    return Kit().ReadPlain<W::SInputsAnalog_ChannelSettings>(Command::InputsAnalog_ChannelSettings_Get,
                                                             lpsSettings, W::ChannelSettingsLayout);
}

KaErrors DeviceDriverK12::InputsAnalog_ChannelSettings_Set(InputsAnalog_ChannelSettings& lpsSettings) {
    return Kit().Write<W::SInputsAnalog_ChannelSettings>(Command::InputsAnalog_ChannelSettings_Set,
                                                         lpsSettings, W::ChannelSettingsLayout);
}

KaErrors DeviceDriverK12::InputCalibration_Get(std::uint8_t bInputType,
                                               InputsAnalog_ChannelCalibration& lpsCalibration) {
    // Value-initialised so that the request holds zeros wherever the input type is not written.
    W::SInputsAnalog_ChannelCalibration_Get request{};
    Kit().Writer(request).put_u8(W::SInputsAnalog_ChannelCalibration_Get::InputType, bInputType);
    // This form of ReadPlain takes a request as well, since the device must know which input
    // type's calibration is wanted.
    return Kit().ReadPlain<W::SInputsAnalog_ChannelCalibration>(Command::InputCalibration_Get, request,
                                                                lpsCalibration, W::CalibrationLayout);
}

KaErrors DeviceDriverK12::OutputsBinary_ChannelSettings_Get(OutputsBinary_ChannelSettings& lpsSettings) {
    return Kit().ReadPlain<W::SOutputsBinary_ChannelSettings>(Command::OutputsBinary_ChannelSettings_Get,
                                                              lpsSettings, W::OutputSettingsLayout);
}

KaErrors DeviceDriverK12::OutputsBinary_ChannelSettings_Set(OutputsBinary_ChannelSettings& lpsSettings) {
    return Kit().Write<W::SOutputsBinary_ChannelSettings>(Command::OutputsBinary_ChannelSettings_Set,
                                                          lpsSettings, W::OutputSettingsLayout);
}

// ---- control ----

KaErrors DeviceDriverK12::ControlParam_Group_Settings_Get(ControlParam_Group_Settings& lpsSettings) {
    return Kit().ReadPlain<W::SControlParam_Group_Settings>(Command::ControlParam_Group_Settings_Get,
                                                            lpsSettings, W::GroupSettingsLayout);
}

KaErrors DeviceDriverK12::ControlParam_Group_Settings_Set(ControlParam_Group_Settings& lpsSettings) {
    return Kit().Write<W::SControlParam_Group_Settings>(Command::ControlParam_Group_Settings_Set, lpsSettings,
                                                        W::GroupSettingsLayout);
}

KaErrors DeviceDriverK12::ControlVariables_Get(ControlParam_Variables& lpsVariables) {
    return Kit().ReadPlain<W::SControlParam_Variables>(Command::ControlVariables_Get, lpsVariables,
                                                       W::VariablesLayout);
}

// ---- programs ----

// The program's own status goes into header.errors; the read itself succeeded.
// A reply that carries another program's number answers another request:
// index_read_invalid, nothing of it taken.
KaErrors DeviceDriverK12::ProgramOne_Get(std::int32_t iProgramNumber, ProgramOne& lpcProgram) {
    W::SProgramOne reply;
    DriverKit kit = Kit();
    if (kit.Exchange(Command::ProgramOne_Get, DriverKit::Indexed(iProgramNumber), reply,
                     W::SProgramOne::ProgramNumber + 1) != Base::no_errors)
        return Base::read_data_fail;
    if (reply.bytes[W::SProgramOne::ProgramNumber] != static_cast<std::uint8_t>(iProgramNumber))
        return kit.OtherItem(Base::index_read_invalid);
    FieldCodec c = kit.Reader(reply);
    W::ProgramLayout(c, lpcProgram);
    return Base::no_errors;
}

// Changes the caller's record as well as the device: a program read from number 3 and written to
// number 7 has 7 in its header afterwards, even if the write fails.
KaErrors DeviceDriverK12::ProgramOne_Set(std::int32_t iProgramNumber, ProgramOne& lpcProgram) {
    // The caller's program takes the number it is written to, whatever the outcome.
    lpcProgram.header.bProgramNumber = static_cast<std::uint8_t>(iProgramNumber);
    // Write receives no separate number, only the program, so the header must already carry the
    // target number here. With the two steps swapped, the record would go out under the number it
    // held before.
    return Kit().Write<W::SProgramOne>(Command::ProgramOne_Set, lpcProgram, W::ProgramLayout);
}

} // namespace Corvane::Controlers
