#pragma once

#include <cstdint>

#include "driverbase/DeviceDriverBase.h"
#include "driverp9gk/Enumerations.h"
#include "driverp9gk/Export.h"
#include "driverp9gk/RecordsAccess.h"
#include "driverp9gk/RecordsAcquisition.h"
#include "driverp9gk/RecordsCalendar.h"
#include "driverp9gk/RecordsControl.h"
#include "driverp9gk/RecordsInputsOutputs.h"
#include "driverp9gk/RecordsSettings.h"

namespace Corvane::Controlers {

// The driver of the P9GK controller, the member of the P9 family that speaks
// the main frame. Built from the host's generic driver once that one has
// identified a P9GK: it takes over the channel, identifies the device again
// (which also sets the channel's byte order) and reads the login states once,
// which sets LevelActive() from the serial line's login (a device that does
// not answer that read leaves it as the identification left it). Built from
// a driver whose channel is closed, it is a driver whose every exchange fails
// cleanly.
//
// Every operation is one exchange on the channel and returns a KaErrors;
// host records are filled or read by reference. A read whose exchange fails
// returns read_data_fail and leaves the record as it was; a write whose
// exchange fails returns write_data_fail. Read replies carry a status byte at
// 0, decoded into the record's errors (ByteToErrorsReadSettings), and the
// fields are decoded whatever it says; writes are answered by one result
// byte (ByteToErrorsResult) and never change the caller's record. Index
// arguments travel as their low byte. The driver checks neither the family
// derivation (FamilyDerivations) nor the access level: the device's answers
// decide.
class DRIVERP9GK_API DeviceDriverP9GK : public DeviceDriverBase {
public:
    explicit DeviceDriverP9GK(DeviceDriverBase& lpcCommanderBase);
    ~DeviceDriverP9GK() override;

    // What the device's family derivation (from its version reply) says it can do.
    P9GK::FamilyDerivations FamilyDerivation() const noexcept {
        return P9GK::FamilyDerivations(deviceVersion.bFamilyDerivation);
    }

    // ---- Access levels (0xF0..0xF5) ----
    // A login or logout that gets an answer sets LevelActive() to the level
    // the device reports, whatever the result; without an answer both the
    // result and lpsLogResult.errors are write_data_fail and LevelActive()
    // stays. Passwords reach the trace hook masked.
    virtual KaErrors AccessLevel_Login(P9GK::AccessLevelOne_Password& lpsPassword,
                                       P9GK::AccessLevel_LogResult& lpsLogResult);
    // A login at level 0 with password 0.
    virtual KaErrors AccessLevel_Logout();
    virtual KaErrors AccessLevelOne_Password_Set(P9GK::AccessLevelOne_Password& lpsPassword);
    // Front panel and serial line; LevelActive() takes the serial line's level.
    virtual KaErrors AccessLevel_LogsStates_Get(P9GK::AccessLevel_LogsStates& lpsStates);
    virtual KaErrors AccessLevelOne_Settings_Get(Base::EAccessLevels eLevel,
                                                 P9GK::AccessLevelOne_Settings& lpsParam);
    virtual KaErrors AccessLevelOne_Settings_Set(P9GK::AccessLevelOne_Settings& lpsParam);

    // ---- Control parameters (0x26, 0x27) ----
    // Only group 0 exists: another group returns index_out_of_range without
    // an exchange, and the record stays as it was; a reply echoing another
    // group gives index_out_of_range in errors, decoded all the same.
    virtual KaErrors ControlParam_Group_Settings_Get(std::uint8_t bGroupIndex,
                                                     P9GK::ControlParam_Group_Settings& lpsParam);
    // Byte 0 of the request is the low byte of lpsParam.errors (0 after a
    // clean read); the group number is the record's, unchecked.
    virtual KaErrors ControlParam_Group_Settings_Set(P9GK::ControlParam_Group_Settings& lpsParam);

    // ---- Producer settings (0xE0, 0xE1) ----
    // The EEPROM size is read only: a write sends 0 in its place.
    virtual KaErrors ProducerSettings_Get(P9GK::ProducerSettings& lpsParam);
    virtual KaErrors ProducerSettings_Set(P9GK::ProducerSettings& lpsParam);

