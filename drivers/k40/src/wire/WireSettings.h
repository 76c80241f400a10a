#pragma once

// Wire records of the device settings, with their layouts. Multi-byte fields
// in the channel's byte order; every byte not named is 0 in a request, the
// status byte included.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "driverbase/DriverKit.h"
#include "driverk40/RecordsSettings.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0xA0, request of 0xA1.
//   0  status   1  programType   2  timeUnits   3  bWaitForAlarm   4  bWaitingForPowerControl
//   5  bWaitForRelaySwitchOn   6  keyboard_bTimeOfKeyPressRepeating   7  keyboard_bWaitForKeyPress
//   8  bDisplayLightness   9..11 reserved   12  dwTimeOfChange (4)
struct SDeviceGlobal_Settings : WireRecord<16> {
    static constexpr std::size_t Status = 0, ProgramType = 1, TimeUnits = 2, WaitForAlarm = 3,
                                 WaitingForPowerControl = 4, WaitForRelaySwitchOn = 5,
                                 TimeOfKeyPressRepeating = 6, WaitForKeyPress = 7, DisplayLightness = 8,
                                 TimeOfChange = 12;
};

// Reply of 0xA2, request of 0xA3.
//   0  status   1  bBaudRateIndex   2  bInterval   3  bfPrintHeader   4  bfUseOrderNumber
//   5  bNoteLines   6  bfUseProgramBody   7  bEndLinesCount   8..10 reserved
//  11  szOrderNumber: written 16 bytes zero padded, read zero-terminated up to the record's end
//  27  reserved   28  dwTimeOfChange (4)
// The three booleans read true only for the value 1.
struct SDevicePrinter_Settings : WireRecord<32> {
    static constexpr std::size_t Status = 0, BaudRateIndex = 1, Interval = 2, PrintHeader = 3,
                                 UseOrderNumber = 4, NoteLines = 5, UseProgramBody = 6, EndLinesCount = 7,
                                 OrderNumber = 11, TimeOfChange = 28;
};

// Reply of 0xA4, request of 0xA5.
//   0  status   1  bBaudRateIndex   2  bModeOfControl   3  bAddress   4  bConectedCount
//   5..11 reserved   12  dwTimeOfChange (4)   16 + i  devices[i].bAddress, i = 0..15
struct SDeviceCommunication_Settings : WireRecord<32> {
    static constexpr std::size_t Status = 0, BaudRateIndex = 1, ModeOfControl = 2, Address = 3,
                                 ConectedCount = 4, TimeOfChange = 12, FirstDevice = 16;
};

// Reply of 0xA6 (request: SSerial_GetIndexed).
//   0  the entry's index (echo); for the index 0xFF the number of entries
//   1  szText, zero-terminated up to the record's end   18  bLow   19  bHigh
struct SSerialCommunication_BaudRate : WireRecord<20> {
    static constexpr std::size_t Index = 0, Text = 1, Low = 18, High = 19;
};

// Reply of 0xE0, request of 0xE1.
//   0  status   2  inAnalog.bCount   4 + i  inAnalog.aRange[i], i = 0..3
//   8  number of fitted binary inputs (written only)    10 + i  inBinaryMask[i], i = 0..3
//  18  number of fitted relays (written only)           20 + i  outBinaryMask[i], i = 0..7
//  28  number of fitted analog outputs (written only)   32 + i  outAnalogMask[i], i = 0..3
//  36  eeprom   40  conectionType   41  printer   44  dwTimeOfChange (4)
struct SProducerSettings : WireRecord<48> {
    static constexpr std::size_t Status = 0, InAnalogCount = 2, FirstInAnalogRange = 4, InBinaryCount = 8,
                                 FirstInBinary = 10, OutBinaryCount = 18, FirstOutBinary = 20,
                                 OutAnalogCount = 28, FirstOutAnalog = 32, Eeprom = 36, ConectionType = 40,
                                 Printer = 41, TimeOfChange = 44;
};

static_assert(sizeof(SDeviceGlobal_Settings) == 16);
static_assert(sizeof(SDevicePrinter_Settings) == 32);
static_assert(SDevicePrinter_Settings::OrderNumber + DevicePrinter_Settings::OrderNumberLength_Max ==
              SDevicePrinter_Settings::TimeOfChange - 1);
static_assert(sizeof(SDeviceCommunication_Settings) == 32);
static_assert(SDeviceCommunication_Settings::FirstDevice + DeviceCommunication_Settings::Devices_Count ==
              SDeviceCommunication_Settings::Size);
static_assert(sizeof(SSerialCommunication_BaudRate) == 20);
static_assert(sizeof(SProducerSettings) == 48);

