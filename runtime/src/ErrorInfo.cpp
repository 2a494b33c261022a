#include <comrt/ErrorInfo.h>
#include <comrt/WideAlloc.h>

#include <utility>

namespace comrt {

namespace {

// Owns the thread's message so that a thread that ends frees it.
struct ThreadMessage {
  BStr text = nullptr;
  ~ThreadMessage() { SysFreeString(text); }
  void Replace(BStr next) { SysFreeString(std::exchange(text, next)); }
};

thread_local ThreadMessage current;

}  // namespace

void SetErrorInfo(const char16_t* message, std::uint32_t length) {
  current.Replace(message == nullptr ? nullptr : SysAllocStringLen(message, length));
}

BStr TakeErrorInfo() { return std::exchange(current.text, nullptr); }

}  // namespace comrt
