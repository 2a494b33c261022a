/*
 * Thin helpers over the system's window calls: they register window classes, make child controls
 * and the shared font, and read, set and measure captions. FitLabel builds on TextOf and measures
 * with the font the label already has, so both the font and the caption must be in place before it
 * is called.
 */
#include "Controls.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace packdesk::win32 {

namespace {

constexpr int kFontHeight = -11;

}  // namespace

HWND MakeControl(HWND parent, const wchar_t* systemClass, std::wstring_view caption, DWORD style, Place place, int id,
                 DWORD extendedStyle) {
  // A string_view need not end in a NUL, which CreateWindowExW relies on; the copy supplies it.
  const std::wstring text(caption);
  return CreateWindowExW(extendedStyle, systemClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                         place.width, place.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, const char* what) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = icon;
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = name;
  if (RegisterClassW(&windowClass) == 0) throw std::runtime_error(std::string(what) + " could not be registered.");
}

HFONT MakeWindowFont() {
  return CreateFontW(kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

std::wstring TextOf(HWND control) {
  // One more than the length, as GetWindowTextW also writes the closing NUL; the resize then cuts
  // to the characters copied. An empty caption gets a buffer of 1 and ends as an empty string.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetText(HWND control, const std::wstring& text) { SetWindowTextW(control, text.c_str()); }

void FitLabel(HWND label, int width) {
  const std::wstring text = TextOf(label);
  HDC dc = GetDC(label);
  const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, before);
  ReleaseDC(label, dc);
  RECT place{};
  GetWindowRect(label, &place);
  // Only the width changes: with width 42, a text 60 wide gives 60 and one 30 wide gives 42.
  SetWindowPos(label, nullptr, 0, 0, std::max(width, static_cast<int>(extent.cx)), place.bottom - place.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace packdesk::win32
