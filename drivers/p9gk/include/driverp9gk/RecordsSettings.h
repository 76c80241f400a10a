#pragma once

// Host records of the P9GK's device settings: what its family derivation
// says it can do, the producer settings (how the unit is equipped, with the
// model's capacities) and the serial communication settings.

#include <cstdint>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverp9gk/Enumerations.h"

namespace Corvane::Controlers::P9GK {

// The family-derivation byte of a P9GK's version record, decoded for the
// host. The driver itself never consults it: every operation is offered for
// every P9GK, and the device's answers decide.
struct FamilyDerivations {
    static constexpr std::uint8_t ControlMask = 0x07;
    static constexpr std::uint8_t AcquireBit = 0x08;
    static constexpr std::uint8_t RelayTimesBit = 0x10;
    static constexpr std::uint8_t ProcessStateBit = 0x20;

    std::uint8_t bFamilyDerivation = 0;

    constexpr FamilyDerivations() noexcept = default;
    constexpr explicit FamilyDerivations(std::uint8_t derivation) noexcept : bFamilyDerivation(derivation) {}

    // One value, program, calendar or equithermal; 5 to 7 as they come.
    constexpr EFamilyDerivationsControl ControlType() const noexcept {
        return static_cast<EFamilyDerivationsControl>(bFamilyDerivation & ControlMask);
    }
    // The device keeps measured records.
    constexpr bool CanAcquire() const noexcept { return (bFamilyDerivation & AcquireBit) != 0; }
    constexpr bool CanRecordRelayTimes() const noexcept { return (bFamilyDerivation & RelayTimesBit) != 0; }
    constexpr bool CanRecordProcessState() const noexcept {
        return (bFamilyDerivation & ProcessStateBit) != 0;
    }

    friend bool operator==(const FamilyDerivations&, const FamilyDerivations&) = default;
};
DRIVERBASE_FIELDS(FamilyDerivations, bFamilyDerivation);

// The equipment of the device, with the model's fixed capacities.
struct ProducerSettings {
    static constexpr std::int32_t Programs_Count = 0;
    static constexpr std::int32_t ProgramOne_Steps_Count = 0;
    static constexpr std::int32_t ProgramOne_Segments_Count = 0;
    static constexpr std::int32_t ProgramRecord_CountMax = 0;
    static constexpr std::int32_t TextLength_Max = 5;
    static constexpr std::uint8_t InputsAnalog_CountMin = 1, InputsAnalog_CountMax = 1;
    static constexpr std::uint8_t InputsBinary_CountMin = 0, InputsBinary_CountMax = 1;
    static constexpr std::uint8_t OutputsBinary_CountMin = 1, OutputsBinary_CountMax = 4;
    static constexpr std::uint8_t OutputsAnalog_CountMin = 0, OutputsAnalog_CountMax = 1;
    static constexpr std::uint8_t GroupsCount_Min = 1, GroupsCount_Max = 1;
    static constexpr std::uint8_t GroupsCount_InvalidIndex = 0xFF;

    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bInputsAnalog_Count = 0;
    std::uint8_t bInputsBinary_Count = 0;
    std::uint8_t bOutputsAnalog_Count = 0;
    std::uint8_t bOutputsBinary_Count = 0;
    ECommunicationMode conectionType = mode_none;
    // In bytes; the device reports it in units of 512 and a write never changes it.
    std::uint32_t dwSizeOfEEPROM = 0;

    std::int32_t InputsAnalog_Count() const noexcept { return bInputsAnalog_Count; }
    std::int32_t InputsBinary_Count() const noexcept { return bInputsBinary_Count; }
    std::int32_t OutputsAnalog_Count() const noexcept { return bOutputsAnalog_Count; }
    std::int32_t OutputsBinary_Count() const noexcept { return bOutputsBinary_Count; }

    friend bool operator==(const ProducerSettings&, const ProducerSettings&) = default;
};
DRIVERBASE_FIELDS(ProducerSettings, errors, bInputsAnalog_Count, bInputsBinary_Count, bOutputsAnalog_Count,
                  bOutputsBinary_Count, conectionType, dwSizeOfEEPROM);

// The device's place on the line: its address and the index of its rate in
// the baud-rate list.
struct DeviceCommunication_Settings {
    Base::KaErrors errors = Base::no_errors;
    std::uint8_t bAddress = 0;
    std::uint8_t bBaudRateIndex = 0;

    friend bool operator==(const DeviceCommunication_Settings&,
                           const DeviceCommunication_Settings&) = default;
};
DRIVERBASE_FIELDS(DeviceCommunication_Settings, errors, bAddress, bBaudRateIndex);

using SerialCommunication_BaudRate = Base::SerialCommunication_BaudRate;

} // namespace Corvane::Controlers::P9GK