// ---- layouts ----

inline void GlobalLayout(FieldCodec& c, DeviceGlobal_Settings& s) {
    using W = SDeviceGlobal_Settings;
    c.enum8(W::ProgramType, s.programType);
    c.enum8(W::TimeUnits, s.timeUnits);
    c.u8(W::WaitForAlarm, s.bWaitForAlarm);
    c.u8(W::WaitingForPowerControl, s.bWaitingForPowerControl);
    c.u8(W::WaitForRelaySwitchOn, s.bWaitForRelaySwitchOn);
    c.u8(W::TimeOfKeyPressRepeating, s.keyboard_bTimeOfKeyPressRepeating);
    c.u8(W::WaitForKeyPress, s.keyboard_bWaitForKeyPress);
    c.u8(W::DisplayLightness, s.bDisplayLightness);
    c.u32(W::TimeOfChange, s.dwTimeOfChange);
}

inline void PrinterLayout(FieldCodec& c, DevicePrinter_Settings& s) {
    using W = SDevicePrinter_Settings;
    c.u8(W::BaudRateIndex, s.bBaudRateIndex);
    c.u8(W::Interval, s.bInterval);
    DriverKit::BooleanOne(c, W::PrintHeader, s.bfPrintHeader);
    DriverKit::BooleanOne(c, W::UseOrderNumber, s.bfUseOrderNumber);
    c.u8(W::NoteLines, s.bNoteLines);
    DriverKit::BooleanOne(c, W::UseProgramBody, s.bfUseProgramBody);
    c.u8(W::EndLinesCount, s.bEndLinesCount);
    // Written as 16 bytes zero padded (the byte after them stays 0); read up
    // to the first zero byte or the record's end.
    if (c.reading())
        s.szOrderNumber = DriverKit::TextToEnd(c, W::OrderNumber);
    else
        c.put_text(W::OrderNumber, DevicePrinter_Settings::OrderNumberLength_Max, s.szOrderNumber);
    c.u32(W::TimeOfChange, s.dwTimeOfChange);
}

inline void CommunicationLayout(FieldCodec& c, DeviceCommunication_Settings& s) {
    using W = SDeviceCommunication_Settings;
    c.u8(W::BaudRateIndex, s.bBaudRateIndex);
    c.u8(W::ModeOfControl, s.bModeOfControl);
    c.u8(W::Address, s.bAddress);
    c.u8(W::ConectedCount, s.bConectedCount);
    c.u32(W::TimeOfChange, s.dwTimeOfChange);
    for (std::size_t i = 0; i < s.devices.size(); ++i)
        c.u8(W::FirstDevice + i, s.devices[i].bAddress);
}

// An entry of the baud-rate list, after its echo (read only).
inline void BaudRateLayout(const FieldCodec& c, SerialCommunication_BaudRate& r) {
    using W = SSerialCommunication_BaudRate;
    r.szText = DriverKit::TextToEnd(c, W::Text);
    r.bLow = c.get_u8(W::Low);
    r.bHigh = c.get_u8(W::High);
}

// A mask block; when written, the byte at countOffset gets the number of
// entries written as non-zero (ignored when read).
template <std::size_t N>
void MaskLayout(FieldCodec& c, std::size_t countOffset, std::size_t first,
                std::array<EDeviceManned, N>& mask) {
    for (std::size_t i = 0; i < N; ++i)
        c.enum8(first + i, mask[i]);
    if (c.writing()) {
        const auto fitted = std::count_if(mask.begin(), mask.end(),
                                          [](EDeviceManned m) { return static_cast<std::uint8_t>(m) != 0; });
        c.put_u8(countOffset, static_cast<std::uint8_t>(fitted));
    }
}

inline void ProducerLayout(FieldCodec& c, ProducerSettings& s) {
    using W = SProducerSettings;
    c.u8(W::InAnalogCount, s.inAnalog.bCount);
    for (std::size_t i = 0; i < s.inAnalog.aRange.size(); ++i)
        c.enum8(W::FirstInAnalogRange + i, s.inAnalog.aRange[i]);
    MaskLayout(c, W::InBinaryCount, W::FirstInBinary, s.inBinaryMask);
    MaskLayout(c, W::OutBinaryCount, W::FirstOutBinary, s.outBinaryMask);
    MaskLayout(c, W::OutAnalogCount, W::FirstOutAnalog, s.outAnalogMask);
    c.enum8(W::Eeprom, s.eeprom);
    c.enum8(W::ConectionType, s.conectionType);
    c.enum8(W::Printer, s.printer);
    c.u32(W::TimeOfChange, s.dwTimeOfChange);
}

} // namespace Corvane::Controlers::K40::Wire
