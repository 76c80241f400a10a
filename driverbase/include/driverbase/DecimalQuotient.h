#pragma once

#include <cstdint>
#include <string>

#include "driverbase/Export.h"

namespace Corvane::Controlers {

// The exact quotient of two unsigned integers, as the unit conversions of the
// measured records give it: a count of the device divided by a unit's factor.
//
// The quotient is kept as the fraction itself (reduced), so nothing is lost
// to binary floating point: 90 / 60 is exactly 1.5 and 1 / 10 exactly 0.1.
// Its base-10 text carries up to SignificantDigits significant digits; a
// quotient whose expansion does not end there (1 / 3) is cut after the last
// of them, not rounded.
//
// A divisor of 0 gives no value: HasValue() is false, the text is empty and
// ToDouble() is a quiet NaN. A device that reports a unit with a zero factor
// thus shows "no value" where a quotient would be, and never traps.
//
// Two quotients compare equal when they are the same number (3/2 == 6/4), or
// both have no value.
class DRIVERBASE_API DecimalQuotient {
public:
    static constexpr int SignificantDigits = 28;

    // No value.
    constexpr DecimalQuotient() noexcept = default;
    // numerator / divisor; no value when divisor is 0.
    DecimalQuotient(std::uint64_t numerator, std::uint64_t divisor) noexcept;

    bool HasValue() const noexcept { return divisor_ != 0; }
    // The reduced fraction (0 / 0 without a value).
    std::uint64_t Numerator() const noexcept { return numerator_; }
    std::uint64_t Divisor() const noexcept { return divisor_; }
    // The whole part (0 without a value).
    std::uint64_t IntegerPart() const noexcept { return divisor_ ? numerator_ / divisor_ : 0; }
    // True when the base-10 expansion ends within SignificantDigits digits,
    // so that ToString() is the quotient exactly.
    bool IsExactInText() const;

    // "1.5", "0.1", "7200000000", "0.3333333333333333333333333333": the
    // whole part in full, then decimals up to `significant` significant
    // digits (1 to SignificantDigits) in all, without trailing zeros, '.' as
    // the decimal point whatever the locale; empty without a value.
    std::string ToString(int significant = SignificantDigits) const;
    // The nearest double; NaN without a value.
    double ToDouble() const noexcept;

    friend bool operator==(const DecimalQuotient& a, const DecimalQuotient& b) noexcept {
        return a.numerator_ == b.numerator_ && a.divisor_ == b.divisor_;
    }

private:
    std::string Expand(int significant, bool& exact) const;

    std::uint64_t numerator_ = 0;
    std::uint64_t divisor_ = 0;
};

} // namespace Corvane::Controlers
