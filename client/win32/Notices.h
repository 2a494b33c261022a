// The program's message boxes and beep, and its default error handler: an
// exception that leaves an event handler is shown in a message box and the
// program goes on with the state the handler reached.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace packdesk::win32 {

// Narrow text (as the window's logic keeps it) for the system's calls, and back.
std::wstring WideOf(const std::string& text);
std::string NarrowOf(const std::wstring& text);

// A plain message box over the window, with a single OK button.
void ShowMessage(HWND owner, const std::string& text);
void ShowError(HWND owner, const std::string& text);

// Shows the exception being handled; call only inside a catch block.
void ShowCurrentException(HWND owner) noexcept;

template <class Handler>
void RunGuarded(HWND owner, Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ShowCurrentException(owner);
  }
}

}  // namespace packdesk::win32
