#include "driverp9/Records.h"

#include <array>
#include <charconv>

namespace Corvane::Controlers::P9 {

namespace {
// At least one integer digit, exactly two decimals, a point whatever the
// locale, then "; ".
std::string TwoDecimals(float value) {
    std::array<char, 64> buffer{};
    const auto r =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    return std::string(buffer.data(), r.ptr) + "; ";
}
} // namespace

std::string Interoperability_ProcesValues_P9::TargetValues_ToString() const {
    return TwoDecimals(band.rValueTarget);
}

std::string Interoperability_ProcesValues_P9::MeasuredValues_ToString() const {
    return TwoDecimals(band.rValueMeasured);
}

} // namespace Corvane::Controlers::P9
