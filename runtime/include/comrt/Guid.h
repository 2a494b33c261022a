// Reading and writing GUIDs in the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
// Inline: the text is a C++ string, which never crosses the library boundary.
#pragma once

#include <comrt/Abi.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace comrt {

namespace guid_detail {

inline std::optional<std::uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// Reads the 32 hex digits of the canonical form, skipping its four dashes.
inline std::optional<std::array<std::uint8_t, 16>> ReadBytes(std::string_view body) {
  // Positions in the text without braces: groups of 8, 4, 4, 4 and 12 digits with a dash between
  // them, 36 characters in all.
  constexpr std::array<std::size_t, 4> dashes{8, 13, 18, 23};
  if (body.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    bool dash_here = i == dashes[0] || i == dashes[1] || i == dashes[2] || i == dashes[3];
    if (dash_here) {
      if (body[i] != '-') return std::nullopt;
      continue;
    }
    auto value = HexDigit(body[i]);
    if (!value) return std::nullopt;
    // The high digit comes first: 4 then F gives 0x04, then 0x4F. Since digit counts only hex
    // digits, the dashes leave no gap in the bytes.
    bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] << 4 | *value);
    ++digit;
  }
  return bytes;
}

}  // namespace guid_detail

// Writes capital letters; ParseGuid takes either case, so the text reads back as the same Guid.
inline std::string GuidToString(const Guid& g) {
  // Room for 38 characters and the terminator.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

inline std::optional<Guid> ParseGuid(std::string_view text) {
  // The braces are optional but must come as a pair. Text of any other length goes on unchanged,
  // and ReadBytes refuses it unless it has 36 characters.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  auto bytes = guid_detail::ReadBytes(text);
  if (!bytes) return std::nullopt;
  const auto& b = *bytes;
  Guid g{};
  // The first three fields are numbers written high byte first, so shifting gives the same value
  // on any machine: 12345678 becomes 0x12345678.
  g.data1 = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
            static_cast<std::uint32_t>(b[2]) << 8 | b[3];
  g.data2 = static_cast<std::uint16_t>(b[4] << 8 | b[5]);
  g.data3 = static_cast<std::uint16_t>(b[6] << 8 | b[7]);
  // The last eight bytes stay in text order: two from the fourth group, then six from the fifth.
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  return g;
}

}  // namespace comrt
