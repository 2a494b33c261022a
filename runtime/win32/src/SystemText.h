// Text between the runtime's UTF-8 and UTF-16 strings and the system's wide
// calls, whose 16-bit characters have another type but the same units.
#pragma once

#include <comrt/Utf.h>

#include <windows.h>

#include <string>
#include <string_view>

namespace comrt::win32 {

inline const wchar_t* SystemChars(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

inline std::u16string Utf16Of(const wchar_t* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

inline std::string Utf8Of(const wchar_t* text, std::size_t length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// The system's sentence for an error code, without its closing line break.
std::string SystemMessage(DWORD error);

}  // namespace comrt::win32
