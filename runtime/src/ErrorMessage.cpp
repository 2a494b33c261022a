#include "ErrorMessage.h"

#include <comrt/ErrorInfo.h>
#include <comrt/Utf.h>

namespace comrt::detail {

HResult FailWith(HResult status, std::string_view utf8_message) noexcept {
  try {
    const std::u16string wide = Utf8ToUtf16(utf8_message);
    SetErrorInfo(wide.data(), static_cast<std::uint32_t>(wide.size()));
  } catch (...) {
    SetErrorInfo(nullptr, 0);  // no memory for the message: the status still tells
  }
  return status;
}

}  // namespace comrt::detail
