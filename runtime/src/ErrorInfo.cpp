#include <comrt/ErrorInfo.h>
#include <comrt/WideAlloc.h>

#include <utility>

namespace comrt {

namespace {

struct FreeAtThreadExit {
  ~FreeAtThreadExit() { SysFreeString(std::exchange(ComrtErrorInfo, nullptr)); }
};

void FreeWhenThreadEnds() { thread_local FreeAtThreadExit guard; }

}  // namespace

// A plain pointer in static TLS, so that the check every operation makes on
// entry costs no more than a load; the message it may hold is freed when its
// thread ends.
extern "C" {
[[gnu::tls_model("initial-exec")]] constinit thread_local BStr ComrtErrorInfo = nullptr;
}

void SetErrorInfo(const char16_t* message, std::uint32_t length) {
  if (message == nullptr && ComrtErrorInfo == nullptr) return;
  BStr next = message == nullptr ? nullptr : SysAllocStringLen(message, length);
  if (next != nullptr) FreeWhenThreadEnds();
  SysFreeString(std::exchange(ComrtErrorInfo, next));
}

BStr TakeErrorInfo() { return std::exchange(ComrtErrorInfo, nullptr); }

}  // namespace comrt
