#pragma once

// The 32-bit FNV-1a hash: short names for requests and ports, not a check
// against anyone who chooses the bytes.

#include <cstddef>
#include <cstdint>

namespace Telvik::IO::CommunicationInterfaces {

inline constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;

inline std::uint32_t Fnv1a(const void* data, std::size_t length, std::uint32_t basis = kFnvOffsetBasis) {
    std::uint32_t h = basis;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < length && p != nullptr; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

} // namespace Telvik::IO::CommunicationInterfaces
