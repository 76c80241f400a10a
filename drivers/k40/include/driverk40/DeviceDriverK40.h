#pragma once

#include <cstdint>

#include "driverbase/DeviceDriverBase.h"
#include "driverk40/Enumerations.h"
#include "driverk40/Export.h"
#include "driverk40/RecordsAccess.h"
#include "driverk40/RecordsControl.h"
#include "driverk40/RecordsDiagnostics.h"
#include "driverk40/RecordsInputsOutputs.h"
#include "driverk40/RecordsPrograms.h"
#include "driverk40/RecordsRecordings.h"
#include "driverk40/RecordsSettings.h"

namespace Corvane::Controlers {

// The driver of the K40 process controller. Built from the host's generic
// driver once that one has identified a K40: it takes over the channel,
// identifies the device again and reads the login states once, which sets
// LevelActive() from the device.
//
// Every operation is one or a few exchanges on the channel and returns a
// KaErrors; host records are filled or read by reference. A read whose
// exchange fails returns read_data_fail and leaves the record as it was; a
// write or action whose exchange fails returns write_data_fail. The driver
// checks neither fitted hardware nor the access level: the device's status
// answers decide.
class DRIVERK40_API DeviceDriverK40 : public DeviceDriverBase {
public:
    explicit DeviceDriverK40(DeviceDriverBase& lpcCommanderBase);
    ~DeviceDriverK40() override;

    // Access levels (0xF0..0xF5). A login or logout that gets an answer sets
    // LevelActive() to the level the device granted, whatever the status; so
    // does every read of the login states (from the serial side). Passwords
    // reach the trace hook masked.
    virtual KaErrors AccessLevel_Login(K40::AccessLevelOne_Password& lpsPassword,
                                       K40::AccessLevel_LogResult& lpsLogResult);
    virtual KaErrors AccessLevel_Logout();
    virtual KaErrors AccessLevelOne_Password_Set(K40::AccessLevelOne_Password& lpsPassword);
    virtual KaErrors AccessLevel_LogsStates_Get(K40::AccessLevel_LogsStates& lpsStates);
    virtual KaErrors AccessLevelOne_Settings_Get(Base::EAccessLevels eLevel, K40::AccessLevelOne_Settings& lpsSettings);
    virtual KaErrors AccessLevelOne_Settings_Set(K40::AccessLevelOne_Settings& lpsSettings);

    // ---- Control parameters, inputs and outputs ----
    // Control parameters (0x20..0x27). The group read asks only for groups 0
    // to 4: for another Index() it returns index_out_of_range without an
    // exchange; the group write sends any number. Only the dimensions in use
    // (settings.bConstantDimension, at most 4) are read and written: on a read
    // the others keep their values, on a write they travel as zeros.
    virtual KaErrors ControlParam_Settings_Get(K40::ControlParam_Settings& lpsSettings);
    virtual KaErrors ControlParam_Settings_Set(K40::ControlParam_Settings& lpsSettings);
    virtual KaErrors ControlParam_Group_Settings_Get(K40::ControlParam_Group_Settings& lpsGroup);
    virtual KaErrors ControlParam_Group_Settings_Set(K40::ControlParam_Group_Settings& lpsGroup);
    // The live variables; the reply has no status byte.
    virtual KaErrors ControlParam_Variables_Get(K40::ControlParam_Variables& lpsVariables);

