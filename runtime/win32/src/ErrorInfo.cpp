/*
 * Passes failure messages through the thread's COM error object: a setter stores a UTF-16
 * description there, a taker reads it back, and FailWith stores a message while handing its status
 * through.
 */
#include <comrt/ErrorInfo.h>
#include <comrt/Utf.h>

#include <ole2.h>
#include <wrl/client.h>

#include <string>

namespace comrt {

using Microsoft::WRL::ComPtr;

void SetErrorInfo(const char16_t* message, std::uint32_t length) {
  if (message == nullptr) {
    ::SetErrorInfo(0, nullptr);
    return;
  }
  ComPtr<ICreateErrorInfo> created;
  ComPtr<IErrorInfo> info;
  // The description is read up to its terminator.
  std::u16string description(message, length);
  if (FAILED(::CreateErrorInfo(created.GetAddressOf())) ||
      FAILED(created->SetDescription(reinterpret_cast<LPOLESTR>(description.data()))) || FAILED(created.As(&info))) {
    ::SetErrorInfo(0, nullptr);  // no message to give: the status still tells
    return;
  }
  ::SetErrorInfo(0, info.Get());
}

void ClearErrorInfo() noexcept { ::SetErrorInfo(0, nullptr); }

BStr TakeErrorInfo() {
  ComPtr<IErrorInfo> info;
  // GetErrorInfo also clears the thread's error object, so a second take returns null.
  if (::GetErrorInfo(0, info.GetAddressOf()) != S_OK || !info) return nullptr;
  BSTR description = nullptr;
  if (FAILED(info->GetDescription(&description))) return nullptr;
  return reinterpret_cast<BStr>(description);
}

HResult FailWith(HResult status, std::string_view utf8_message) noexcept {
  // The conversion allocates and may throw; clearing instead keeps an earlier failure's message
  // from being read with this status.
  try {
    const std::u16string wide = Utf8ToUtf16(utf8_message);
    SetErrorInfo(wide.data(), static_cast<std::uint32_t>(wide.size()));
  } catch (...) {
    ClearErrorInfo();
  }
  return status;
}

}  // namespace comrt
