#pragma once

#include <cstdint>

#include "portlink/FieldCodec.h"

// Wire records of the device settings. Multi-byte fields in the channel's
// byte order; every byte not named is 0 in a request, the status byte included.
namespace Corvane::Controlers::K40::Wire {

using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0xA0, request of 0xA1.
//   0  status   1  programType   2  timeUnits   3  bWaitForAlarm   4  bWaitingForPowerControl
//   5  bWaitForRelaySwitchOn   6  keyboard_bTimeOfKeyPressRepeating   7  keyboard_bWaitForKeyPress
//   8  bDisplayLightness   9..11 reserved   12  dwTimeOfChange (4)
struct SDeviceGlobal_Settings : WireRecord<16> {};

// Reply of 0xA2, request of 0xA3.
//   0  status   1  bBaudRateIndex   2  bInterval   3  bfPrintHeader   4  bfUseOrderNumber
//   5  bNoteLines   6  bfUseProgramBody   7  bEndLinesCount   8..10 reserved
//  11  szOrderNumber: written 16 bytes zero padded, read zero-terminated up to the record's end
//  27  reserved   28  dwTimeOfChange (4)
struct SDevicePrinter_Settings : WireRecord<32> {};

// Reply of 0xA4, request of 0xA5.
//   0  status   1  bBaudRateIndex   2  bModeOfControl   3  bAddress   4  bConectedCount
//   5..11 reserved   12  dwTimeOfChange (4)   16 + i  devices[i].bAddress, i = 0..15
struct SDeviceCommunication_Settings : WireRecord<32> {};

// Reply of 0xA6 (request: SSerial_GetIndexed).
//   0  the entry's index (echo); for the index 0xFF the number of entries
//   1  szText, zero-terminated up to the record's end   18  bLow   19  bHigh
struct SSerialCommunication_BaudRate : WireRecord<20> {};

// Reply of 0xE0, request of 0xE1.
//   0  status   2  inAnalog.bCount   4 + i  inAnalog.aRange[i], i = 0..3
//   8  number of fitted binary inputs (written only)    10 + i  inBinaryMask[i], i = 0..3
//  18  number of fitted relays (written only)           20 + i  outBinaryMask[i], i = 0..7
//  28  number of fitted analog outputs (written only)   32 + i  outAnalogMask[i], i = 0..3
//  36  eeprom   40  conectionType   41  printer   44  dwTimeOfChange (4)
struct SProducerSettings : WireRecord<48> {};

static_assert(sizeof(SDeviceGlobal_Settings) == 16);
static_assert(sizeof(SDevicePrinter_Settings) == 32);
static_assert(sizeof(SDeviceCommunication_Settings) == 32);
static_assert(sizeof(SSerialCommunication_BaudRate) == 20);
static_assert(sizeof(SProducerSettings) == 48);

} // namespace Corvane::Controlers::K40::Wire
