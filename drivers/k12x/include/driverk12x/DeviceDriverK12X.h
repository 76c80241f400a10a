#pragma once

#include <cstdint>
#include <vector>

#include "driverbase/DeviceDriverBase.h"
#include "driverk12x/Enumerations.h"
#include "driverk12x/Export.h"
#include "driverk12x/RecordsAccess.h"
#include "driverk12x/RecordsAcquire.h"
#include "driverk12x/RecordsCalendar.h"
#include "driverk12x/RecordsControl.h"
#include "driverk12x/RecordsDiagnostics.h"
#include "driverk12x/RecordsInputsOutputs.h"
#include "driverk12x/RecordsPrograms.h"
#include "driverk12x/RecordsRecordings.h"
#include "driverk12x/RecordsSettings.h"

namespace Corvane::Controlers {

namespace K12X {
struct RelayCodes;
}

// The driver of the K12X controller. Built from the host's generic driver
// once that one has identified a K12X: it takes over the channel, identifies
// the device again and reads the login states once, which sets LevelActive()
// from the serial line's login (a device that does not answer that read
// leaves it as the identification left it).
//
// Every operation is one exchange on the channel (the program relays and the
// whole programs are a few) and returns a KaErrors;
// host records are filled or read by reference. A read whose exchange fails
// returns read_data_fail and leaves the record as it was; a write or action
// whose exchange fails returns write_data_fail. Read replies carry a status
// byte at 0, decoded into the record's errors (ByteToErrorsReadSettings);
// writes are answered by one result byte (ByteToErrorsResult). Index
// arguments travel as their low byte. The driver checks neither fitted
// hardware nor the access level: the device's answers decide.
class DRIVERK12X_API DeviceDriverK12X : public DeviceDriverBase {
public:
    // Published with the model; no operation uses it.
    static constexpr std::int32_t SSR_FUNCT_COUNT = 6;

    explicit DeviceDriverK12X(DeviceDriverBase& lpcCommanderBase);
    ~DeviceDriverK12X() override;

    // ---- Access levels (0xF0..0xF5) ----
    // A login or logout that gets an answer sets LevelActive() to the level
    // the device reports, whatever the result; without an answer both the
    // result and lpsLogResult.errors are write_data_fail. Passwords reach
    // the trace hook masked.
    virtual KaErrors AccessLevel_Login(K12X::AccessLevelOne_Password& lpsPassword,
                                       K12X::AccessLevel_LogResult& lpsLogResult);
    // A login at level 0 with password 0.
    virtual KaErrors AccessLevel_Logout();
    virtual KaErrors AccessLevelOne_Password_Set(K12X::AccessLevelOne_Password& lpsPassword);
    // Front panel and serial line; LevelActive() takes the serial line's level.
    virtual KaErrors AccessLevel_LogsStates_Get(K12X::AccessLevel_LogsStates& lpsStates);
    // The validity times are not carried: a read leaves them as they were.
    virtual KaErrors AccessLevelOne_Settings_Get(Base::EAccessLevels eLevel,
                                                 K12X::AccessLevelOne_Settings& lpsSettings);
    virtual KaErrors AccessLevelOne_Settings_Set(K12X::AccessLevelOne_Settings& lpsSettings);

    // ---- Control parameters (0x26, 0x27) ----
    // Only group 0 exists: another group returns index_out_of_range without
    // an exchange; a reply echoing another group gives index_out_of_range in
    // errors, decoded all the same. iAllowedValueDelay_Fall is carried
    // neither way.
    virtual KaErrors ControlParam_Group_Settings_Get(std::uint8_t bGroupIndex,
                                                     K12X::ControlParam_Group_Settings& lpsGroup);
    // Byte 0 of the request is the low byte of lpsGroup.errors (0 after a
    // clean read); the group number is the record's, unchecked.
    virtual KaErrors ControlParam_Group_Settings_Set(K12X::ControlParam_Group_Settings& lpsGroup);

    // ---- Producer settings (0xE0, 0xE1) ----
    virtual KaErrors ProducerSettings_Get(K12X::ProducerSettings& lpsSettings);
    virtual KaErrors ProducerSettings_Set(K12X::ProducerSettings& lpsSettings);

