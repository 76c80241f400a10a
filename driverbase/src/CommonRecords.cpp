/*
 * Turns device family codes and the band lists of process values into text. DevicesFamily_Name is
 * a plain lookup. The two ToString methods share bandsToString and differ only in the band value
 * their lambda picks; each picked value then goes through wholeNumber.
 */
#include "driverbase/CommonRecords.h"

#include <cmath>
#include <cstdio>

namespace Corvane::Controlers {

std::string_view DevicesFamily_Name(DevicesFamily family) noexcept {
    switch (family) {
    case none:
        return "none";
    case base:
        return "base";
    case p9:
        return "p9";
    case k05:
        return "k05";
    case k12:
        return "k12";
    case k12X:
        return "k12X";
    case k40:
        return "k40";
    case p9_base:
        return "p9_base";
    case p9n:
        return "p9n";
    case p9w:
        return "p9w";
    case p9g:
        return "p9g";
    case p9gk:
        return "p9gk";
    case p9h:
        return "p9h";
    case p9j:
        return "p9j";
    }
    // Reached by a value that matches no case, which can happen because family codes are cast
    // straight from reply bytes.
    return {};
}

} // namespace Corvane::Controlers

namespace Corvane::Controlers::Base {

namespace {

// The whole-number pattern "###0": rounded half away from zero, at least one
// digit, never "-0".
std::string wholeNumber(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    const double rounded = std::round(static_cast<double>(value));
    char text[64];
    // Rounding -0.4 gives a negative zero, which would print as "-0"; the comparison swaps in a
    // positive one. The largest float has 39 digits, so the buffer is long enough.
    std::snprintf(text, sizeof text, "%.0f", rounded == 0.0 ? 0.0 : rounded);
    return text;
}

template <class Pick>
std::optional<std::string>
bandsToString(const std::optional<std::vector<Interoperability_ProcesValue_OneBand>>& bands, Pick pick) {
    // An absent list gives nullopt, while a list with no active band gives an empty string.
    if (!bands) return std::nullopt;
    std::string text;
    for (const auto& band : *bands) {
        if (!band.bfActive) continue;
        text += wholeNumber(pick(band));
        // The separator also follows the last value: 12.5 and 7 give "13; 7; ".
        text += "; ";
    }
    return text;
}

} // namespace

std::optional<std::string> Interoperability_ProcesValues::TargetValues_ToString() const {
    return bandsToString(bands, [](const Interoperability_ProcesValue_OneBand& b) { return b.rValueTarget; });
}

std::optional<std::string> Interoperability_ProcesValues::MeasuredValues_ToString() const {
    return bandsToString(bands,
                         [](const Interoperability_ProcesValue_OneBand& b) { return b.rValueMeasured; });
}

} // namespace Corvane::Controlers::Base
