/*
 * Holds a device's configuration as plain value records whose members all have defaults, so a
 * default-constructed record is fully defined before anything is read into it. Each record
 * compares field by field and has a matching DRIVERBASE_FIELDS list. The ranges and capacities are
 * compile-time constants beside the data, and no record enforces them on assignment. Only
 * ProducerSettings adds functions, which work out how much hardware is fitted from its count and
 * its masks.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "driverbase/CommonRecords.h"
#include "driverbase/Fields.h"
#include "driverbase/KaErrors.h"
#include "driverk40/Enumerations.h"
#include "driverk40/Export.h"
#include "hostcontrols/KaTypes.h"

// Device-wide settings of the K40: general behaviour, printer, the device's
// own serial line, and the producer settings (the hardware fitted), which also
// carry the model's fixed capacities.
namespace Corvane::Controlers::K40 {

using Base::KaErrors;
using KaTypes::MinMaxBYTE;

// Like the other enums here this one is unscoped, so its enumerators share the namespace and need
// distinct names. The fixed underlying type lets a variable hold any 32-bit value, so a switch
// also needs a path for values not listed.
enum EControlerTimeUnits : std::int32_t {
    time_units_minutes = 0,
    time_units_seconds = 1,
};

// An input, output or printer: not fitted / fitted.
enum EDeviceManned : std::int32_t {
    // Zero means not fitted, so value-initialised masks start with nothing fitted.
    device_not_maned = 0,
    device_maned = 1,
};

enum EEEPromTypes : std::int32_t {
    eeprom_none = 0,
    eeprom_size_128 = 1,
    eeprom_size_256 = 2,
    eeprom_size_512 = 3,
    // One past the last size: valid values are 0 to 3.
    eeprom_size_max_items = 4,
};

enum ECommunicationMode : std::int32_t {
    mode_none = 0,
    mode_rs232 = 1,
    mode_rs485 = 2,
    mode_max_index = 3,
};

enum EInputsAnalogType : std::int32_t {
    type_voltage_and_resistance = 0,
    type_current = 1,
};

// General behaviour. The editing ranges serve host editors; the driver does
// not check them. The range of bWaitForAlarm is ProgramsGlobal_Settings::WaitForAlarm.
struct DeviceGlobal_Settings {
    // The fields that match these four ranges start at 0, below each minimum, so a default record
    // is a blank to be filled, not a setting within range.
    static constexpr MinMaxBYTE WaitingForPowerControl{150, 250};
    static constexpr MinMaxBYTE WaitForRelaySwitchOn{30, 50};
    static constexpr MinMaxBYTE TimeOfKeyPressRepeating{30, 100};
    static constexpr MinMaxBYTE WaitForKeyPress{10, 250};

    KaErrors errors = Base::no_errors;
    EProgramTypes programType = withTime;
    EControlerTimeUnits timeUnits = time_units_minutes;
    std::uint8_t bWaitForAlarm = 0;
    std::uint8_t bWaitingForPowerControl = 0;
    std::uint8_t bWaitForRelaySwitchOn = 0;
    std::uint8_t keyboard_bTimeOfKeyPressRepeating = 0;
    std::uint8_t keyboard_bWaitForKeyPress = 0;
    std::uint8_t bDisplayLightness = 0;
    std::uint32_t dwTimeOfChange = 0;

    // Includes errors and dwTimeOfChange, so two records with the same settings but different
    // change times compare unequal.
    friend bool operator==(const DeviceGlobal_Settings&, const DeviceGlobal_Settings&) = default;
};
DRIVERBASE_FIELDS(DeviceGlobal_Settings, errors, programType, timeUnits, bWaitForAlarm,
                  bWaitingForPowerControl, bWaitForRelaySwitchOn, keyboard_bTimeOfKeyPressRepeating,
                  keyboard_bWaitForKeyPress, bDisplayLightness, dwTimeOfChange);

struct DevicePrinter_Settings {
    static constexpr MinMaxBYTE Interval{1, 60};
    static constexpr MinMaxBYTE NoteLines{0, 15};
    static constexpr MinMaxBYTE EndLinesCount{0, 15};
    static constexpr std::size_t OrderNumberLength_Max = 16;

    KaErrors errors = Base::no_errors;
    std::uint8_t bInterval = 0;
    std::uint8_t bBaudRateIndex = 0; // index into the baud-rate list
    bool bfPrintHeader = false;
    bool bfUseOrderNumber = false;
    std::uint8_t bNoteLines = 0;
    bool bfUseProgramBody = false;
    std::uint8_t bEndLinesCount = 0;
    // The string is not cut here: two order numbers that differ only from the 17th character on
    // compare unequal, although the part that travels is the same.
    std::string szOrderNumber; // at most 16 characters travel
    std::uint32_t dwTimeOfChange = 0;

    friend bool operator==(const DevicePrinter_Settings&, const DevicePrinter_Settings&) = default;
};
DRIVERBASE_FIELDS(DevicePrinter_Settings, errors, bInterval, bBaudRateIndex, bfPrintHeader, bfUseOrderNumber,
                  bNoteLines, bfUseProgramBody, bEndLinesCount, szOrderNumber, dwTimeOfChange);

// The network address of one device connected to the K40's own line.
struct Device_DeviceConnected {
    std::uint8_t bAddress = 0;

    // Needed by the defaulted comparison of DeviceCommunication_Settings, which compares its
    // devices array element by element.
    friend bool operator==(const Device_DeviceConnected&, const Device_DeviceConnected&) = default;
};
DRIVERBASE_FIELDS(Device_DeviceConnected, bAddress);

struct DeviceCommunication_Settings {
    static constexpr std::size_t Devices_Count = 16;

    KaErrors errors = Base::no_errors;
    std::uint8_t bAddress = 0; // the device's own address
    std::uint8_t bModeOfControl = 0;
    // Kept apart from the devices array, so whoever changes one must update the other. A byte can
    // hold up to 255 while the array has 16 slots, so limit a loop by both.
    std::uint8_t bConectedCount = 0; // number of connected devices
    std::uint8_t bBaudRateIndex = 0; // index into the baud-rate list
    std::uint32_t dwTimeOfChange = 0;
    std::array<Device_DeviceConnected, Devices_Count> devices{};

    // Compares all 16 device slots, including those past bConectedCount.
    friend bool operator==(const DeviceCommunication_Settings&,
                           const DeviceCommunication_Settings&) = default;
};
DRIVERBASE_FIELDS(DeviceCommunication_Settings, errors, bAddress, bModeOfControl, bConectedCount,
                  bBaudRateIndex, dwTimeOfChange, devices);

// One entry of the baud-rate list (the record every model shares).
using SerialCommunication_BaudRate = Base::SerialCommunication_BaudRate;

// The hardware fitted in this device, and the model's fixed capacities.
class DRIVERK40_API ProducerSettings {
public:
    static constexpr std::int32_t Programs_Count = 100;
    // Valid step indices are 0 to 14, which is one fewer than ProgramOne::StepSlots provides.
    static constexpr std::int32_t ProgramOne_Steps_Count = 15;
    static constexpr std::int32_t ProgramOne_Segments_Count = 15;
    static constexpr std::int32_t ProgramRecord_CountMax = 8;
    static constexpr std::int32_t TextLength_Max = 16;
    static constexpr std::uint8_t InputsAnalog_CountMin = 1;
    // This and the other CountMax constants used below size the arrays, so changing one changes
    // the record's layout.
    static constexpr std::uint8_t InputsAnalog_CountMax = 4;
    static constexpr std::uint8_t InputsBinary_CountMin = 0;
    static constexpr std::uint8_t InputsBinary_CountMax = 4;
    static constexpr std::uint8_t OutputsBinary_CountMin = 1;
    static constexpr std::uint8_t OutputsBinary_CountMax = 8;
    static constexpr std::uint8_t OutputsAnalog_CountMin = 0;
    static constexpr std::uint8_t OutputsAnalog_CountMax = 4;
    static constexpr std::uint8_t GroupsCount_Min = 1;
    static constexpr std::uint8_t GroupsCount_Max = 5;
    // Lies above GroupsCount_Max, so it cannot be mistaken for a real group.
    static constexpr std::uint8_t GroupsCount_InvalidIndex = 0xFF;
    static constexpr std::uint8_t GroupDimension_Min = 1;
    static constexpr std::uint8_t GroupDimension_Max = 4;

    struct SInputBand {
        // Stored directly, not derived from aRange, which has four entries whatever the count.
        std::uint8_t bCount = 0;                                       // number of analog inputs fitted
        std::array<EInputsAnalogType, InputsAnalog_CountMax> aRange{}; // input type per channel

        friend bool operator==(const SInputBand&, const SInputBand&) = default;
    };

    SInputBand inAnalog;
    // In the three masks the position is the input or output number, and fitted entries may have
    // gaps between them.
    std::array<EDeviceManned, InputsBinary_CountMax> inBinaryMask{};
    std::array<EDeviceManned, OutputsBinary_CountMax> outBinaryMask{};
    std::array<EDeviceManned, OutputsAnalog_CountMax> outAnalogMask{};
    EEEPromTypes eeprom = eeprom_none;
    ECommunicationMode conectionType = mode_none;
    EDeviceManned printer = device_not_maned;
    std::uint32_t dwTimeOfChange = 0;

    // Returns the stored count, whereas the three functions below count their masks afresh on each
    // call and so follow every edit.
    std::int32_t InputsAnalog_Count() const noexcept { return inAnalog.bCount; }
    // Gives how many are fitted, not which: a mask of fitted, not fitted, fitted, not fitted
    // yields 2, yet the second fitted input has index 2. To visit the fitted inputs, test each
    // mask entry instead of looping up to this count.
    std::int32_t InputsBinary_Count() const noexcept { return GetMannedCount(inBinaryMask); }
    std::int32_t OutputsBinary_Count() const noexcept { return GetMannedCount(outBinaryMask); }
    std::int32_t OutputsAnalog_Count() const noexcept { return GetMannedCount(outAnalogMask); }

    // Takes dwTimeOfChange into account too, so identical hardware with different change times
    // compares unequal.
    friend bool operator==(const ProducerSettings&, const ProducerSettings&) = default;

protected:
    // The number of entries equal to device_maned.
    static std::int32_t GetMannedCount(std::span<const EDeviceManned> devices) noexcept;
};
DRIVERBASE_FIELDS(ProducerSettings::SInputBand, bCount, aRange);
DRIVERBASE_FIELDS(ProducerSettings, inAnalog, inBinaryMask, outBinaryMask, outAnalogMask, eeprom,
                  conectionType, printer, dwTimeOfChange);

} // namespace Corvane::Controlers::K40
