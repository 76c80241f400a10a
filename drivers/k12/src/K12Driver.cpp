// The K12's operations: each one exchange, read replies taken as they come.

#include "driverk12/DeviceDriverK12.h"

#include "K12Commands.h"
#include "wire/WireK12.h"

namespace Corvane::Controlers {

namespace {
namespace W = K12::Wire;
using Base::KaErrors;
using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;
using namespace K12;

Base::Wire::SSerial_GetIndexed Indexed(std::int32_t index) noexcept {
    Base::Wire::SSerial_GetIndexed request{};
    request.bytes[0] = static_cast<std::uint8_t>(index);
    return request;
}
} // namespace

DeviceDriverK12::DeviceDriverK12(DeviceDriverBase& lpCommanderBase)
    : DeviceDriverBase(lpCommanderBase, DeferIdentification) {
    Identify();
}

DeviceDriverK12::~DeviceDriverK12() = default;

// ---- running program and program-wide settings ----

KaErrors DeviceDriverK12::RunningProgram_StateValues_Get(RunningProgram_StateValues& lpsValues) {
    W::SRunningProgram_StateValues reply;
    const KaErrors result = ReadRecord(cmdRunningProgram_StateValues_Get, reply);
    if (result == Base::no_errors) W::StateValuesLayout(Reader(reply), lpsValues);
    return result;
}

KaErrors DeviceDriverK12::ProgramsGlobal_Settings_Get(ProgramsGlobal_Settings& lpsSettings) {
    W::SProgramsGlobal_Settings reply;
    const KaErrors result = ReadRecord(cmdProgramsGlobal_Settings_Get, reply);
    if (result == Base::no_errors) {
        FieldCodec c = Reader(reply);
        W::GlobalSettingsLayout(c, lpsSettings);
    }
    return result;
}

KaErrors DeviceDriverK12::ProgramsGlobal_Settings_Set(ProgramsGlobal_Settings& lpsSettings) {
    W::SProgramsGlobal_Settings request{};
    FieldCodec c = Writer(request);
    W::GlobalSettingsLayout(c, lpsSettings);
    return WriteRecord(cmdProgramsGlobal_Settings_Set, request);
}

// ---- inputs and outputs ----

KaErrors DeviceDriverK12::InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount) {
    W::SInputsAnalog_SensorParametersTableWithIndex reply;
    const KaErrors result = ReadRecord(cmdSensorParametersTable_Get,
                                       Indexed(Base::Wire::SSerial_GetIndexed::CountRequest), reply);
    if (result == Base::no_errors) iCount = reply.bytes[0];
    return result;
}

KaErrors DeviceDriverK12::InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                                                 InputsAnalog_SensorParametersTable& lpsTable) {
    W::SInputsAnalog_SensorParametersTableWithIndex reply;
    const KaErrors result = ReadRecord(cmdSensorParametersTable_Get, Indexed(iIndex), reply);
    if (result != Base::no_errors) return result;
    const FieldCodec c = Reader(reply);
    lpsTable.bIndex = c.get_u8(0);
    if (c.get_u8(1) == W::SInputsAnalog_SensorParametersTableWithIndex::InvalidIndex)
        return Base::index_out_of_range;
    W::SensorTableLayout(c, lpsTable);
    return Base::no_errors;
}

KaErrors DeviceDriverK12::InputsAnalog_ChannelSettings_Get(InputsAnalog_ChannelSettings& lpsSettings) {
    W::SInputsAnalog_ChannelSettings reply;
    const KaErrors result = ReadRecord(cmdInputsAnalog_ChannelSettings_Get, reply);
    if (result == Base::no_errors) {
        FieldCodec c = Reader(reply);
        W::ChannelSettingsLayout(c, lpsSettings);
    }
    return result;
}

