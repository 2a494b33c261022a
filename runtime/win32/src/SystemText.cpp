#include "SystemText.h"

#include <cwctype>

namespace comrt::win32 {

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast. Inserts such
  // as %1 stay as they are, since no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "system error " + std::to_string(error);
  DWORD end = length;
  while (end > 0 && std::iswspace(text[end - 1])) --end;
  std::string message = Utf8Of(text, end);
  // Freed only after the conversion has copied it.
  LocalFree(text);
  return message;
}

}  // namespace comrt::win32
