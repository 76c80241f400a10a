#pragma once

#include <cstdint>

#include "driverbase/DeviceDriverBase.h"
#include "driverk12/Export.h"
#include "driverk12/Records.h"

namespace Corvane::Controlers {

// The driver of the K12 controller. Built from the host's generic driver once
// that one has identified a K12: it takes over the channel and identifies the
// device again; it keeps no state of its own.
//
// Every operation is one exchange on the channel and returns a KaErrors; host
// records are filled or read by reference. Read replies are taken as they
// come: a read returns no_errors whenever a reply arrived, read_data_fail when
// none did (the record then stays as it was). A write returns the device's
// result byte decoded, or write_data_fail. Numbers (programs, sensor entries)
// travel as their low byte, unchecked.
class DRIVERK12_API DeviceDriverK12 : public DeviceDriverBase {
public:
    explicit DeviceDriverK12(DeviceDriverBase& lpCommanderBase);
    ~DeviceDriverK12() override;

    // ---- running program and program-wide settings ----
    // The state of the running program (0x76).
    virtual KaErrors RunningProgram_StateValues_Get(K12::RunningProgram_StateValues& lpsValues);
    // Settings of all programs (0x70, 0x71).
    virtual KaErrors ProgramsGlobal_Settings_Get(K12::ProgramsGlobal_Settings& lpsSettings);
    virtual KaErrors ProgramsGlobal_Settings_Set(K12::ProgramsGlobal_Settings& lpsSettings);

    // ---- inputs and outputs ----
    // The sensor table (0x30): a count, then entries 0 to count - 1. An entry
    // the device marks as not existing sets only bIndex and returns
    // index_out_of_range; an entry echoing another index sets nothing and
    // returns index_out_of_range, its exchange counted as failed (the
    // channel's report: a reply for another item).
    virtual KaErrors InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount);
    virtual KaErrors
    InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                           K12::InputsAnalog_SensorParametersTable& lpsTable);
    // The analog input (0x32, 0x33) and its calibration for one input type (0x34).
    virtual KaErrors InputsAnalog_ChannelSettings_Get(K12::InputsAnalog_ChannelSettings& lpsSettings);
    virtual KaErrors InputsAnalog_ChannelSettings_Set(K12::InputsAnalog_ChannelSettings& lpsSettings);
    virtual KaErrors InputCalibration_Get(std::uint8_t bInputType,
                                          K12::InputsAnalog_ChannelCalibration& lpsCalibration);
    // The kind of output device (0x40, 0x41).
    virtual KaErrors OutputsBinary_ChannelSettings_Get(K12::OutputsBinary_ChannelSettings& lpsSettings);
    virtual KaErrors OutputsBinary_ChannelSettings_Set(K12::OutputsBinary_ChannelSettings& lpsSettings);

    // ---- control ----
    // The control constants (0x20, 0x21) and the live variables (0x22).
    virtual KaErrors ControlParam_Group_Settings_Get(K12::ControlParam_Group_Settings& lpsSettings);
    virtual KaErrors ControlParam_Group_Settings_Set(K12::ControlParam_Group_Settings& lpsSettings);
    virtual KaErrors ControlVariables_Get(K12::ControlParam_Variables& lpsVariables);

    // ---- programs ----
    // A whole program in one record (0x88, 0x89). The read returns no_errors
    // once a reply arrived; the program's own status is in header.errors. A
    // reply carrying another program's number is taken for nothing:
    // index_read_invalid, its exchange counted as failed. Only
    // the ending view of the program type read is filled (opt1 to opt3); for
    // any other type the ending stays as it was. The write first sets
    // header.bProgramNumber of the caller's program to the number's low byte,
    // sends the low byte of header.errors in the status position, and sends
    // the ending view of header.programType (zeros for opt4 and other types).
    virtual KaErrors ProgramOne_Get(std::int32_t iProgramNumber, K12::ProgramOne& lpcProgram);
    virtual KaErrors ProgramOne_Set(std::int32_t iProgramNumber, K12::ProgramOne& lpcProgram);
};

} // namespace Corvane::Controlers
