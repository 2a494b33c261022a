#include <comfw/WideString.h>
#include <comrt/Utf.h>
#include <comrt/WideAlloc.h>

#include <limits>
#include <new>

namespace comfw {

std::string Narrow(std::u16string_view wide) { return comrt::Utf16ToUtf8(wide); }

std::u16string Widen(std::string_view narrow) { return comrt::Utf8ToUtf16(narrow); }

// A length is 32 bits across the interface: a longer text is refused, not cut.
WideString::WideString(std::u16string_view text)
    : s_(std::uint64_t{text.size()} > std::numeric_limits<std::uint32_t>::max()
             ? nullptr
             : comrt::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {
  if (s_ == nullptr) throw std::bad_alloc();
}

}  // namespace comfw
