#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driverbase/Export.h"
#include "driverbase/FamilyCodes.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "hostcontrols/KaTypes.h"
#include "portlink/Clock.h"

namespace Corvane::Controlers {

// The member's name ("k40"), or an empty view for a code that is not listed.
DRIVERBASE_API std::string_view DevicesFamily_Name(DevicesFamily family) noexcept;

} // namespace Corvane::Controlers

namespace Corvane::Controlers::Base {

enum EAccessLevels : std::int32_t {
    unlocked = 0,
    level_logout = 0,
    level_staff = 1,
    level_programs = 2,
    level_technology = 3,
    level_service = 4,
    first_with_forbiden_password_change = 4,
    level_producer = 5,
    level_max_index = 6,
};

enum ESensorConvertionTypes : std::int32_t {
    convertion_none = 0,
    convertion_linear = 1,
    convertion_quadratic = 2,
    convertion_sqrt = 3,
    convertion_byTable = 4,
    convertion_last_changealbe = 4, // the last kind that may be chosen
};

// Process-control commands, sent as one byte.
enum EInteroperabilityCommands : std::int32_t {
    answer = 0,
    process_run = 1,
    process_stop = 2,
    process_goto = 3,
    process_terminate = 4,
    process_run_record = 5,
    process_run_print = 6,
    process_delayed_run = 7,
};

struct Identification_DeviceVersion {
    std::uint8_t bVersionMajor = 0;
    std::uint16_t wVersionMinor = 0;
    std::uint8_t bFamilyDerivation = 0;
    DevicesFamily deviceFamily = none;
    std::uint8_t bInterfaceCommon = 0;
    std::uint8_t bInterfaceDerivation = 0;
    // The command set's name: always its 8 characters once read, zero
    // characters included.
    std::string lpszInterfaceName;

    friend bool operator==(const Identification_DeviceVersion&,
                           const Identification_DeviceVersion&) = default;
};
DRIVERBASE_FIELDS(Identification_DeviceVersion, bVersionMajor, wVersionMinor, bFamilyDerivation, deviceFamily,
                  bInterfaceCommon, bInterfaceDerivation, lpszInterfaceName);

// The device's capacities.
struct Identification_DeviceConfiguration {
    std::uint8_t bInputsAnalog_Count_Min = 0;
    std::uint8_t bInputsAnalog_Count_Max = 0;
    std::uint8_t bInputsAnalog_Types_Count = 0;
    std::uint8_t bInputsBinary_Count_Min = 0;
    std::uint8_t bInputsBinary_Count_Max = 0;
    std::uint8_t bOutputsBinary_Count_Min = 0;
    std::uint8_t bOutputsBinary_Count_Max = 0;
    std::uint8_t bOutputsAnalog_Count_Min = 0;
    std::uint8_t bOutputsAnalog_Count_Max = 0;
    std::uint8_t bPrograms_Count = 0;
    std::uint8_t bProgramsOne_Segments = 0;
    std::uint8_t bProgramsOne_Steps = 0;
    std::uint8_t bRecordDirectoryItems = 0;
    std::uint8_t bDeviceFunctionality = 0;
    std::uint32_t dwMaximalSerialSpeed = 0; // the highest baud rate the device supports

    friend bool operator==(const Identification_DeviceConfiguration&,
                           const Identification_DeviceConfiguration&) = default;
};
DRIVERBASE_FIELDS(Identification_DeviceConfiguration, bInputsAnalog_Count_Min, bInputsAnalog_Count_Max,
                  bInputsAnalog_Types_Count, bInputsBinary_Count_Min, bInputsBinary_Count_Max,
                  bOutputsBinary_Count_Min, bOutputsBinary_Count_Max, bOutputsAnalog_Count_Min,
                  bOutputsAnalog_Count_Max, bPrograms_Count, bProgramsOne_Segments, bProgramsOne_Steps,
                  bRecordDirectoryItems, bDeviceFunctionality, dwMaximalSerialSpeed);

struct Identification_SerialNumber {
    std::uint32_t dwNumber = 0;
    std::uint32_t dwTime = 0; // device time value stored with the number

    Identification_SerialNumber() = default;
    explicit Identification_SerialNumber(std::uint32_t number) noexcept : dwNumber(number) {}

    friend bool operator==(const Identification_SerialNumber&, const Identification_SerialNumber&) = default;
};
DRIVERBASE_FIELDS(Identification_SerialNumber, dwNumber, dwTime);

struct Identification_NetAddress {
    // The addresses a device may be given.
    static constexpr KaTypes::MinMaxBYTE AddressRange{0, 240};