    // Inputs and outputs (0x30..0x4A). Channel and entry numbers travel as
    // their low byte, unchecked. The lists (sensor tables, functions) are a
    // count, then entries 0 to count - 1; a failed count exchange returns
    // read_data_fail and leaves iCount as it was. The input function counts
    // need the device's out-of-range status in reply byte 1, otherwise the
    // count is 0 and the result operation_fail.
    virtual KaErrors InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount);
    // An entry the device marks as not existing sets only bIndex and returns index_out_of_range.
    virtual KaErrors
    InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                           K40::InputsAnalog_SensorParametersTable& lpsTable);
    // A reply for another channel returns index_out_of_range and is decoded all the same.
    virtual KaErrors InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                      K40::InputsAnalog_ChannelSettings& lpsSettings);
    // The channel is read back once after the write; the write's status is the result.
    virtual KaErrors InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                      K40::InputsAnalog_ChannelSettings& lpsSettings);
    virtual KaErrors
    InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex, std::uint8_t bCalibrationIndex,
                                        K40::InputsAnalog_ChannelCalibration& lpsCalibration);
    // Channel and point are taken from the record.
    virtual KaErrors
    InputsAnalog_ChannelCalibration_Set(K40::InputsAnalog_ChannelCalibration& lpsCalibration);
    virtual KaErrors InputsAnalog_ChannelFunction_Count(std::int32_t& iCount);
    // Function entries that echo another index return index_out_of_range and stay unchanged.
    virtual KaErrors InputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                      K40::InputsAnalog_ChannelFunction& lpsFunction);
    virtual KaErrors InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                      K40::InputsBinary_ChannelSettings& lpsSettings);
    // Returns the device's status without storing it in the record.
    virtual KaErrors InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                      K40::InputsBinary_ChannelSettings& lpsSettings);
    virtual KaErrors InputsBinary_ChannelFunction_Count(std::int32_t& iCount);
    virtual KaErrors InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                      K40::InputsBinary_ChannelFunction& lpsFunction);
    // A reply for another channel returns index_out_of_range and is decoded all the same.
    virtual KaErrors OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                       K40::OutputsBinary_ChannelSettings& lpsSettings);
    virtual KaErrors OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                       K40::OutputsBinary_ChannelSettings& lpsSettings);
    virtual KaErrors OutputsBinary_ChannelFunction_Count(std::int32_t& iCount);
    virtual KaErrors OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                       K40::OutputsBinary_ChannelFunction& lpsFunction);
    virtual KaErrors OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                       K40::OutputsAnalog_ChannelSettings& lpsSettings);
    virtual KaErrors OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                       K40::OutputsAnalog_ChannelSettings& lpsSettings);
    virtual KaErrors OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount);
    virtual KaErrors OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                       K40::OutputsAnalog_ChannelFunction& lpsFunction);
    // The present states; with an error status the record stays as it was.
    virtual KaErrors Outputs_ActualStates_Get(K40::Outputs_ActualStates& lpsStates);

    // Device test (0x50, 0x51).
    virtual KaErrors Test_ErrorStates_Get(K40::ErrorStates& lpsStates);
    virtual KaErrors Test_ExecuteTest();

    // ---- Program-wide settings ----
    // Settings of all programs (0x70, 0x71).
    virtual KaErrors ProgramsGlobal_Settings_Get(K40::ProgramsGlobal_Settings& lpsSettings);
    virtual KaErrors ProgramsGlobal_Settings_Set(K40::ProgramsGlobal_Settings& lpsSettings);

    // State values of the running program (0x76).
    virtual KaErrors RunningProgram_StateValues_Get(K40::RunningProgram_StateValues& lpsValues);

    // ---- Programs and recordings ----
protected:
    // One part of a program at a time (0x80 to 0x87); the host moves whole
    // programs with ProgramOne_Get and ProgramOne_Set. A header is written to
    // its own bProgramNumber. A step or relay reply that echoes another
    // program or step gives index_read_invalid (unless its status reports an
    // error) and decodes nothing; a step read always leaves bStepIndex at the
    // step asked for.
    virtual KaErrors ProgramOne_Header_Get(std::uint8_t bProgramNumber, K40::ProgramOne_Header& lpsHeader);
    virtual KaErrors ProgramOne_Header_Set(K40::ProgramOne_Header& lpsHeader);
    virtual KaErrors ProgramOne_Step_Get(std::uint8_t bProgramNumber, std::uint8_t bStepNumber,
                                         K40::ProgramOne_Step& lpsStep);
    virtual KaErrors ProgramOne_Step_Set(std::uint8_t bProgramNumber, std::uint8_t bStepNumber,
                                         K40::ProgramOne_Step& lpsStep);
    virtual KaErrors ProgramOne_RelaysAll_Get(std::uint8_t bProgramNumber, K40::ProgramOne_RelaysAll& lpsRelays);
    virtual KaErrors ProgramOne_RelaysAll_Set(std::uint8_t bProgramNumber, K40::ProgramOne_RelaysAll& lpsRelays);

public:
    // The lock level of a program (0x83); the number travels as its low byte.
    virtual KaErrors ProgramOne_Lock_Set(std::uint32_t dwProgramNumber, Base::EAccessLevels prgLock);
    // A whole program: header, all 16 step slots, relays, under the progress
    // window ("reading/writing the program", 0..18) with the automatic
    // refresh stopped; both are restored on every exit. A part that fails is
    // tried once more; a second failure raises Exception_DeviceNotRespond
    // (what was read stays in lpcProgram, what was written stays written).
    // ProgramOne_Get returns no_errors. ProgramOne_Set writes steps and relays
    // to dwProgramNumber's low byte and the header to its own number; a header
    // answered with write_access_denied writes nothing more and is returned,
    // otherwise the result is the relay write's.
    virtual KaErrors ProgramOne_Get(std::uint32_t dwProgramNumber, K40::ProgramOne& lpcProgram);
    virtual KaErrors ProgramOne_Set(std::uint32_t dwProgramNumber, K40::ProgramOne& lpcProgram);

