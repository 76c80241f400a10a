#include "driverbase/DecimalQuotient.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

// The next binary digit of remainder / divisor (remainder < divisor): the
// remainder doubled, without overflow for any divisor.
static unsigned NextBit(std::uint64_t& remainder, std::uint64_t divisor) noexcept {
    if (remainder >= divisor - remainder) {
        remainder -= divisor - remainder;
        return 1;
    }
    remainder *= 2;
    return 0;
}

double DecimalQuotient::ToDouble() const noexcept {
    if (!HasValue()) return std::numeric_limits<double>::quiet_NaN();
    // The quotient's first 53 significant bits, then the rounding to nearest
    // (a tie to the even one) from what follows them: exact, where dividing
    // the two rounded doubles could be one step off.
    constexpr int Digits = std::numeric_limits<double>::digits; // 53
    const std::uint64_t whole = numerator_ / divisor_;
    std::uint64_t remainder = numerator_ % divisor_;
    const int wholeBits = static_cast<int>(std::bit_width(whole));
    if (wholeBits > Digits) {
        const int shift = wholeBits - Digits;
        std::uint64_t mantissa = whole >> shift;
        const std::uint64_t rest = whole & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (remainder != 0 || (mantissa & 1) != 0))) ++mantissa;
        return std::ldexp(static_cast<double>(mantissa), shift);
    }
    std::uint64_t mantissa = whole;
    int bits = wholeBits, fractionBits = 0;
    while (bits < Digits && remainder != 0) {
        mantissa = mantissa * 2 + NextBit(remainder, divisor_);
        ++fractionBits;
        if (mantissa != 0) ++bits; // zeros ahead of the first 1 are not significant
    }
    if (remainder != 0) {
        const unsigned guard = NextBit(remainder, divisor_);
        if (guard != 0 && (remainder != 0 || (mantissa & 1) != 0)) ++mantissa;
    }
    return std::ldexp(static_cast<double>(mantissa), -fractionBits);
}

} // namespace Corvane::Controlers
