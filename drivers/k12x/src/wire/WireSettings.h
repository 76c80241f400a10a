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

static_assert(sizeof(SProducerSettings) == 8);

} // namespace Corvane::Controlers::K12X::Wire
