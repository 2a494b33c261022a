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

WideString& WideString::operator=(WideString&& other) noexcept {
  comrt::SysFreeString(std::exchange(s_, other.Detach()));
  return *this;
}

WideString::~WideString() { comrt::SysFreeString(s_); }

WideString WideString::Attach(comrt::BStr raw) {
  WideString held;
  held.s_ = raw;
  return held;
}

comrt::BStr* WideString::Out() noexcept {
  comrt::SysFreeString(std::exchange(s_, nullptr));
  return &s_;
}

std::u16string_view WideString::View() const noexcept {
  return s_ == nullptr ? std::u16string_view() : std::u16string_view(s_, comrt::SysStringLen(s_));
}

}  // namespace comfw
