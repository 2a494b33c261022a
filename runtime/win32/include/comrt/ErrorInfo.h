// Per-thread error information on Windows: the system's own error object
// (SetErrorInfo, GetErrorInfo), so that any client of the system reads the
// message that travels with a failure status. The calls are those of the
// runtime on other systems.
#pragma once

#include <comrt/Abi.h>

#include <string_view>

namespace comrt {

// Makes the system's error object with a copy of the message and sets it
// for the calling thread; null clears it.
void SetErrorInfo(const char16_t* message, std::uint32_t length);

// Every operation clears it on entry, so that a caller never reads the
// message of an earlier failure.
void ClearErrorInfo() noexcept;

// The description of the thread's error object, for the caller to free with
// SysFreeString; the object is cleared. Null when there is none.
BStr TakeErrorInfo();

// Stores a UTF-8 message as the thread's error information and answers
// status, so that a failing path reads `return FailWith(E_..., "why");`.
HResult FailWith(HResult status, std::string_view utf8_message) noexcept;

}  // namespace comrt