protected:
    // Steps of the recording operations: one block of the record store (0x92;
    // the address travels as its low 16 bits, most significant byte first),
    // and the directory change request (0x91).
    virtual KaErrors ProgramRecord_DataBlock_Get(std::uint32_t wAddress, K40::ProgramRecord_DataBlock& lpsBlock);
    virtual KaErrors ProgramRecord_Directory_Change(const K40::Wire::SProgramRecord_Directory_Change& lpsChange);

public:
    // Deleting or locking a recording directory entry (0x91).
    virtual KaErrors ProgramRecord_Directory_Delete(std::int32_t iIndex);
    virtual KaErrors ProgramRecord_Directory_Lock(std::int32_t iIndex, Base::EAccessLevels recLock);
    // A directory entry (0x90). An answer for another entry gives
    // index_out_of_range (also in lpsHeader.errors) and changes nothing else.
    virtual KaErrors ProgramRecord_Directory_Header_Get(std::int32_t iIndex,
                                                        K40::ProgramRecord_Directory_Header& lpsHeader);
    // A whole recording: the entry, then the store in blocks of 64 values,
    // taken apart into one series per recorded channel, under the progress
    // window ("reading the program recording", one step per block) with the
    // automatic refresh stopped. No part is tried twice: a lost header or
    // block raises Exception_DeviceNotRespond. Any other header result goes on
    // with the header as it stands and is returned. An entry with no channel
    // flagged reads no block.
    virtual KaErrors ProgramRecord_Directory_Get(std::int32_t iIndex, K40::ProgramRecord_Directory& lpsDirectory);

public:
    // Producer settings: the hardware fitted (0xE0, 0xE1). The read returns the
    // decoded status without storing it.
    virtual KaErrors ProducerSettings_Get(K40::ProducerSettings& lpsSettings);
    virtual KaErrors ProducerSettings_Set(K40::ProducerSettings& lpsSettings);
    // Device, printer and communication settings (0xA0..0xA5).
    virtual KaErrors DeviceGlobal_Settings_Get(K40::DeviceGlobal_Settings& lpsSettings);
    virtual KaErrors DeviceGlobal_Settings_Set(K40::DeviceGlobal_Settings& lpsSettings);
    virtual KaErrors DevicePrinter_Settings_Get(K40::DevicePrinter_Settings& lpsSettings);
    virtual KaErrors DevicePrinter_Settings_Set(K40::DevicePrinter_Settings& lpsSettings);
    virtual KaErrors DeviceCommunication_Settings_Get(K40::DeviceCommunication_Settings& lpsSettings);
    virtual KaErrors DeviceCommunication_Settings_Set(K40::DeviceCommunication_Settings& lpsSettings);
    // The baud-rate list (0xA6): a count, then entries 0 to count - 1. A failed
    // count exchange returns read_data_fail and leaves iCount as it was; an
    // entry that echoes another index gives index_out_of_range and stays unchanged.
    virtual KaErrors SerialCommunication_BaudRate_Count(std::int32_t& iCount);
    virtual KaErrors SerialCommunication_BaudRate_Get(std::int32_t iIndex, K40::SerialCommunication_BaudRate& lpsBaudRate);
    // Tracked values (0x62, 0x64, 0x65). A failed clearing exchange returns read_data_fail.
    virtual KaErrors Info_TrackedValues_GlobalAll_Get(K40::Info_TrackedValues_GlobalAll& lpsValues);
    virtual KaErrors Info_TrackedValues_Monitored_Get(K40::EInfoRecordType recType,
                                                      K40::Info_TrackedValues_Monitored& lpsValues);
    virtual KaErrors Info_TrackedValues_Clear(K40::EInfoRecordType recType);
    // Power-supply monitoring (0xA8..0xAA).
    virtual KaErrors PowerMeasure_Settings_Get(K40::PowerMeasure_Settings& lpsSettings);
    virtual KaErrors PowerMeasure_Settings_Set(K40::PowerMeasure_Settings& lpsSettings);
    virtual KaErrors PowerMeasure_Runtime_Get(K40::PowerMeasure_Runtime& lpsRuntime);
};

} // namespace Corvane::Controlers
