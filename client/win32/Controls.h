// The system's controls of the window, made from a table of their places,
// kinds and captions, and the font and colours they share.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace packdesk::win32 {

// Where a control stands in its window's client area at 96 dpi.
struct Place {
  int left, top, width, height;
};

// A child control of the given system class; its identifier is id.
HWND MakeControl(HWND parent, const wchar_t* systemClass, std::wstring_view caption, DWORD style, Place place, int id,
                 DWORD extendedStyle = 0);

// Registers a top-level window class on the button face, with the arrow
// cursor; icon may be null. Raises, naming `what`, when the system refuses.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, const char* what);

// "MS Sans Serif" of height -11 (8 point at 96 dpi); the caller owns it.
HFONT MakeWindowFont();

// An edit's or a label's text, and its caption set.
std::wstring TextOf(HWND control);
void SetText(HWND control, const std::wstring& text);

// A label as wide as its text needs, never narrower than its place.
void FitLabel(HWND label, int width);

}  // namespace packdesk::win32
