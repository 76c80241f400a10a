#pragma once

// Wire records of the P9GK's producer and communication settings and its
// baud-rate list, with their layouts. Byte 0 of a settings reply is the
// status and 0 in the request.

#include <cstddef>
#include <cstdint>

#include "driverp9gk/RecordsSettings.h"
#include "portlink/FieldCodec.h"

namespace Corvane::Controlers::P9GK::Wire {

using Telvik::IO::CommunicationInterfaces::FieldCodec;
using Telvik::IO::CommunicationInterfaces::WireRecord;

// Reply of 0xE0 and request of 0xE1.
//   0  status (0 in a request)
//   1  analog inputs   2  binary inputs   3  analog outputs   4  binary outputs
//   5  communication mode
//   6  EEPROM size in units of 512 bytes (0 in a request: not writable)
//   7  not used
struct SProducerSettings : WireRecord<8> {
    static constexpr std::size_t InputsAnalog = 1, InputsBinary = 2, OutputsAnalog = 3, OutputsBinary = 4,
                                 ConectionType = 5, EepromSize = 6;
    static constexpr std::uint32_t EepromUnit = 512;
};

inline void ProducerSettingsLayout(FieldCodec& c, ProducerSettings& s) {
    using W = SProducerSettings;
    c.u8(W::InputsAnalog, s.bInputsAnalog_Count);
    c.u8(W::InputsBinary, s.bInputsBinary_Count);
    c.u8(W::OutputsAnalog, s.bOutputsAnalog_Count);
    c.u8(W::OutputsBinary, s.bOutputsBinary_Count);
    c.enum8(W::ConectionType, s.conectionType);
    if (c.reading()) s.dwSizeOfEEPROM = std::uint32_t{c.get_u8(W::EepromSize)} * W::EepromUnit;
}

static_assert(sizeof(SProducerSettings) == 8);

} // namespace Corvane::Controlers::P9GK::Wire
