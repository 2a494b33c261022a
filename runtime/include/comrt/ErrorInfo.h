// Per-thread error information: the message that travels with a failure
// status from the callee of an operation back to its caller.
#pragma once

#include <comrt/Abi.h>

#include <string_view>

namespace comrt {

// Stores a copy of the message for the calling thread; null clears it.
void SetErrorInfo(const char16_t* message, std::uint32_t length);

// The calling thread's message, or null. Every operation clears it on entry,
// so it is read where the operation runs rather than through a call.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local BStr currentErrorInfo;

inline void ClearErrorInfo() noexcept {
  if (currentErrorInfo != nullptr) SetErrorInfo(nullptr, 0);
}

// Hands the calling thread's message to the caller, who frees it with
// SysFreeString, and clears it. Null when there is none.
BStr TakeErrorInfo();

// Stores a UTF-8 message as the thread's error information and answers
// status, so that a failing path reads `return FailWith(E_..., "why");`.
HResult FailWith(HResult status, std::string_view utf8_message) noexcept;

}  // namespace comrt