    std::uint8_t bAddress = 0;

    Identification_NetAddress() = default;
    explicit Identification_NetAddress(std::uint8_t address) noexcept : bAddress(address) {}

    friend bool operator==(const Identification_NetAddress&, const Identification_NetAddress&) = default;
};
DRIVERBASE_FIELDS(Identification_NetAddress, bAddress);

// One entry of a model's list of selectable line speeds.
struct SerialCommunication_BaudRate {
    std::string szText;
    std::uint8_t bLow = 0;
    std::uint8_t bHigh = 0;

    friend bool operator==(const SerialCommunication_BaudRate&,
                           const SerialCommunication_BaudRate&) = default;
};
DRIVERBASE_FIELDS(SerialCommunication_BaudRate, szText, bLow, bHigh);

// The outcome of a login.
struct AccessLevel_LogResult {
    KaErrors errors = no_errors;
    EAccessLevels level = level_logout;

    friend bool operator==(const AccessLevel_LogResult&, const AccessLevel_LogResult&) = default;
};
DRIVERBASE_FIELDS(AccessLevel_LogResult, errors, level);

// The device's running process.
struct Interoperability_ProcessState {
    static constexpr std::uint8_t ProcessIsDone = 0xFF; // bProcessEtap once the process has finished

    EInteroperabilityCommands command = answer;
    std::uint8_t bAuxCommand = 0;
    std::uint8_t bProcessNumber = 0;
    std::uint8_t bProcessEtap = 0;
    KaErrors errors = no_errors;
    std::uint8_t bReserved = 0;
    std::uint32_t dwTotalTime = 0; // seconds since the process started
    std::uint32_t dwEtapTime = 0;  // seconds since the current stage started

    friend bool operator==(const Interoperability_ProcessState&,
                           const Interoperability_ProcessState&) = default;
};
DRIVERBASE_FIELDS(Interoperability_ProcessState, command, bAuxCommand, bProcessNumber, bProcessEtap, errors,
                  bReserved, dwTotalTime, dwEtapTime);

struct Interoperability_ProcesValue_Header {
    std::uint32_t dwSecTime = 0;
    KaErrors errors = no_errors;
    std::uint8_t bProcessState = 0;
    std::uint8_t bActiveProccess = 0;

    friend bool operator==(const Interoperability_ProcesValue_Header&,
                           const Interoperability_ProcesValue_Header&) = default;
};
DRIVERBASE_FIELDS(Interoperability_ProcesValue_Header, dwSecTime, errors, bProcessState, bActiveProccess);

// One control loop's measured and target value.
struct Interoperability_ProcesValue_OneBand {
    bool bfActive = false;
    float rValueMeasured = 0.0f;
    float rValueTarget = 0.0f;

    friend bool operator==(const Interoperability_ProcesValue_OneBand&,
                           const Interoperability_ProcesValue_OneBand&) = default;
};
DRIVERBASE_FIELDS(Interoperability_ProcesValue_OneBand, bfActive, rValueMeasured, rValueTarget);

struct DRIVERBASE_API Interoperability_ProcesValues {
    Interoperability_ProcesValue_Header header;
    // Absent until filled; once filled, one entry per band the device reported.
    std::optional<std::vector<Interoperability_ProcesValue_OneBand>> bands;

    // "25; 31; ": each active band's value rounded to a whole number (half away
    // from zero), followed by "; ". Absent when bands is absent; empty when no
    // band is active.
    std::optional<std::string> TargetValues_ToString() const;
    std::optional<std::string> MeasuredValues_ToString() const;

    friend bool operator==(const Interoperability_ProcesValues&,
                           const Interoperability_ProcesValues&) = default;
};
DRIVERBASE_FIELDS(Interoperability_ProcesValues, header, bands);

} // namespace Corvane::Controlers::Base

// The lists of the records that the libraries under the driver base own: the
// host controls' range pairs and the device clock's date and time.
namespace Corvane::KaTypes {
DRIVERBASE_FIELDS(MinMaxBYTE, Min, Max);
DRIVERBASE_FIELDS(MinMaxSHORT, Min, Max);
DRIVERBASE_FIELDS(MinMaxWORD, Min, Max);
} // namespace Corvane::KaTypes

namespace Telvik::Clock {
DRIVERBASE_FIELDS(Info_DateTime, bSecond, bMinute, bHour, bDay, bMonth, wYear);
} // namespace Telvik::Clock