    // ---- Inputs and outputs (0x30..0x4D) ----
    // The index argument is the channel: in the read request, and at byte 1
    // of a settings write (the record's bChannelIndex is not sent). A
    // channel read whose reply echoes another channel returns
    // index_out_of_range and still fills the record, the echo included.
    // Floats travel as their bit patterns, unchanged.

    // The count in reply byte 0, whatever else the reply holds.
    virtual KaErrors InputsAnalog_SensorParametersTable_Count(std::int32_t& iCount);
    // An entry that echoes another index changes nothing; one the device
    // marks as missing sets only bIndex. Both return index_out_of_range.
    virtual KaErrors
    InputsAnalog_SensorParametersTable_Get(std::int32_t iIndex,
                                           P9GK::InputsAnalog_SensorParametersTable& lpsTable);
    virtual KaErrors InputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                      P9GK::InputsAnalog_ChannelSettings& lpsParam);
    virtual KaErrors InputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                      P9GK::InputsAnalog_ChannelSettings& lpsParam);
    // Any point is asked for (CalibrationIndex_Max is the host's); a reply
    // that echoes another channel or point returns index_out_of_range and
    // leaves the record as it was.
    virtual KaErrors
    InputsAnalog_ChannelCalibration_Get(std::uint8_t bChannelIndex, std::uint8_t bCalibrationIndex,
                                        P9GK::InputsAnalog_ChannelCalibration& lpsCalibration);
    // Sends the record's own channel, point and valid flag.
    virtual KaErrors
    InputsAnalog_ChannelCalibration_Set(P9GK::InputsAnalog_ChannelCalibration& lpsCalibration);
    virtual KaErrors InputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                      P9GK::InputsBinary_ChannelSettings& lpsParam);
    virtual KaErrors InputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                      P9GK::InputsBinary_ChannelSettings& lpsParam);
    // The device answers the count request with index_out_of_range in its
    // result byte: that gives no_errors. Any other result sets iCount to 0
    // and returns operation_fail.
    virtual KaErrors InputsBinary_ChannelFunction_Count(std::int32_t& iCount);
    // The entry's own result byte is the result; an entry that echoes
    // another index returns index_out_of_range and leaves the record.
    virtual KaErrors InputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                      P9GK::InputsBinary_ChannelFunction& lpsFunction);
    virtual KaErrors OutputsBinary_ChannelSettings_Get(std::int32_t iIndex,
                                                       P9GK::OutputsBinary_ChannelSettings& lpsParam);
    virtual KaErrors OutputsBinary_ChannelSettings_Set(std::int32_t iIndex,
                                                       P9GK::OutputsBinary_ChannelSettings& lpsParam);
    virtual KaErrors OutputsBinary_ChannelFunction_Count(std::int32_t& iCount);
    // An entry that echoes another index returns index_out_of_range and
    // leaves the record.
    virtual KaErrors OutputsBinary_ChannelFunction_Get(std::int32_t iIndex,
                                                       P9GK::OutputsBinary_ChannelFunction& lpsFunctions);
    virtual KaErrors OutputsAnalog_ChannelSettings_Get(std::int32_t iIndex,
                                                       P9GK::OutputsAnalog_ChannelSettings& lpsParam);
    virtual KaErrors OutputsAnalog_ChannelSettings_Set(std::int32_t iIndex,
                                                       P9GK::OutputsAnalog_ChannelSettings& lpsParam);
    virtual KaErrors OutputsAnalog_ChannelCalibration_Get(std::int32_t iIndex,
                                                          P9GK::OutputsAnalog_ChannelCalibration& lpsParam);
    virtual KaErrors OutputsAnalog_ChannelCalibration_Set(std::int32_t iIndex,
                                                          P9GK::OutputsAnalog_ChannelCalibration& lpsParam);
    virtual KaErrors OutputsAnalog_ChannelFunction_Count(std::int32_t& iCount);
    // As the relays' list.
    virtual KaErrors OutputsAnalog_ChannelFunction_Get(std::int32_t iIndex,
                                                       P9GK::OutputsAnalog_ChannelFunction& lpsFunctions);

    // ---- Communication settings and the baud-rate list (0xA4..0xA6) ----
    virtual KaErrors DeviceCommunication_Settings_Get(P9GK::DeviceCommunication_Settings& lpsParam);
    virtual KaErrors DeviceCommunication_Settings_Set(P9GK::DeviceCommunication_Settings& lpsParam);
    // The count in reply byte 0, whatever else the reply holds. A failed
    // exchange returns read_data_fail and leaves iCount as it was.
    virtual KaErrors SerialCommunication_BaudRate_Count(std::int32_t& iCount);
    // An entry that echoes another index returns index_out_of_range and
    // leaves the record as it was. The device sends the rate in tens
    // ("1920"); szText gets the "0" appended.
    virtual KaErrors SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                      P9GK::SerialCommunication_BaudRate& lpsRates);

    // ---- Acquisition (0xB0..0xB6) ----
    virtual KaErrors Acquire_Settings_Get(P9GK::Acquire_Settings& lpsParam);
    virtual KaErrors Acquire_Settings_Set(P9GK::Acquire_Settings& lpsParam);
    // Only the device's answer "no such unit" (0xFD) to the index 0xFF
    // carries the count; any other answer gives operation_fail and leaves
    // iCount as it was.
    virtual KaErrors Acquire_Settings_Unit_Count(std::int32_t& iCount);
    // The echoed index is compared with the whole of iIndex (so 256, sent as
    // 0, never matches): a difference gives index_out_of_range and leaves
    // the record as it was. Otherwise the decoded status.
    virtual KaErrors Acquire_Settings_Unit_Get(std::int32_t iIndex, P9GK::Acquire_Settings_Unit& lpsParam);
    // A reply that echoes another record gives index_out_of_range in errors
    // and as the result, decoded all the same.
    virtual KaErrors Acquire_MeasuredRecord_Get(std::int32_t iIndex, P9GK::Acquire_MeasuredRecord& lpsParam);
    virtual KaErrors Acquire_MeasuredRecord_Clear(std::int32_t iIndex);
    // Fills the three indexes and makes Indexes from them; the device's
    // status is returned (the record keeps none).
    virtual KaErrors Acquire_MeasuredRecordIndexes_Get(P9GK::Acquire_MeasuredRecordIndexes& lpsParam);

    // ---- Calendar (0xC0..0xC5) ----
    // None of the calendar reads compares the echoed index: it becomes the
    // record's own index (so a data item read then written goes where the
    // device said it came from).
    virtual KaErrors Calendar_Settings_Get(P9GK::Calendar_Settings& lpsParam);
    virtual KaErrors Calendar_Settings_Set(P9GK::Calendar_Settings& lpsParam);
    // The count, then every entry: lpsTable.items becomes a new array of that
    // many slots. A count that fails (or is answered with no count) is
    // returned and the table stays as it was. An entry that gets no answer
    // returns read_data_fail, its slot and the later ones left empty; a
    // device status stays in its entry.
    virtual KaErrors CalendarTable_Get(P9GK::CalendarTable& lpsTable);
    // Every entry in array order, each to its own bIndex_This; the first
    // result that is not no_errors is returned at once. A table without an
    // array sends nothing, and an empty slot stops the write there: both
    // give operation_fail.
    virtual KaErrors CalendarTable_Set(P9GK::CalendarTable& lpsTable);
    // Counts: only the device's answer "no such entry" (0xFD) to the index
    // 0xFF carries the count (at byte 1) and gives no_errors. Any other
    // result, no_errors included, is returned as it is and iCount stays as
    // it was.
    virtual KaErrors CalendarTable_Items_Count(std::int32_t& iCount);
    // An entry or item read by its index must echo it (byte 1), unless the
    // device answers "no such entry": a reply for another one is
    // read_data_fail with nothing taken, its exchange counted as failed (the
    // channel's report: a reply for another item).
    virtual KaErrors CalendarTable_Item_Get(std::int32_t iIndex, P9GK::CalendarTable_Item& lpsParam);
    virtual KaErrors CalendarTable_Item_Set(P9GK::CalendarTable_Item& lpsParam);
    virtual KaErrors CalendarData_Item_Count(std::int32_t& iCount);
    // Asks for the item's own Index_This.
    virtual KaErrors CalendarData_Item_Get(P9GK::CalendarData_Item& lpsParam);
    virtual KaErrors CalendarData_Item_Set(P9GK::CalendarData_Item& lpsParam);
};

} // namespace Corvane::Controlers
