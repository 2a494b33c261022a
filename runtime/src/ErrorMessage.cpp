#include "ErrorMessage.h"

#include <comrt/ErrorInfo.h>

namespace comrt::detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence at utf8[i], advancing i past it; overlong forms,
// surrogates and values past U+10FFFF are replaced.
char32_t DecodeOne(std::string_view utf8, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(utf8[i++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || lead > 0xF4) return kReplacement;
  char32_t c = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) return kReplacement;
    c = c << 6 | (static_cast<unsigned char>(utf8[i++]) & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  c -= 0x10000;
  out += static_cast<char16_t>(0xD800 | c >> 10);
  out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) AppendUtf16(out, DecodeOne(utf8, i));
  return out;
}

HResult FailWith(HResult status, std::string_view utf8_message) noexcept {
  try {
    const std::u16string wide = Utf8ToUtf16(utf8_message);
    SetErrorInfo(wide.data(), static_cast<std::uint32_t>(wide.size()));
  } catch (...) {
    SetErrorInfo(nullptr, 0);  // no memory for the message: the status still tells
  }
  return status;
}

}  // namespace comrt::detail
