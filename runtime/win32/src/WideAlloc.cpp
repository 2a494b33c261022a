// Wide strings on Windows are the system's own, so that a string made here
// may be freed by any module of the process and the reverse.
#include <comrt/WideAlloc.h>

#include <ole2.h>

namespace comrt {

BStr SysAllocStringLen(const char16_t* text, std::uint32_t length) {
  return reinterpret_cast<BStr>(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), length));
}

void SysFreeString(BStr text) { ::SysFreeString(reinterpret_cast<BSTR>(text)); }

std::uint32_t SysStringLen(BStr text) { return ::SysStringLen(reinterpret_cast<BSTR>(text)); }

}  // namespace comrt
