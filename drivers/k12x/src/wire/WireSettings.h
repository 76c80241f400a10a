#pragma once

// Wire records of the K12X's producer and communication settings, with their
// layouts. Offsets are bytes from the start of the record; byte 0 of a
// settings reply is the status and 0 in the request.

#include <cstddef>
#include <cstdint>

#include "driverk12x/RecordsSettings.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::K12X::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0xE0 and request of 0xE1.
//   0  status (0 in a request)   1  input type
//   2  analog inputs   3  binary inputs   4  analog outputs   5  binary outputs
//   6  communication mode        7  recordings available
struct SProducerSettings : WireRecord<8> {
    static constexpr std::size_t InputType = 1, InputsAnalog = 2, InputsBinary = 3, OutputsAnalog = 4,
                                 OutputsBinary = 5, ConectionType = 6, RecordsAvailable = 7;
};

inline void ProducerSettingsLayout(FieldCodec& c, ProducerSettings& s) {
    using W = SProducerSettings;
    c.enum8(W::InputType, s.bInputType);
    c.u8(W::InputsAnalog, s.bInputsAnalog_Count);
    c.u8(W::InputsBinary, s.bInputsBinary_Count);
    c.u8(W::OutputsAnalog, s.bOutputsAnalog_Count);
    c.u8(W::OutputsBinary, s.bOutputsBinary_Count);
    c.enum8(W::ConectionType, s.conectionType);
    c.u8(W::RecordsAvailable, s.bRecordsAvailable);
}

// Reply of 0xA4 and request of 0xA5.
//   0  status (0 in a request)   1  not used   2  address   3  baud-rate index
struct SDeviceCommunication_Settings : WireRecord<4> {
    static constexpr std::size_t Address = 2, BaudRateIndex = 3;
};

inline void CommunicationSettingsLayout(FieldCodec& c, DeviceCommunication_Settings& s) {
    c.u8(SDeviceCommunication_Settings::Address, s.bAddress);
    c.u8(SDeviceCommunication_Settings::BaudRateIndex, s.bBaudRateIndex);
}

// Reply of 0xA6.
//   0  echoed index (for 0xFF the number of rates)
//   1  the rate in tens, zero-terminated within 6 characters
//   7  bLow   8  bHigh
struct SSerialCommunication_BaudRate : WireRecord<9> {
    static constexpr std::size_t Text = 1, TextWidth = 6, Low = 7, High = 8;
};

// Read only: the device sends the rate in tens ("1920"), the host's text ends with its "0".
inline void BaudRateLayout(const FieldCodec& c, SerialCommunication_BaudRate& s) {
    using W = SSerialCommunication_BaudRate;
    s.szText = c.get_text(W::Text, W::TextWidth) + "0";
    s.bLow = c.get_u8(W::Low);
    s.bHigh = c.get_u8(W::High);
}

static_assert(sizeof(SProducerSettings) == 8);
static_assert(sizeof(SDeviceCommunication_Settings) == 4);
static_assert(sizeof(SSerialCommunication_BaudRate) == 9);

} // namespace Corvane::Controlers::K12X::Wire
