// Failures as exceptions inside a module, as status codes with per-thread
// error information across the binary interface, and back again.
#pragma once

#include <comrt/Abi.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace comfw {

// A failure of the component platform: a status and its message.
class ComError : public std::runtime_error {
 public:
  ComError(comrt::HResult status, const std::string& message) : std::runtime_error(message), status_(status) {}
  explicit ComError(comrt::HResult status);
  comrt::HResult Status() const noexcept { return status_; }

 private:
  comrt::HResult status_;
};

// An interface cast to an identifier the object does not implement.
class EIntfCastError : public ComError {
 public:
  EIntfCastError();
};

// The callee's half: runs an operation, turning any exception into a failure
// status with the exception's message stored as the thread's error information.
comrt::HResult StatusFromCurrentException() noexcept;
using comrt::ClearErrorInfo;

// A missing out-parameter: the call is refused, changing nothing, with the
// message "<operation>: no place for the result".
comrt::HResult NoPlaceForResult(std::string_view operation) noexcept;

// A server that memory ran out for as its module loaded: the call is
// refused with E_OUTOFMEMORY, as not all of the server's classes were made.
comrt::HResult NotMadeWhole(std::string_view operation) noexcept;

// C callers pass identifiers by address and may pass none, while C++ takes
// them by reference, which the compiler assumes is never null: the address
// goes through an empty asm so that the test is not folded away.
inline bool IsMissing(const comrt::Guid& id) noexcept {
  const comrt::Guid* address = &id;
  asm("" : "+r"(address));
  return address == nullptr;
}

// A missing identifier: the call is refused with status, changing nothing,
// with the message "<operation>: no <what> identifier was given".
comrt::HResult NoIdentifierGiven(std::string_view operation, std::string_view what, comrt::HResult status) noexcept;

template <class Operation>
comrt::HResult SafeCall(Operation&& operation) noexcept {
  ClearErrorInfo();
  try {
    operation();
    return 0;
  } catch (...) {
    return StatusFromCurrentException();
  }
}

// The caller's half: a failure status becomes a ComError carrying the
// callee's message, or the status's own message when the callee left none.
[[noreturn]] void ThrowFailure(comrt::HResult status);
inline void OleCheck(comrt::HResult status) {
  if (comrt::Failed(status)) ThrowFailure(status);
}

// That message, taken from the thread's error information.
std::string FailureMessage(comrt::HResult status);

}  // namespace comfw
