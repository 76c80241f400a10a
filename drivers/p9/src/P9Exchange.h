#pragma once

// The exchanges of the P9 driver. Every one is a P9 frame; every reply record
// starts cleared, so a short reply decodes as zeros. Without a channel
// nothing is sent and the exchange counts as failed.

#include "driverbase/WireRecords.h"
#include "driverp9/DeviceDriverP9.h"

namespace Corvane::Controlers {

template <class R> bool DeviceDriverP9::Exchange(std::uint8_t command, R& reply) {
    reply = R{};
    auto* channel = lpsComChannel();
    return channel != nullptr && channel->SendAndReceive_Data_P9<R>(command, &reply);
}

template <class Q, class R> bool DeviceDriverP9::Exchange(std::uint8_t command, const Q& request, R& reply) {
    reply = R{};
    auto* channel = lpsComChannel();
    return channel != nullptr && channel->SendAndReceive_Data_P9<Q, R>(command, &reply, &request);
}

template <class Q> bool DeviceDriverP9::Write(std::uint8_t command, const Q& request, std::uint8_t& status) {
    Base::Wire::SSerialResult reply;
    if (!Exchange(command, request, reply)) return false;
    status = reply.bytes[0];
    return true;
}

} // namespace Corvane::Controlers
