// Device settings: general, printer, communication, the baud-rate list and
// the producer settings.

#include <algorithm>

#include "K40Patterns.h"
#include "driverk40/DeviceDriverK40.h"
#include "wire/WireSettings.h"

namespace Corvane::Controlers {

using namespace K40;
using FieldCodec = K40Patterns::FieldCodec;

namespace {

constexpr std::uint8_t CmdGlobalGet = 0xA0, CmdGlobalSet = 0xA1;
constexpr std::uint8_t CmdPrinterGet = 0xA2, CmdPrinterSet = 0xA3;
constexpr std::uint8_t CmdCommunicationGet = 0xA4, CmdCommunicationSet = 0xA5;
constexpr std::uint8_t CmdBaudRate = 0xA6;
constexpr std::uint8_t CmdProducerGet = 0xE0, CmdProducerSet = 0xE1;

void GlobalLayout(FieldCodec& c, DeviceGlobal_Settings& s) {
    c.enum8(1, s.programType);
    c.enum8(2, s.timeUnits);
    c.u8(3, s.bWaitForAlarm);
    c.u8(4, s.bWaitingForPowerControl);
    c.u8(5, s.bWaitForRelaySwitchOn);
    c.u8(6, s.keyboard_bTimeOfKeyPressRepeating);
    c.u8(7, s.keyboard_bWaitForKeyPress);
    c.u8(8, s.bDisplayLightness);
    c.u32(12, s.dwTimeOfChange);
}

void PrinterLayout(FieldCodec& c, DevicePrinter_Settings& s) {
    c.u8(1, s.bBaudRateIndex);
    c.u8(2, s.bInterval);
    K40Patterns::boolean1(c, 3, s.bfPrintHeader);
    K40Patterns::boolean1(c, 4, s.bfUseOrderNumber);
    c.u8(5, s.bNoteLines);
    K40Patterns::boolean1(c, 6, s.bfUseProgramBody);
    c.u8(7, s.bEndLinesCount);
    // Written as 16 bytes zero padded (byte 27 stays 0); read up to the first
    // zero byte or the record's end.
    if (c.reading())
        s.szOrderNumber = K40Patterns::TextB(c, 11);
    else
        c.put_text(11, DevicePrinter_Settings::OrderNumberLength_Max, s.szOrderNumber);
    c.u32(28, s.dwTimeOfChange);
}

void CommunicationLayout(FieldCodec& c, DeviceCommunication_Settings& s) {
    c.u8(1, s.bBaudRateIndex);
    c.u8(2, s.bModeOfControl);
    c.u8(3, s.bAddress);
    c.u8(4, s.bConectedCount);
    c.u32(12, s.dwTimeOfChange);
    for (std::size_t i = 0; i < s.devices.size(); ++i)
        c.u8(16 + i, s.devices[i].bAddress);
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

void ProducerLayout(FieldCodec& c, ProducerSettings& s) {
    c.u8(2, s.inAnalog.bCount);
    for (std::size_t i = 0; i < s.inAnalog.aRange.size(); ++i)
        c.enum8(4 + i, s.inAnalog.aRange[i]);
    MaskLayout(c, 8, 10, s.inBinaryMask);
    MaskLayout(c, 18, 20, s.outBinaryMask);
    MaskLayout(c, 28, 32, s.outAnalogMask);
    c.enum8(36, s.eeprom);
    c.enum8(40, s.conectionType);
    c.enum8(41, s.printer);
    c.u32(44, s.dwTimeOfChange);
}

} // namespace

Base::KaErrors DeviceDriverK40::ProducerSettings_Get(ProducerSettings& lpsSettings) {
    // The status is returned, not stored: the record has no errors field.
    return K40Patterns::ReadStatus<Wire::SProducerSettings>(
        *this, CmdProducerGet, [&](FieldCodec& c, Base::KaErrors) { ProducerLayout(c, lpsSettings); });
}

Base::KaErrors DeviceDriverK40::ProducerSettings_Set(ProducerSettings& lpsSettings) {
    return K40Patterns::Write<Wire::SProducerSettings>(
        *this, CmdProducerSet, [&](FieldCodec& c) { ProducerLayout(c, lpsSettings); });
}

Base::KaErrors DeviceDriverK40::DeviceGlobal_Settings_Get(DeviceGlobal_Settings& lpsSettings) {
    return K40Patterns::ReadStatus<Wire::SDeviceGlobal_Settings>(*this, CmdGlobalGet,
                                                                 [&](FieldCodec& c, Base::KaErrors status) {
                                                                     lpsSettings.errors = status;
                                                                     GlobalLayout(c, lpsSettings);
                                                                 });
}

Base::KaErrors DeviceDriverK40::DeviceGlobal_Settings_Set(DeviceGlobal_Settings& lpsSettings) {
    return K40Patterns::Write<Wire::SDeviceGlobal_Settings>(
        *this, CmdGlobalSet, [&](FieldCodec& c) { GlobalLayout(c, lpsSettings); });
}

Base::KaErrors DeviceDriverK40::DevicePrinter_Settings_Get(DevicePrinter_Settings& lpsSettings) {
    return K40Patterns::ReadStatus<Wire::SDevicePrinter_Settings>(*this, CmdPrinterGet,
                                                                  [&](FieldCodec& c, Base::KaErrors status) {
                                                                      lpsSettings.errors = status;
                                                                      PrinterLayout(c, lpsSettings);
                                                                  });
}

Base::KaErrors DeviceDriverK40::DevicePrinter_Settings_Set(DevicePrinter_Settings& lpsSettings) {
    return K40Patterns::Write<Wire::SDevicePrinter_Settings>(
        *this, CmdPrinterSet, [&](FieldCodec& c) { PrinterLayout(c, lpsSettings); });
}

Base::KaErrors DeviceDriverK40::DeviceCommunication_Settings_Get(DeviceCommunication_Settings& lpsSettings) {
    return K40Patterns::ReadStatus<Wire::SDeviceCommunication_Settings>(
        *this, CmdCommunicationGet, [&](FieldCodec& c, Base::KaErrors status) {
            lpsSettings.errors = status;
            CommunicationLayout(c, lpsSettings);
        });
}

Base::KaErrors DeviceDriverK40::DeviceCommunication_Settings_Set(DeviceCommunication_Settings& lpsSettings) {
    return K40Patterns::Write<Wire::SDeviceCommunication_Settings>(
        *this, CmdCommunicationSet, [&](FieldCodec& c) { CommunicationLayout(c, lpsSettings); });
}

Base::KaErrors DeviceDriverK40::SerialCommunication_BaudRate_Count(std::int32_t& iCount) {
    return K40Patterns::Count<Wire::SSerialCommunication_BaudRate>(*this, CmdBaudRate, iCount);
}

Base::KaErrors DeviceDriverK40::SerialCommunication_BaudRate_Get(std::int32_t iIndex,
                                                                 SerialCommunication_BaudRate& lpsBaudRate) {
    return K40Patterns::ReadEntry<Wire::SSerialCommunication_BaudRate>(
        *this, CmdBaudRate, iIndex, [&](FieldCodec& c) {
            lpsBaudRate.szText = K40Patterns::TextB(c, 1);
            lpsBaudRate.bLow = c.get_u8(18);
            lpsBaudRate.bHigh = c.get_u8(19);
            return Base::no_errors;
        });
}

} // namespace Corvane::Controlers
