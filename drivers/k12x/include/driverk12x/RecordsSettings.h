#pragma once

// Host records of the K12X's device settings: the producer settings (how the
// unit is equipped, with the model's capacities) and the serial
// communication settings.

#include <cstdint>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"

namespace Corvane::Controlers::K12X {

enum EInputType : std::int32_t {
    input_r300 = 0,
    input_r3000 = 1,
    input_voltage = 2,
    input_current = 3,
};

enum ECommunicationMode : std::int32_t {
    mode_none = 0,
    mode_rs232 = 1,
    mode_rs485 = 2,
    mode_max_index = 3,
};

// How the unit is equipped. The constants are the K12X model's capacities;
// the driver never checks the fields against them.
struct ProducerSettings {
    static constexpr std::int32_t Programs_Count = 100;
    static constexpr std::int32_t ProgramOne_Steps_Count = 8;
    static constexpr std::int32_t ProgramOne_Segments_Count = 8;
    static constexpr std::int32_t ProgramRecord_CountMax = 4;
    static constexpr std::int32_t TextLength_Max = 5;
    static constexpr std::uint8_t InputsAnalog_CountMin = 1, InputsAnalog_CountMax = 1;
    static constexpr std::uint8_t InputsBinary_CountMin = 0, InputsBinary_CountMax = 1;
    static constexpr std::uint8_t OutputsBinary_CountMin = 1, OutputsBinary_CountMax = 4;
    static constexpr std::uint8_t OutputsAnalog_CountMin = 0, OutputsAnalog_CountMax = 1;
    static constexpr std::uint8_t GroupsCount_Min = 1, GroupsCount_Max = 1;
    static constexpr std::uint8_t GroupsCount_InvalidIndex = 0xFF;

    Base::KaErrors errors = Base::no_errors;
    EInputType bInputType = input_r300;
    std::uint8_t bInputsAnalog_Count = 0;
    std::uint8_t bInputsBinary_Count = 0;
    std::uint8_t bOutputsAnalog_Count = 0;
    std::uint8_t bOutputsBinary_Count = 0;
    ECommunicationMode conectionType = mode_none;
    std::uint8_t bRecordsAvailable = 0; // non-zero: program recordings are available

    std::int32_t InputsAnalog_Count() const noexcept { return bInputsAnalog_Count; }
    std::int32_t InputsBinary_Count() const noexcept { return bInputsBinary_Count; }
    std::int32_t OutputsAnalog_Count() const noexcept { return bOutputsAnalog_Count; }
    std::int32_t OutputsBinary_Count() const noexcept { return bOutputsBinary_Count; }

    friend bool operator==(const ProducerSettings&, const ProducerSettings&) = default;
};
DRIVERBASE_FIELDS(ProducerSettings, errors, bInputType, bInputsAnalog_Count, bInputsBinary_Count,
                  bOutputsAnalog_Count, bOutputsBinary_Count, conectionType, bRecordsAvailable);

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

} // namespace Corvane::Controlers::K12X