KaErrors DeviceDriverK12::InputsAnalog_ChannelSettings_Set(InputsAnalog_ChannelSettings& lpsSettings) {
    W::SInputsAnalog_ChannelSettings request{};
    FieldCodec c = Writer(request);
    W::ChannelSettingsLayout(c, lpsSettings);
    return WriteRecord(cmdInputsAnalog_ChannelSettings_Set, request);
}

KaErrors DeviceDriverK12::InputCalibration_Get(std::uint8_t bInputType,
                                               InputsAnalog_ChannelCalibration& lpsCalibration) {
    W::SInputsAnalog_ChannelCalibration_Get request{};
    request.bytes[0] = bInputType;
    W::SInputsAnalog_ChannelCalibration reply;
    const KaErrors result = ReadRecord(cmdInputCalibration_Get, request, reply);
    if (result == Base::no_errors) W::CalibrationLayout(Reader(reply), lpsCalibration);
    return result;
}

KaErrors DeviceDriverK12::OutputsBinary_ChannelSettings_Get(OutputsBinary_ChannelSettings& lpsSettings) {
    W::SOutputsBinary_ChannelSettings reply;
    const KaErrors result = ReadRecord(cmdOutputsBinary_ChannelSettings_Get, reply);
    if (result == Base::no_errors) {
        FieldCodec c = Reader(reply);
        W::OutputSettingsLayout(c, lpsSettings);
    }
    return result;
}

KaErrors DeviceDriverK12::OutputsBinary_ChannelSettings_Set(OutputsBinary_ChannelSettings& lpsSettings) {
    W::SOutputsBinary_ChannelSettings request{};
    FieldCodec c = Writer(request);
    W::OutputSettingsLayout(c, lpsSettings);
    return WriteRecord(cmdOutputsBinary_ChannelSettings_Set, request);
}

// ---- control ----

KaErrors DeviceDriverK12::ControlParam_Group_Settings_Get(ControlParam_Group_Settings& lpsSettings) {
    W::SControlParam_Group_Settings reply;
    const KaErrors result = ReadRecord(cmdControlParam_Group_Settings_Get, reply);
    if (result == Base::no_errors) {
        FieldCodec c = Reader(reply);
        W::GroupSettingsLayout(c, lpsSettings);
    }
    return result;
}

KaErrors DeviceDriverK12::ControlParam_Group_Settings_Set(ControlParam_Group_Settings& lpsSettings) {
    W::SControlParam_Group_Settings request{};
    FieldCodec c = Writer(request);
    W::GroupSettingsLayout(c, lpsSettings);
    return WriteRecord(cmdControlParam_Group_Settings_Set, request);
}

KaErrors DeviceDriverK12::ControlVariables_Get(ControlParam_Variables& lpsVariables) {
    W::SControlParam_Variables reply;
    const KaErrors result = ReadRecord(cmdControlVariables_Get, reply);
    if (result == Base::no_errors) W::VariablesLayout(Reader(reply), lpsVariables);
    return result;
}

// ---- programs ----

KaErrors DeviceDriverK12::ProgramOne_Get(std::int32_t iProgramNumber, ProgramOne& lpcProgram) {
    W::SProgramOne reply;
    const KaErrors result = ReadRecord(cmdProgramOne_Get, Indexed(iProgramNumber), reply);
    if (result != Base::no_errors) return result;
    // The program's own status goes into header.errors; the read itself succeeded.
    FieldCodec c = Reader(reply);
    W::ProgramLayout(c, lpcProgram);
    return Base::no_errors;
}

KaErrors DeviceDriverK12::ProgramOne_Set(std::int32_t iProgramNumber, ProgramOne& lpcProgram) {
    // The caller's program takes the number it is written to, whatever the outcome.
    lpcProgram.header.bProgramNumber = static_cast<std::uint8_t>(iProgramNumber);
    W::SProgramOne request{};
    FieldCodec c = Writer(request);
    W::ProgramLayout(c, lpcProgram);
    return WriteRecord(cmdProgramOne_Set, request);
}

} // namespace Corvane::Controlers
