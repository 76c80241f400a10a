#pragma once

// What the library keeps per thread about the exchanges made on it: the
// reports and the reply length the port noted. One place, so that an
// exchange looks it up once.

#include <cstdint>
#include <optional>

#include "portlink/ExchangeReport.h"

// The library's few per-thread values are reached without a call into the
// dynamic loader: on ELF systems they take a few bytes of the static block,
// which the C library keeps spare for libraries loaded later as well.
#if defined(__ELF__)
#define PORTLINK_THREAD_VALUE __attribute__((tls_model("initial-exec")))
#else
#define PORTLINK_THREAD_VALUE
#endif

namespace Telvik::IO::CommunicationInterfaces {

struct ThreadExchange {
    ExchangeReport last, lastFailed;
    std::uint64_t failures = 0;
    // The length the port reported for the exchange running on this thread.
    std::optional<std::uint32_t> noted;
};

ThreadExchange& ThisThreadExchange() noexcept;

} // namespace Telvik::IO::CommunicationInterfaces
