#pragma once

// Access levels by number or name, and passwords that are a number 0..65535:
// the logins of the models whose password is a 16-bit value.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "Context.h"
#include "Platform.h"
#include "portlink/Trace.h"

namespace ctlr {

inline constexpr const char* LevelNames[] = {"logged out", "staff", "programs", "technology", "service",
                                             "producer"};

inline std::string LevelText(int level) {
    if (level >= 0 && level < 6) return fmt::format("{} ({})", level, LevelNames[level]);
    return fmt::format("{}", level);
}

inline int ParseLevel(const std::string& text) {
    for (int i = 1; i < 6; ++i)
        if (text == LevelNames[i]) return i;
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '5') return text[0] - '0';
    throw CLI::ValidationError("LEVEL", "\"" + text +
                                            "\": use 1..5 or staff, programs, technology, service, producer");
}

// CTLR_PASSWORD when set; otherwise a line from the terminal without echo, or
// from standard input when that is not a terminal. A number 0..65535; what
// was typed never appears in a message.
inline std::uint16_t ReadNumberPassword(Context& ctx, int level, const char* model) {
    std::string line;
    ReadPassword(ctx, "login", fmt::format("Password for level {}: ", LevelText(level)), line);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    const bool number =
        !line.empty() && ec == std::errc{} && end == line.data() + line.size() && value <= 0xFFFF;
    Telvik::IO::CommunicationInterfaces::WipeSecret(line);
    if (!number) ctx.Fail("login", fmt::format("a {} password is a number 0..65535", model), ExitStatus::usage);
    return static_cast<std::uint16_t>(value);
}

} // namespace ctlr
