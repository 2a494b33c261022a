// Text of someone else's (a strategy's name or words, a description, a
// registry's record) shown to people on one line of a terminal, a listing or
// a window: what would act instead of showing shows as \xHH, byte by byte.
#pragma once

#include <comrt/Utf.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace printable_detail {

// Controls (C0, DEL and C1) act or break the line; the bidirectional controls
// and the separators of lines and paragraphs turn or break what follows them,
// so that a line could read as another.
inline bool ActsInsteadOfShowing(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

inline void AppendHex(std::string& shown, std::string_view bytes) {
  for (const char byte : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(byte)));
    shown += hex;
  }
}

}  // namespace printable_detail

// The text with each such character, and each byte that is no part of a
// UTF-8 character, written as \xHH per byte; the rest as it is. Printable
// text comes back unchanged, so applying it twice changes nothing more.
inline std::string PrintableText(std::string_view text) {
  constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t c = comrt::utf_detail::DecodeUtf8(text, at);
    const std::string_view bytes = text.substr(start, at - start);
    const bool no_character = c == comrt::utf_detail::kReplacement && bytes != kEncodedReplacement;
    if (no_character || printable_detail::ActsInsteadOfShowing(c)) {
      printable_detail::AppendHex(shown, bytes);
    } else {
      shown += bytes;
    }
  }
  return shown;
}
