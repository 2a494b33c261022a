#include <comrt/ErrorInfo.h>
#include <comrt/Utf.h>
#include <comrt/WideAlloc.h>

#include <utility>

namespace comrt {

namespace {

struct FreeAtThreadExit {
  ~FreeAtThreadExit() { SysFreeString(std::exchange(currentErrorInfo, nullptr)); }
};

void FreeWhenThreadEnds() { thread_local FreeAtThreadExit guard; }

}  // namespace

// A plain pointer in static TLS, so that the check every operation makes on
// entry costs no more than a load; the message it may hold is freed when its
// thread ends.
[[gnu::tls_model("initial-exec")]] constinit thread_local BStr currentErrorInfo = nullptr;

void SetErrorInfo(const char16_t* message, std::uint32_t length) {
  if (message == nullptr && currentErrorInfo == nullptr) return;
  BStr next = message == nullptr ? nullptr : SysAllocStringLen(message, length);
  if (next != nullptr) FreeWhenThreadEnds();
  SysFreeString(std::exchange(currentErrorInfo, next));
}

BStr TakeErrorInfo() { return std::exchange(currentErrorInfo, nullptr); }

HResult FailWith(HResult status, std::string_view utf8_message) noexcept {
  try {
    const std::u16string wide = Utf8ToUtf16(utf8_message);
    SetErrorInfo(wide.data(), static_cast<std::uint32_t>(wide.size()));
  } catch (...) {
    SetErrorInfo(nullptr, 0);  // no memory for the message: the status still tells
  }
  return status;
}

}  // namespace comrt
