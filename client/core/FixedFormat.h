// Fixed-point text of a floating value, as the window shows the waste:
// rounded half away from zero to `precision` significant digits and at most
// `decimals` places, the places filled with zeros; a value with more than
// `precision` digits before the point comes out in scientific notation
// ("1.2345679E11") instead.
#pragma once

#include <string>
#include <string_view>

namespace packdesk {

std::string FormatFixed(double value, int precision, int decimals, std::string_view decimalSeparator);

}  // namespace packdesk
