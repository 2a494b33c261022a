// Failures inside the runtime: a status plus a readable UTF-8 message stored
// as the calling thread's error information.
#pragma once

#include <comrt/Abi.h>

#include <string>
#include <string_view>

namespace comrt::detail {

// Sets the message as the thread's error information and answers status, so
// that a failing path reads `return FailWith(E_..., "why");`.
HResult FailWith(HResult status, std::string_view utf8_message) noexcept;

}  // namespace comrt::detail
