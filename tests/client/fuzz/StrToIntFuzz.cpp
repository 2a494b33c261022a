// Any bytes: StrToInt answers a number that prints back to the text's sign
// and digits, or raises EConvertError for a text that is no such number.
#include "StrToInt.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text as the conversion reads it, when it has that form: blanks around
// it dropped, a plus sign and leading zeros removed, "-0" as "0".
std::optional<std::string> Canonical(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  std::string sign;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    if (text.front() == '-') sign = "-";
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text == "0") sign.clear();
  return sign + std::string(text);
}

// Whether a canonical number fits 32 bits, decided by a route of its own.
bool FitsInt32(const std::string& canonical) {
  const bool negative = canonical.starts_with('-');
  if (canonical.size() - negative > 10) return false;
  const long long value = std::strtoll(canonical.c_str(), nullptr, 10);
  return value >= INT32_MIN && value <= INT32_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> canonical = Canonical(text);
  try {
    const std::int32_t value = packdesk::StrToInt(text);
    if (!canonical || std::to_string(value) != *canonical) std::abort();
  } catch (const packdesk::EConvertError& error) {
    if (std::string_view(error.what()).find("is not a valid integer value") == std::string_view::npos) std::abort();
    if (canonical && FitsInt32(*canonical)) std::abort();
  }
  return 0;
}
