// Text to a 32-bit signed integer, the way the window reads its edits:
// an optional sign and decimal digits, with blanks around them ignored.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace packdesk {

// A text that is not a whole number in the 32-bit range.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// Accepts [blanks][+|-]digits[blanks], digits being ASCII 0-9 only, and the
// whole range -2147483648 .. 2147483647. Anything else raises EConvertError
// whose message quotes the text (shortened when it is very long).
std::int32_t StrToInt(std::string_view text);

// A text as such a message quotes it: its start when it is long, control
// characters but the tab as '?'.
std::string QuotedForMessage(std::string_view text);

}  // namespace packdesk
