#pragma once

// The K12's command set beyond the common commands.

#include <cstdint>

namespace Corvane::Controlers::K12 {

enum Command : std::uint8_t {
    cmdControlParam_Group_Settings_Get = 0x20,
    cmdControlParam_Group_Settings_Set = 0x21,
    cmdControlVariables_Get = 0x22,
    cmdSensorParametersTable_Get = 0x30,
    cmdInputsAnalog_ChannelSettings_Get = 0x32,
    cmdInputsAnalog_ChannelSettings_Set = 0x33,
    cmdInputCalibration_Get = 0x34,
    cmdOutputsBinary_ChannelSettings_Get = 0x40,
    cmdOutputsBinary_ChannelSettings_Set = 0x41,
    cmdProgramsGlobal_Settings_Get = 0x70,
    cmdProgramsGlobal_Settings_Set = 0x71,
    cmdRunningProgram_StateValues_Get = 0x76,
    cmdProgramOne_Get = 0x88,
    cmdProgramOne_Set = 0x89,
};

} // namespace Corvane::Controlers::K12
