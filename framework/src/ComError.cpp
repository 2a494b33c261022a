#include <comfw/ComError.h>
#include <comfw/WideString.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <new>

namespace comfw {

namespace {

comrt::HResult Fail(comrt::HResult status, std::string_view message) noexcept {
  try {
    std::u16string wide = Widen(message);
    comrt::SetErrorInfo(wide.data(), static_cast<std::uint32_t>(wide.size()));
  } catch (...) {
    comrt::SetErrorInfo(nullptr, 0);  // no memory for the message: the status still tells
  }
  return status;
}

}  // namespace

ComError::ComError(comrt::HResult status) : ComError(status, comrt::StatusMessage(status)) {}

EIntfCastError::EIntfCastError() : ComError(comrt::E_NOINTERFACE, "Interface not supported") {}

void ClearErrorInfo() noexcept { comrt::SetErrorInfo(nullptr, 0); }

comrt::HResult StatusFromCurrentException() noexcept {
  try {
    throw;
  } catch (const ComError& e) {
    return Fail(comrt::Failed(e.Status()) ? e.Status() : comrt::E_FAIL, e.what());
  } catch (const std::bad_alloc&) {
    return Fail(comrt::E_OUTOFMEMORY, comrt::StatusMessage(comrt::E_OUTOFMEMORY));
  } catch (const std::exception& e) {
    return Fail(comrt::E_UNEXPECTED, e.what());
  } catch (...) {
    return Fail(comrt::E_UNEXPECTED, "Unknown exception");
  }
}

void OleCheck(comrt::HResult status) {
  if (comrt::Succeeded(status)) return;
  WideString message = WideString::Attach(comrt::TakeErrorInfo());
  if (message.View().empty()) throw ComError(status);
  throw ComError(status, message.ToNarrow());
}

}  // namespace comfw
