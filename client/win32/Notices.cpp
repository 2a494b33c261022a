/*
 * Converts text between the logic's narrow strings and the system's wide ones, and shows messages
 * and errors in boxes titled with the program's name.
 */
#include "Notices.h"

#include "ErrorText.h"

#include <comfw/WideString.h>

namespace packdesk::win32 {

namespace {

constexpr wchar_t kProgramName[] = L"Packdesk";

void Show(HWND owner, const std::string& text, UINT icon) {
  MessageBoxW(owner, WideOf(text).c_str(), kProgramName, MB_OK | icon);
}

}  // namespace

std::wstring WideOf(const std::string& text) {
  const std::u16string wide = comfw::Widen(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string NarrowOf(const std::wstring& text) {
  // On Windows wchar_t and char16_t are both 16 bits; the explicit length keeps a NUL inside from
  // ending the text.
  return comfw::Narrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

void ShowMessage(HWND owner, const std::string& text) { Show(owner, text, 0); }
void ShowError(HWND owner, const std::string& text) { Show(owner, text, MB_ICONERROR); }

void ShowCurrentException(HWND owner) noexcept {
  try {
    // Making the message may throw as well, and leaving a noexcept function that way would end the
    // program.
    ShowError(owner, ShownMessage(MessageOfCurrentException()));
  } catch (...) {
    // No memory left even for the message: a box the system makes itself.
    MessageBoxW(owner, L"An error occurred and could not be shown.", kProgramName, MB_OK | MB_ICONERROR);
  }
}

}  // namespace packdesk::win32
