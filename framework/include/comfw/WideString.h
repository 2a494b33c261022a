// The owner of a runtime-allocated wide string, and the conversions between
// narrow (UTF-8) and wide (UTF-16) text.
#pragma once

#include <comrt/Abi.h>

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
  WideString& operator=(WideString&& other) noexcept;
  ~WideString();

  static WideString Attach(comrt::BStr raw);
  [[nodiscard]] comrt::BStr Detach() noexcept { return std::exchange(s_, nullptr); }

  // The out-parameter of an operation that answers a string; frees what was held.
  comrt::BStr* Out() noexcept;

  comrt::BStr Get() const noexcept { return s_; }
  std::u16string_view View() const noexcept;
  std::string ToNarrow() const { return Narrow(View()); }

 private:
  comrt::BStr s_ = nullptr;
};

}  // namespace comfw
