#pragma once

// One more read pattern, for the settings of analog inputs and binary
// outputs: a status byte at 0 and the channel echoed at 1. A different
// channel turns the status into index_out_of_range, and the reply is decoded
// all the same.

#include <cstdint>
#include <utility>

#include "K40Patterns.h"

namespace Corvane::Controlers::K40 {

struct K40PatternsInputsOutputs {
    using KaErrors = Base::KaErrors;
    using FieldCodec = Telvik::IO::CommunicationInterfaces::FieldCodec;

    static constexpr std::size_t StatusOffset = 0;
    static constexpr std::size_t ChannelOffset = 1;

    // decode(codec, errors) stores the outcome (status, or index_out_of_range
    // after a different echo) where the record keeps it; the outcome is returned.
    template <class R, class Decode>
    static KaErrors ReadChannelChecked(DeviceDriverK40& d, std::uint8_t command, std::int32_t iIndex,
                                       Decode&& decode) {
        const auto request = K40Patterns::Indexed(iIndex);
        R reply{};
        if (K40Patterns::Exchange(d, command, request, reply) != Base::no_errors) return Base::read_data_fail;
        KaErrors errors = K40Patterns::ReadSettings(reply.bytes[StatusOffset]);
        if (reply.bytes[ChannelOffset] != request.bytes[0]) errors = Base::index_out_of_range;
        FieldCodec c = K40Patterns::Reader(d, reply);
        std::forward<Decode>(decode)(c, errors);
        return errors;
    }
};

} // namespace Corvane::Controlers::K40
