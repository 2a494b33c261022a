// Arbitrary bytes as a type library: the reader answers attributes or a
// failure with a message, and never reads outside the bytes.
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>
#include <comrt/TypeLib.h>
#include <comrt/WideAlloc.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  comrt::TypeLibAttributes attributes;
  const comrt::HResult status = comrt::ParseTypeLib(std::span(data, size), attributes);
  comrt::BStr message = comrt::TakeErrorInfo();
  const bool explained = comrt::Succeeded(status) || comrt::SysStringLen(message) > 0;
  comrt::SysFreeString(message);
  if (!explained) std::abort();
  if (comrt::Succeeded(status) && attributes.name.size() > 0xFF) std::abort();
  return 0;
}
