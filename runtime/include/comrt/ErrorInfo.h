/* Per-thread error information: the message that travels with a failure
 * status from the callee of an operation back to its caller. */
#pragma once

#include <comrt/Abi.h>

COMRT_BEGIN_DECLS

/* Stores a copy of the message for the calling thread; null clears it. */
COMRT_API void SetErrorInfo(const char16_t* message, uint32_t length);

/* Hands the calling thread's message to the caller, who frees it with
 * SysFreeString, and clears it. Null when there is none. */
COMRT_API BStr TakeErrorInfo(void);

COMRT_END_DECLS

#ifdef __cplusplus

#include <comrt/Utf.h>

#include <string_view>

namespace comrt {

// The calling thread's message, or null. Every operation clears it on entry,
// so it is read where the operation runs rather than through a call.
extern "C" {
[[gnu::tls_model("initial-exec")]] COMRT_API extern constinit thread_local BStr ComrtErrorInfo;
}

inline void ClearErrorInfo() noexcept {
  if (ComrtErrorInfo != nullptr) SetErrorInfo(nullptr, 0);
}

// Stores a UTF-8 message as the thread's error information and answers
// status, so that a failing path reads `return FailWith(E_..., "why");`.
inline HResult FailWith(HResult status, std::string_view utf8_message) noexcept {
  try {
    const std::u16string wide = Utf8ToUtf16(utf8_message);
    SetErrorInfo(wide.data(), static_cast<std::uint32_t>(wide.size()));
  } catch (...) {
    SetErrorInfo(nullptr, 0);  // no memory for the message: the status still tells
  }
  return status;
}

}  // namespace comrt

#endif
