// Arbitrary bytes as a type library: the reader answers attributes or a
// failure with a message, and never reads outside the bytes.
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>
#include <comrt/TypeLib.h>
#include <comrt/WideAlloc.h>

#include <cstdlib>

namespace {

// Whether the last failure left a message, which it then frees.
bool Explained(comrt::HResult status) {
  comrt::BStr message = comrt::TakeErrorInfo();
  const bool explained = comrt::Succeeded(status) || comrt::SysStringLen(message) > 0;
  comrt::SysFreeString(message);
  return explained;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  comrt::TypeLibAttr read{};
  const comrt::HResult status = comrt::TypeLibParse(data, size, &read);
  // A name is at most 255 bytes, and each byte widens to one code unit at most.
  const bool name_fits = comrt::SysStringLen(read.name) <= 0xFF;
  comrt::SysFreeString(read.name);
  comrt::SysFreeString(read.help_string);
  if (!Explained(status) || !name_fits) std::abort();

  comrt::TypeLibAttributes attributes;
  const comrt::HResult narrowed = comrt::ParseTypeLib(std::span(data, size), attributes);
  if (narrowed != status || !Explained(narrowed)) std::abort();
  return 0;
}