    // ---- Inputs and outputs (0x30..0x4D) ----
    // The lists (sensor table, function lists) are a count, then entries 0 to
    // count - 1. A failed count exchange returns read_data_fail and leaves
    // iCount as it was.
    virtual KaErrors InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount);
    // An entry the device marks as missing sets only bIndex and returns
    // index_out_of_range; one that echoes another index changes nothing and
    // returns index_out_of_range.
    virtual KaErrors
    InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                           K12X::InputsAnalog_SensorParametersTable& lpsTable);
    // Settings reads compare the channel echoed with the one asked for: a
    // different one gives index_out_of_range in errors, and the reply is
    // decoded all the same. Settings writes send the index argument as the
    // channel, not the record's bChannelIndex.
    virtual KaErrors InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                      K12X::InputsAnalog_ChannelSettings& lpsSettings);
    virtual KaErrors InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                      K12X::InputsAnalog_ChannelSettings& lpsSettings);
    // A reply that echoes another channel or point returns
    // index_out_of_range and leaves the record as it was.
    virtual KaErrors
    InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex, std::uint8_t bCalibrationIndex,
                                        K12X::InputsAnalog_ChannelCalibration& lpsCalibration);
    // Channel and point are taken from the record.
    virtual KaErrors
    InputsAnalog_ChannelCalibration_Set(K12X::InputsAnalog_ChannelCalibration& lpsCalibration);
    virtual KaErrors InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                      K12X::InputsBinary_ChannelSettings& lpsSettings);
    virtual KaErrors InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                      K12X::InputsBinary_ChannelSettings& lpsSettings);
    // Needs the device's out-of-range answer (0xFD in reply byte 1);
    // otherwise iCount is 0 and the result operation_fail.
    virtual KaErrors InputsBinary_ChannelFunction_Count(std::int32_t& iCount);
    // List entries that echo another index return index_out_of_range and
    // stay unchanged; the binary input's entries return their result byte.
    virtual KaErrors InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                      K12X::InputsBinary_ChannelFunction& lpsFunction);
    virtual KaErrors OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                       K12X::OutputsBinary_ChannelSettings& lpsSettings);
    virtual KaErrors OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                       K12X::OutputsBinary_ChannelSettings& lpsSettings);
    virtual KaErrors OutputsBinary_ChannelFunction_Count(std::int32_t& iCount);
    virtual KaErrors OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                       K12X::OutputsBinary_ChannelFunction& lpsFunction);
    virtual KaErrors OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                       K12X::OutputsAnalog_ChannelSettings& lpsSettings);
    virtual KaErrors OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                       K12X::OutputsAnalog_ChannelSettings& lpsSettings);
    virtual KaErrors
    OutputsAnalog_ChannelCalibration_Get(std::int32_t iIndex,
                                         K12X::OutputsAnalog_ChannelCalibration& lpsCalibration);
    virtual KaErrors
    OutputsAnalog_ChannelCalibration_Set(std::int32_t iIndex,
                                         K12X::OutputsAnalog_ChannelCalibration& lpsCalibration);
    virtual KaErrors OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount);
    virtual KaErrors OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                       K12X::OutputsAnalog_ChannelFunction& lpsFunction);

    // ---- Communication settings and the baud-rate list (0xA4..0xA6) ----
    virtual KaErrors DeviceCommunication_Settings_Get(K12X::DeviceCommunication_Settings& lpsSettings);
    virtual KaErrors DeviceCommunication_Settings_Set(K12X::DeviceCommunication_Settings& lpsSettings);
    virtual KaErrors SerialCommunication_BaudRate_Count(std::int32_t& iCount);
    // The device sends the rate in tens ("1920"); szText gets the "0" appended.
    virtual KaErrors SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                      K12X::SerialCommunication_BaudRate& lpsBaudRate);

    // ---- Acquisition: settings, units, measured records (0xB0..0xB6) ----
    virtual KaErrors Acquire_Settings_Get(K12X::Acquire_Settings& lpsSettings);
    virtual KaErrors Acquire_Settings_Set(K12X::Acquire_Settings& lpsSettings);
    // The device answers the count query with the status index_out_of_range
    // and the count in byte 1; any other status gives operation_fail and
    // leaves iCount as it was.
    virtual KaErrors Acquire_Settings_Unit_Count(std::int32_t& iCount);
    // The echoed index must equal the whole argument (so an index of 256 or
    // more never matches): otherwise index_out_of_range and the unit stays
    // as it was. On a match the decoded status is returned.
    virtual KaErrors Acquire_Settings_Unit_Get(std::int32_t iIndex, K12X::Acquire_Settings_Unit& lpsUnit);
    // A reply that echoes another record gives index_out_of_range in errors
    // and as the result, decoded all the same.
    virtual KaErrors Acquire_MeasuredRecord_Get(std::int32_t iIndex, K12X::Acquire_MeasuredRecord& lpsRecord);
    virtual KaErrors Acquire_MeasuredRecord_Clear(std::int32_t iIndex);
    // Fills the three indexes and builds the list; returns the decoded status.
    virtual KaErrors Acquire_MeasuredRecordIndexes_Get(K12X::Acquire_MeasuredRecordIndexes& lpsIndexes);

    // ---- Programs (0x80..0x87) ----
    // The program number travels as given; the driver does not check it
    // against the device's 100 programs.
    virtual KaErrors ProgramOne_Header_Get(std::uint8_t bProgramNumber, K12X::ProgramOne_Header& lpsHeader);
    // Written to the header's own bProgramNumber.
    virtual KaErrors ProgramOne_Header_Set(K12X::ProgramOne_Header& lpsHeader);
    // Sent to the arguments' program and slot, not the step's own numbers.
    virtual KaErrors ProgramOne_Step_Set(std::uint8_t bProgramNumber, std::uint8_t bStepNumber,
                                         K12X::ProgramOne_Step& lpsStep);
    // Accepted only when the reply echoes program and slot; otherwise nothing
    // is copied and errors becomes index_read_invalid, unless it already
    // holds a failure, which is kept.
    virtual KaErrors ProgramOne_Step_Get(std::uint8_t bProgramNumber, std::uint8_t bStepNumber,
                                         K12X::ProgramOne_Step& lpsStep);
    // One exchange per relay, 0 to 3. A lost exchange returns read_data_fail
    // at once (the relays before it are read), a reply echoing another
    // program or relay index_read_invalid at once, nothing of it taken and
    // its exchange counted as failed; the relays' status bytes are
    // not evaluated, and the result is lpsRelays.errors, which the read leaves
    // as it was.
    virtual KaErrors ProgramOne_RelaysAll_Get(std::uint8_t bProgramNumber, K12X::ProgramOne_RelaysAll& lpsRelays);
    // One exchange per relay, 0 to 3, each to the relay's own bRelayIndex. A
    // lost exchange returns write_data_fail at once. Each answer is decoded on
    // its own: the result is the first that reports a failure, else the first
    // that is not no_errors (data_record_corrupted), else no_errors.
    virtual KaErrors ProgramOne_RelaysAll_Set(std::uint8_t bProgramNumber, K12X::ProgramOne_RelaysAll& lpsRelays);
    // The whole program (header, all nine slots whatever the step count, the
    // four relays) as one long transfer: the automatic refresh is stopped and
    // a progress window (0..11, shown when ShowProgress is true) is open for
    // its duration, both restored on every exit. A part that fails is tried
    // once more; a second failure raises Exception_DeviceNotRespond, with
    // what was read kept in lpcProgram. The program number is the low byte.
    virtual KaErrors ProgramOne_Get(std::uint32_t dwProgramNumber, K12X::ProgramOne& lpcProgram, bool ShowProgress);
    virtual KaErrors ProgramOne_Get(std::uint32_t dwProgramNumber, K12X::ProgramOne& lpcProgram);
    // The same for writing. Steps and relays go to the low byte of
    // dwProgramNumber, the header to its own bProgramNumber. Only a lost
    // header write is tried again; a header refused with write_access_denied
    // ends the transfer with that result and nothing else written; any other
    // answer lets it go on. The result is the relays' write.
    virtual KaErrors ProgramOne_Set(std::uint32_t dwProgramNumber, K12X::ProgramOne& lpcProgram, bool ShowProgress);
    virtual KaErrors ProgramOne_Set(std::uint32_t dwProgramNumber, K12X::ProgramOne& lpcProgram);

    // ---- Program recordings (0x90..0x94) ----
    // An echo of another record gives index_out_of_range in errors and as
    // the result, with nothing else copied.
    virtual KaErrors ProgramRecord_Directory_Header_Get(std::int32_t iRecordIndex,
                                                        K12X::ProgramRecord_Directory_Header& lpsHeader);
    // The 16 values of one block appended to the cleared list; the status
    // byte is not evaluated (no_errors whenever a reply came).
    virtual KaErrors ProgramRecord_DataBlock_Get(std::uint8_t bRecIndex, std::uint8_t bBlockIndex,
                                                 std::vector<std::int16_t>& alData);
    // The block with its status in errors, which is returned.
    virtual KaErrors ProgramRecord_DataBlock_Get(std::uint8_t bRecIndex, std::uint8_t bBlockIndex,
                                                 K12X::ProgramRecord_DataBlock& lpsBlock);
    // The header, then for a finished or running recording its values block
    // by block, as one long transfer: the automatic refresh is stopped and a
    // progress window (0 to wLength / 16 + 2) is open for its duration, both
    // restored on every exit. A header that does not read cleanly is
    // returned before anything else happens. A lost block ends the read with
    // read_data_fail, the blocks before it kept; it is not tried again.
    // Block indexes are one byte: a recording longer than 256 blocks (4096
    // values) gives its first 4096 values and index_out_of_range, and
    // lpsRecords.IsCut() tells it from a refused header.
    virtual KaErrors ProgramRecord_Get(std::int32_t iRecordIndex, K12X::ProgramRecords& lpsRecords);
    virtual KaErrors ProgramRecord_Directory_Delete(std::int32_t iIndex);

    // ---- Settings of all programs (0x70, 0x71) ----
    virtual KaErrors ProgramsGlobal_Settings_Get(K12X::ProgramsGlobal_Settings& lpsSettings);
    virtual KaErrors ProgramsGlobal_Settings_Set(K12X::ProgramsGlobal_Settings& lpsSettings);

    // ---- Diagnostics (0x50, 0x51) ----
    virtual KaErrors Test_ErrorStates_Get(K12X::ErrorStates& lpsStates);
    virtual KaErrors Test_ExecuteTest();

private:
    // The program relays' function codes: the device numbers only six
    // functions. Any other host function goes out as 0; a code above 5
    // reads as none.
    static K12X::ERelayProgramFunctions RelayFunction_FromMcu(std::uint8_t bFunction) noexcept;
    static std::uint8_t RelayFunction_ToMcu(K12X::ERelayProgramFunctions function) noexcept;

    friend struct K12X::RelayCodes;
};

} // namespace Corvane::Controlers
