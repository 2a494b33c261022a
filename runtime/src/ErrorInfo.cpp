#include <comrt/ErrorInfo.h>
#include <comrt/WideAlloc.h>

#include "ThreadEnd.h"

#include <utility>

namespace comrt {

namespace {

void FreeMessage() { SysFreeString(std::exchange(ComrtErrorInfo, nullptr)); }

detail::ThreadEnd message_end(FreeMessage);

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
  // A message that the thread's end could not free is not kept: the status
  // still tells what failed.
  if (next != nullptr && !message_end.Watch()) {
    SysFreeString(next);
    next = nullptr;
  }
  SysFreeString(std::exchange(ComrtErrorInfo, next));
}

BStr TakeErrorInfo() { return std::exchange(ComrtErrorInfo, nullptr); }

}  // namespace comrt
