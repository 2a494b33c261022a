/*
 * Turns exceptions into statuses that cross a library boundary, and such statuses back into
 * exceptions. Going out, StatusFromCurrentException and the refusal helpers leave a message in the
 * thread's error information through FailWith. Coming in, ThrowFailure takes that message and
 * throws it in a ComError. Taking the message clears it, so it can be read once, and only on the
 * thread where the failure happened.
 */
#include <comfw/ComError.h>
#include <comfw/WideString.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <initializer_list>
#include <new>

namespace comfw {

ComError::ComError(comrt::HResult status) : ComError(status, comrt::StatusMessage(status)) {}

EIntfCastError::EIntfCastError() : ComError(comrt::E_NOINTERFACE, "Interface not supported") {}

comrt::HResult StatusFromCurrentException() noexcept {
  try {
    // Rethrows the exception being handled so that the clauses below can sort it by type. Call
    // this only from inside a catch block: with no exception being handled, a bare throw ends the
    // process.
    throw;
  } catch (const ComError& e) {
    // A ComError that carries a success status answers E_FAIL, so a thrown error is never taken
    // for success.
    return comrt::FailWith(comrt::Failed(e.Status()) ? e.Status() : comrt::E_FAIL, e.what());
  } catch (const std::bad_alloc&) {
    return comrt::FailWith(comrt::E_OUTOFMEMORY, comrt::StatusText(comrt::E_OUTOFMEMORY));
  } catch (const std::exception& e) {
    return comrt::FailWith(comrt::E_UNEXPECTED, e.what());
  } catch (...) {
    return comrt::FailWith(comrt::E_UNEXPECTED, "Unknown exception");
  }
}

namespace {

comrt::HResult Refuse(comrt::HResult status, std::initializer_list<std::string_view> message_parts) noexcept {
  try {
    std::string message;
    for (std::string_view part : message_parts) message += part;
    return comrt::FailWith(status, message);
  } catch (const std::bad_alloc&) {
    ClearErrorInfo();  // no memory for the message: the status still tells
    return status;
  }
}

}  // namespace

comrt::HResult NoPlaceForResult(std::string_view operation) noexcept {
  return Refuse(comrt::E_POINTER, {operation, ": no place for the result"});
}

comrt::HResult NotMadeWhole(std::string_view operation) noexcept {
  return Refuse(comrt::E_OUTOFMEMORY,
                {operation, ": memory ran out as the server library loaded, so not all of its classes were made"});
}

comrt::HResult NoIdentifierGiven(std::string_view operation, std::string_view what, comrt::HResult status) noexcept {
  return Refuse(status, {operation, ": no ", what, " identifier was given"});
}

std::string FailureMessage(comrt::HResult status) {
  // Attach takes over the runtime's string, which is then freed on every way out; a null or empty
  // one falls back to the status's own text.
  WideString message = WideString::Attach(comrt::TakeErrorInfo());
  return message.View().empty() ? comrt::StatusMessage(status) : message.ToNarrow();
}

void ThrowFailure(comrt::HResult status) { throw ComError(status, FailureMessage(status)); }

}  // namespace comfw
