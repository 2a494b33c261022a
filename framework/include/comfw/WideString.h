// The owner of a runtime-allocated wide string, and the conversions between
// narrow (UTF-8) and wide (UTF-16) text.
#pragma once

#include <comrt/Abi.h>
#include <comrt/WideAlloc.h>

#include <string>
#include <string_view>
#include <utility>

namespace comfw {

// UTF-16 to UTF-8; an unpaired surrogate cannot be encoded and is dropped.
std::string Narrow(std::u16string_view wide);

// UTF-8 to UTF-16; a byte that is not valid UTF-8 becomes U+FFFD.
std::u16string Widen(std::string_view narrow);

class WideString {
 public:
  WideString() = default;
  explicit WideString(std::u16string_view text);
  explicit WideString(std::string_view narrow) : WideString(std::u16string_view(Widen(narrow))) {}
  WideString(const WideString&) = delete;
  WideString& operator=(const WideString&) = delete;
  WideString(WideString&& other) noexcept : s_(other.Detach()) {}
  // Inline, as they run once for each string a walk over a packing reads.
  WideString& operator=(WideString&& other) noexcept {
    comrt::SysFreeString(std::exchange(s_, other.Detach()));
    return *this;
  }
  // A moved-from string, as each one read in a walk leaves, frees nothing.
  ~WideString() {
    if (s_ != nullptr) comrt::SysFreeString(s_);
  }

  static WideString Attach(comrt::BStr raw) noexcept {
    WideString held;
    held.s_ = raw;
    return held;
  }
  [[nodiscard]] comrt::BStr Detach() noexcept { return std::exchange(s_, nullptr); }

  // The out-parameter of an operation that answers a string; frees what was held.
  comrt::BStr* Out() noexcept {
    comrt::SysFreeString(std::exchange(s_, nullptr));
    return &s_;
  }

  comrt::BStr Get() const noexcept { return s_; }
  std::u16string_view View() const noexcept {
    return s_ == nullptr ? std::u16string_view() : std::u16string_view(s_, comrt::SysStringLen(s_));
  }
  std::string ToNarrow() const { return Narrow(View()); }

 private:
  comrt::BStr s_ = nullptr;
};

}  // namespace comfw
