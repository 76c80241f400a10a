// Times of the service: milliseconds since the epoch, UTC on the wire.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ctlrd {

using TimeMs = std::int64_t;

inline TimeMs NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2027-01-03T10:09:54.123Z".
std::string IsoTime(TimeMs ms);
// "2027-01-03T10:09:54Z", with or without fraction; a date alone is midnight.
// nullopt when it cannot be read.
std::optional<TimeMs> ParseIsoTime(std::string_view text);

} // namespace ctlrd
