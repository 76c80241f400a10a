#include "BenchDevice.h"

#include <vector>

namespace bench {

namespace {
// Payload bytes that depend on the request, so that a stale reply would not
// pass for a fresh one.
std::vector<std::uint8_t> pattern(std::size_t size, const ctlrsim::Request& request) {
    const std::uint8_t seed = request.payload.empty() ? 0 : request.payload[0];
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7u);
    return out;
}
} // namespace

BenchDevice::BenchDevice(std::uint8_t address)
    : Device(address, ctlrsim::family::Base, ctlrsim::ByteOrder::Little, 4242) {}

bool BenchDevice::Speaks(ctlrsim::FrameKind) const { return true; }

ctlrsim::Reply BenchDevice::Handle(const ctlrsim::Request& request) {
    if (request.IsBroadcast()) return std::nullopt;
    if (request.kind == ctlrsim::FrameKind::P9)
        return request.command == P9Command ? ctlrsim::Reply(pattern(P9ReplyPayload, request)) : std::nullopt;
    switch (request.command) {
    case ShortReadCommand: return pattern(ShortReadPayload, request);
    case LongReadCommand: return pattern(LongReadPayload, request);
    default: return std::nullopt;
    }
}

} // namespace bench
