/*
 * Formats a double from its decimal digits rather than by printf's own rounding, so that ties go
 * away from zero. FormatFixed takes the digits, works out how many to keep, rounds them, and lays
 * them out as fixed or scientific text. The steps share DecimalDigits, whose point stands before
 * the first digit.
 */
#include "FixedFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace packdesk {
namespace {

// |value| = 0.d1 d2 d3 ... x 10^exponent; digits has no leading zero unless
// the value is zero.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;

  bool IsZero() const { return digits.find_first_not_of('0') == std::string::npos; }
};

// glibc prints the exact decimal expansion, so 40 digits hold every double's
// rounding decision.
DecimalDigits ExactDigits(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.39e", std::fabs(value));
  DecimalDigits result;
  result.negative = std::signbit(value);
  const std::string_view printed(text);
  const auto e = printed.find('e');
  result.digits.push_back(printed[0]);
  result.digits.append(printed.substr(2, e - 2));
  // The printed form has one digit before the point and this one has none, hence the added 1:
  // 1.25e+01 becomes 0.125 x 10^2.
  result.exponent = std::atoi(text + e + 1) + 1;
  return result;
}

// Keeps the first `keep` digits, rounding half away from zero.
DecimalDigits Rounded(DecimalDigits number, int keep) {
  // Negative when the value starts well beyond the last place shown: 0.0001 at two places asks for
  // -3 + 2 = -1 digits.
  if (keep < 0) keep = 0;
  if (static_cast<std::size_t>(keep) >= number.digits.size()) return number;
  const bool roundUp = number.digits[keep] >= '5';
  number.digits.resize(keep);
  if (roundUp) {
    int i = keep - 1;
    for (; i >= 0 && number.digits[i] == '9'; --i) number.digits[i] = '0';
    if (i >= 0) {
      ++number.digits[i];
    } else {
      // Each kept digit was a 9: 9.996 kept to three digits turns 999 into 100 and the exponent
      // from 1 to 2, which reads 10.0.
      number.digits.insert(number.digits.begin(), '1');
      number.digits.pop_back();
      ++number.exponent;
      // With no digit kept, the insert and pop leave nothing, so the carried 1 is put back: 0.007
      // at two places becomes 0.01.
      if (keep == 0) number.digits.assign(1, '1');
    }
  }
  if (number.digits.empty()) number.digits.push_back('0');
  return number;
}

char DigitAt(const DecimalDigits& number, int position) {
  return position >= 0 && static_cast<std::size_t>(position) < number.digits.size() ? number.digits[position] : '0';
}

std::string Sign(const DecimalDigits& number) { return number.negative && !number.IsZero() ? "-" : ""; }

std::string Scientific(DecimalDigits number, int precision, std::string_view separator) {
  number = Rounded(std::move(number), precision);
  std::string mantissa = number.digits;
  mantissa.erase(mantissa.find_last_not_of('0') + 1);
  std::string text = Sign(number);
  text.append(mantissa, 0, 1);
  if (mantissa.size() > 1) text.append(separator).append(mantissa, 1);
  return text.append("E").append(std::to_string(number.exponent - 1));
}

std::string Fixed(const DecimalDigits& number, int decimals, std::string_view separator) {
  std::string integer;
  for (int i = 0; i < number.exponent; ++i) integer.push_back(DigitAt(number, i));
  if (integer.empty()) integer.push_back('0');
  std::string fraction;
  for (int i = 0; i < decimals; ++i) fraction.push_back(DigitAt(number, number.exponent + i));
  std::string text = Sign(number);
  text.append(integer);
  if (decimals > 0) text.append(separator).append(fraction);
  return text;
}

}  // namespace

std::string FormatFixed(double value, int precision, int decimals, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  const DecimalDigits exact = ExactDigits(value);
  if (exact.IsZero()) return Fixed(DecimalDigits{false, "0", 1}, decimals, decimalSeparator);
  // Places turn into digits by adding the exponent: 12.346 at two places keeps 2 + 2 = 4 digits
  // and shows 12.35.
  const DecimalDigits shown = Rounded(exact, std::min(precision, exact.exponent + decimals));
  // Tested after rounding, since a carry can add a digit: 99999999.999 at precision 8 comes out as
  // 1E8.
  if (shown.exponent > precision) return Scientific(exact, precision, decimalSeparator);
  return Fixed(shown, decimals, decimalSeparator);
}

}  // namespace packdesk
