/*
 * Checks a number formatter against a table of values, called with 8, 2 and a decimal separator:
 * two decimals while the whole part fits in eight digits, scientific notation beyond that.
 */
#include "FixedFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct Formatted {
  double value;
  std::string text;
};

class FormatFixedWaste : public ::testing::TestWithParam<Formatted> {};

TEST_P(FormatFixedWaste, EightDigitsTwoDecimals) {
  EXPECT_EQ(packdesk::FormatFixed(GetParam().value, 8, 2, "."), GetParam().text);
}

// The last digit is rounded before the form is chosen: 99999999.5 becomes 100000000, which has
// nine digits, and so reads 1E8, while 99999999.0 stays fixed. A negative value that rounds to
// zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatFixedWaste,
    ::testing::Values(
        Formatted{0.0, "0.00"}, Formatted{-0.0, "0.00"}, Formatted{10.0, "10.00"},
        Formatted{(1.0 - 1700.0 / 3000.0) * 100, "43.33"}, Formatted{30.0, "30.00"}, Formatted{-50.0, "-50.00"},
        Formatted{99.995, "100.00"},  // 99.99500000000000455
        Formatted{0.125, "0.13"},     // half away from zero, not to even
        Formatted{-0.125, "-0.13"}, Formatted{0.004, "0.00"}, Formatted{-0.004, "0.00"}, Formatted{0.005, "0.01"},
        Formatted{99.999, "100.00"}, Formatted{1234567.891, "1234567.90"},  // eight significant digits, then zeros
        Formatted{99999999.0, "99999999.00"}, Formatted{-99999999.0, "-99999999.00"}, Formatted{999999999.0, "1E9"},
        Formatted{99999999.5, "1E8"}, Formatted{-199999900.0, "-1.999999E8"}, Formatted{123456789012.0, "1.2345679E11"},
        Formatted{-214748364700.0, "-2.1474836E11"}, Formatted{std::numeric_limits<double>::infinity(), "INF"},
        Formatted{-std::numeric_limits<double>::infinity(), "-INF"}, Formatted{std::nan(""), "NAN"}));

TEST(FormatFixed, UsesTheGivenDecimalSeparator) {
  // The separator also applies to the mantissa in scientific notation.
  EXPECT_EQ(packdesk::FormatFixed(43.3333, 8, 2, ","), "43,33");
  EXPECT_EQ(packdesk::FormatFixed(-2.5e11, 8, 2, ","), "-2,5E11");
}

}  // namespace
