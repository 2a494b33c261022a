#include <comfw/WideString.h>
#include <comrt/Utf.h>
#include <comrt/WideAlloc.h>

#include <new>

namespace comfw {

std::string Narrow(std::u16string_view wide) { return comrt::Utf16ToUtf8(wide); }

std::u16string Widen(std::string_view narrow) { return comrt::Utf8ToUtf16(narrow); }

WideString::WideString(std::u16string_view text)
    : s_(comrt::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {
  if (s_ == nullptr) throw std::bad_alloc();
}

}  // namespace comfw
