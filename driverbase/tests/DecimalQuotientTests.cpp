// The exact decimal quotients of the unit conversions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "driverbase/DecimalQuotient.h"

using Corvane::Controlers::DecimalQuotient;

namespace {

TEST(DecimalQuotient, TextIsTheExactBaseTenQuotient) {
    struct Case {
        std::uint64_t numerator, divisor;
        const char* text;
        bool exact;
    };
    constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {90, 60, "1.5", true},
        {1, 10, "0.1", true},
        {0, 7, "0", true},
        {7200000000ull, 3600, "2000000", true},
        {1, 3, "0.3333333333333333333333333333", false}, // 28 significant digits, cut
        {2, 3, "0.6666666666666666666666666666", false}, // cut, not rounded
        {1, 1024, "0.0009765625", true},                 // leading zeros are not significant
        {10, 3, "3.333333333333333333333333333", false},
        {Max, 1, "18446744073709551615", true},
        {Max, Max - 1, "1.000000000000000000054210108", false}, // divisor near 2^64: no overflow
        {Max - 1, Max, "0.9999999999999999999457898913", false},
        {3, 8, "0.375", true},
    };
    for (const auto& c : cases) {
        const DecimalQuotient q(c.numerator, c.divisor);
        SCOPED_TRACE(std::to_string(c.numerator) + " / " + std::to_string(c.divisor));
        EXPECT_TRUE(q.HasValue());
        EXPECT_EQ(q.ToString(), c.text);
        EXPECT_EQ(q.IsExactInText(), c.exact);
    }
    EXPECT_EQ(DecimalQuotient(1, 3).ToString(4), "0.3333");
    EXPECT_EQ(DecimalQuotient(123456, 100).ToString(3), "1234"); // the whole part stays whole
    EXPECT_EQ(DecimalQuotient(123456, 100).ToString(5), "1234.5");
}

// The nearest double to the exact quotient, ties to the even one; the
// expected values are the correctly rounded quotients worked out apart. The
// first four are those where dividing the two rounded doubles is one step off.
TEST(DecimalQuotient, ToDoubleIsTheNearestDouble) {
    struct Case {
        std::uint64_t numerator, divisor;
        double nearest;
    };
    const Case cases[] = {
        {7830996856503103182ull, 60, 0x1.cfb02b4f26b0cp+56},
        {11574100089835139896ull, 17482144350526720241ull, 0x1.52f890ce95495p-1},
        {18008728104892228252ull, 10, 0x1.8fdfc479ade97p+60},
        {15054874051592652120ull, 60, 0x1.bdb6bc2131f9ap+57},
        {9007199254740993ull, 1, 0x1p+53},                // 2^53 + 1: a tie, to the even 2^53
        {9007199254740995ull, 1, 0x1.0000000000002p+53},  // 2^53 + 3: a tie, to the even 2^53 + 4
        {18014398509481987ull, 2, 0x1.0000000000001p+53}, // 2^53 + 1.5: above the tie
        {18446744073709551615ull, 1, 0x1p+64},
        {18446744073709551615ull, 18446744073709551614ull, 1.0},
        {1, 3, 0x1.5555555555555p-2},
        {1, 18446744073709551615ull, 0x1p-64},
        {90, 60, 1.5},
        {0, 7, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + " / " + std::to_string(c.divisor));
        EXPECT_EQ(DecimalQuotient(c.numerator, c.divisor).ToDouble(), c.nearest);
    }
}

TEST(DecimalQuotient, ZeroDivisorGivesNoValue) {
    // The list includes 0, so 0 / 0 must lack a value just like 1 / 0.
    for (const std::uint64_t numerator : {0ull, 1ull, 90ull, 18446744073709551615ull}) {
        const DecimalQuotient q(numerator, 0);
        EXPECT_FALSE(q.HasValue());
        EXPECT_EQ(q.ToString(), "");
        // NaN never equals itself, hence isnan and not a comparison.
        EXPECT_TRUE(std::isnan(q.ToDouble()));
        EXPECT_EQ(q.IntegerPart(), 0u);
        EXPECT_FALSE(q.IsExactInText());
        // Quotients without a value are equal to each other, whatever their numerator was.
        EXPECT_EQ(q, DecimalQuotient());
    }
}

TEST(DecimalQuotient, EqualAsNumbers) {
    EXPECT_EQ(DecimalQuotient(3, 2), DecimalQuotient(90, 60));
    // The fraction is kept in lowest terms: 90 / 60 divided by 30 is 3 / 2.
    EXPECT_EQ(DecimalQuotient(90, 60).Numerator(), 3u);
    EXPECT_EQ(DecimalQuotient(90, 60).Divisor(), 2u);
    EXPECT_NE(DecimalQuotient(1, 3), DecimalQuotient(333, 1000));
    // Zero is a value and differs from having none; the divisor under a zero does not matter.
    EXPECT_NE(DecimalQuotient(0, 5), DecimalQuotient());
    EXPECT_EQ(DecimalQuotient(0, 5), DecimalQuotient(0, 9));
}

} // namespace
