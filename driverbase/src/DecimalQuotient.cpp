#include "driverbase/DecimalQuotient.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace Corvane::Controlers {

namespace {

// One digit of the long division: (remainder * 10) / divisor with its new
// remainder, without overflow for any divisor (remainder < divisor).
struct Digit {
    unsigned value;
    std::uint64_t remainder;
};

Digit NextDigit(std::uint64_t remainder, std::uint64_t divisor) noexcept {
    // remainder * 10 = q * divisor + r, done as ten additions modulo the
    // divisor: each step stays below 2 * divisor, which may pass 2^64 only
    // as the carry tested here.
    unsigned q = 0;
    std::uint64_t r = 0;
    for (int i = 0; i < 10; ++i) {
        // r + remainder, reduced modulo divisor.
        if (remainder >= divisor - r) {
            r = remainder - (divisor - r);
            ++q;
        } else {
            r += remainder;
        }
    }
    return {q, r};
}

} // namespace

DecimalQuotient::DecimalQuotient(std::uint64_t numerator, std::uint64_t divisor) noexcept {
    if (divisor == 0) return;
    const std::uint64_t g = std::gcd(numerator, divisor);
    numerator_ = numerator / g;
    divisor_ = divisor / g;
}

bool DecimalQuotient::IsExactInText() const {
    bool exact = false;
    (void)Expand(SignificantDigits, exact);
    return exact;
}

std::string DecimalQuotient::ToString(int significant) const {
    bool exact = false;
    return Expand(significant, exact);
}

std::string DecimalQuotient::Expand(int significant, bool& exact) const {
    exact = false;
    if (!HasValue()) return {};
    significant = std::clamp(significant, 1, SignificantDigits);
    const std::uint64_t whole = IntegerPart();
    std::uint64_t remainder = numerator_ % divisor_;
    std::string text = std::to_string(whole);
    int used = whole == 0 ? 0 : static_cast<int>(text.size());

    std::string decimals;
    while (remainder != 0 && used < significant) {
        const Digit d = NextDigit(remainder, divisor_);
        decimals += static_cast<char>('0' + d.value);
        remainder = d.remainder;
        // Zeros ahead of the first significant digit of a quotient below 1
        // are not counted.
        if (used > 0 || d.value != 0) ++used;
    }
    exact = remainder == 0;
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    if (decimals.empty()) return text;
    return text + "." + decimals;
}

double DecimalQuotient::ToDouble() const noexcept {
    if (!HasValue()) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(numerator_) / static_cast<double>(divisor_);
}

} // namespace Corvane::Controlers
