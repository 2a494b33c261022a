// Conversions between narrow text (UTF-8, this system's code page) and the
// UTF-16 of wide strings.
#pragma once

#include <string>
#include <string_view>

namespace comrt {

// UTF-16 to UTF-8; an unpaired surrogate cannot be encoded and is dropped.
std::string Utf16ToUtf8(std::u16string_view wide);

// UTF-8 to UTF-16; a byte sequence that is not valid UTF-8 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view narrow);

}  // namespace comrt
