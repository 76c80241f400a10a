#pragma once

#include <cstdint>

#include "driverbase/DeviceDriverBase.h"
#include "driverp9gk/Enumerations.h"
#include "driverp9gk/Export.h"
#include "driverp9gk/RecordsAccess.h"
#include "driverp9gk/RecordsControl.h"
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
    // an exchange, and the record stays as it was.
    virtual KaErrors ControlParam_Group_Settings_Get(std::uint8_t bGroupIndex,
                                                     P9GK::ControlParam_Group_Settings& lpsParam);
    // Byte 0 of the request is the low byte of lpsParam.errors (0 after a
    // clean read); the group number is the record's, unchecked.
    virtual KaErrors ControlParam_Group_Settings_Set(P9GK::ControlParam_Group_Settings& lpsParam);

    // ---- Producer settings (0xE0, 0xE1) ----
    // The EEPROM size is read only: a write sends 0 in its place.
    virtual KaErrors ProducerSettings_Get(P9GK::ProducerSettings& lpsParam);
    virtual KaErrors ProducerSettings_Set(P9GK::ProducerSettings& lpsParam);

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
};

} // namespace Corvane::Controlers
