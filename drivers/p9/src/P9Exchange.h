#pragma once

// The exchanges of the P9 driver, on the driver kit in the P9 frame format:
// every reply record starts cleared (a short reply decodes as zeros), and
// without a channel nothing is sent and the exchange counts as failed. The
// driver maps a failure to its own result codes (read_data_fail, or
// operation_fail for writes and for the equithermal operations), so these
// answer only whether the reply came.

#include "driverbase/DriverKit.h"
#include "driverbase/WireRecords.h"
#include "driverp9/DeviceDriverP9.h"
#include "wire/WireEquiterm.h"

namespace Corvane::Controlers {

template <class R> bool DeviceDriverP9::Exchange(std::uint8_t command, R& reply) {
    return Kit(FrameFormat::P9).Exchange(command, reply) == Base::no_errors;
}

template <class Q, class R> bool DeviceDriverP9::Exchange(std::uint8_t command, const Q& request, R& reply) {
    return Kit(FrameFormat::P9).Exchange(command, request, reply) == Base::no_errors;
}

template <class R> bool DeviceDriverP9::ExchangeNumbered(std::uint8_t command, std::uint8_t number, R& reply) {
    DriverKit kit = Kit(FrameFormat::P9);
    if (kit.Exchange(command, P9::equiterm::Wire::SNumber(number), reply, 1) != Base::no_errors) return false;
    if (reply.bytes[0] == number) return true;
    kit.OtherItem();
    return false;
}

template <class Q> bool DeviceDriverP9::Write(std::uint8_t command, const Q& request, std::uint8_t& status) {
    Base::Wire::SSerialResult reply;
    if (!Exchange(command, request, reply)) return false;
    status = reply.bytes[0];
    return true;
}

} // namespace Corvane::Controlers
