/*
 * Shows a run's progress in a window that the first Show opens and that keeps its owner disabled.
 * It has no message loop of its own: the run must call CancelChosen regularly, which handles the
 * waiting messages and reports whether the user cancelled or the program is to quit. Once set,
 * cancelled_ stays set.
 */
#include "ProgressWindow.h"

#include "Controls.h"
#include "Notices.h"

#include <commctrl.h>

#include <stdexcept>

namespace packdesk::win32 {

namespace {

constexpr wchar_t kClassName[] = L"PackdeskProgress";
// With this id, IsDialogMessageW turns the Escape key into the same command as a click on the
// button.
constexpr int kCancelId = IDCANCEL;
constexpr int kWidth = 300;
constexpr int kHeight = 124;

void RegisterClassOnce(WNDPROC procedure) {
  static const bool registered =
      (RegisterWindowClass(kClassName, procedure, nullptr, "The progress window's class"), true);
  static_cast<void>(registered);
}

}  // namespace

LRESULT CALLBACK ProgressWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && ((message == WM_COMMAND && LOWORD(wParam) == kCancelId) || message == WM_CLOSE)) {
    // Only noted, for CancelChosen to report. Default handling of WM_CLOSE would destroy the
    // window while Show still uses its controls.
    self->cancelled_ = true;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void ProgressWindow::Open() {
  RegisterClassOnce(&Procedure);
  RECT frame{0, 0, kWidth, kHeight};
  AdjustWindowRectEx(&frame, WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
  RECT owner{};
  GetWindowRect(owner_, &owner);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred over the owner, even when wider: for edges at 100 and 340 and a width of 306, left is
  // (100 + 340 - 306) / 2 = 67.
  window_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, L"Optimizing", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                            (owner.left + owner.right - width) / 2, (owner.top + owner.bottom - height) / 2, width,
                            height, owner_, nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) throw std::runtime_error("The progress window could not be made.");
  // Two lines of text: what runs, and how far it has come.
  text_ = MakeControl(window_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, {12, 10, kWidth - 24, 28}, 0);
  bar_ = MakeControl(window_, PROGRESS_CLASSW, L"", 0, {12, 46, kWidth - 24, 18}, 0);
  HWND cancel = MakeControl(window_, L"BUTTON", L"Cancel", BS_DEFPUSHBUTTON | WS_TABSTOP,
                            {(kWidth - 75) / 2, 84, 75, 25}, kCancelId);
  for (HWND control : {text_, cancel}) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  SendMessageW(bar_, PBM_SETRANGE32, 0, RunProgress::kSteps);
  // Only once window_ is set, since the destructor enables the owner again on that condition.
  EnableWindow(owner_, FALSE);
  ShowWindow(window_, SW_SHOW);
  SetFocus(cancel);
}

ProgressWindow::~ProgressWindow() {
  if (window_ == nullptr) return;
  EnableWindow(owner_, TRUE);  // first, so that the focus goes back to the window
  DestroyWindow(window_);
}

void ProgressWindow::Show(const std::string& text, int done) {
  if (window_ == nullptr) Open();
  SetText(text_, WideOf(text));
  SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
}

// Only the progress window takes input meanwhile: the main one is disabled.
bool ProgressWindow::CancelChosen() {
  if (window_ == nullptr) return false;
  MSG message;
  // The null handle takes messages for all of this thread's windows, so the main window also
  // repaints during a run.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The loop must be left after this, or PeekMessageW would fetch the reposted quit again
      // without end.
      PostQuitMessage(static_cast<int>(message.wParam));  // for the main loop, once the run has ended
      cancelled_ = true;
      break;
    }
    if (IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return cancelled_;
}

}  // namespace packdesk::win32
