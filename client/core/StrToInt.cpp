#include "StrToInt.h"

#include <charconv>
#include <limits>

namespace packdesk {
namespace {

constexpr std::size_t kQuotedLimit = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsControl(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }

[[noreturn]] void RaiseNotAnInteger(std::string_view text) {
  throw EConvertError("'" + QuotedForMessage(text) + "' is not a valid integer value");
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A message box cannot show a megabyte of text; the start of it names it
// well enough. Control characters but the tab (a NUL would end the
// message) show as '?'.
std::string QuotedForMessage(std::string_view text) {
  std::size_t cut = text.size();
  if (cut > kQuotedLimit) {
    cut = kQuotedLimit;
    while (cut > 0 && IsUtf8Continuation(text[cut])) --cut;
  }
  std::string quoted(text.substr(0, cut));
  for (char& c : quoted)
    if (IsControl(c)) c = '?';
  return cut < text.size() ? quoted + "..." : quoted;
}

std::int32_t StrToInt(std::string_view text) {
  std::string_view number = TrimBlanks(text);
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  if (number.empty()) RaiseNotAnInteger(text);
  for (char c : number)
    if (!IsAsciiDigit(c)) RaiseNotAnInteger(text);

  // Parsed as a magnitude in 64 bits so that -2147483648 needs no special case;
  // from_chars reports a magnitude beyond 64 bits as out of range.
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
  const std::uint64_t limit = negative ? kMaxPositive + 1 : kMaxPositive;
  if (error != std::errc() || end != number.data() + number.size() || magnitude > limit) RaiseNotAnInteger(text);
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
}

}  // namespace packdesk
