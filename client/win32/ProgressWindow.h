// A run's progress in a small window over the main one, which is disabled
// while it is open: opened only when the run first shows its progress,
// closed with this object.
#pragma once

#include "RunProgress.h"

#include <windows.h>

namespace packdesk::win32 {

class ProgressWindow final : public ProgressView {
 public:
  ProgressWindow(HWND owner, HFONT font) : owner_(owner), font_(font) {}
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  ~ProgressWindow() override;

  void Show(const std::string& text, int done) override;
  bool CancelChosen() override;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Open();

  HWND owner_;
  HFONT font_;
  HWND window_ = nullptr;
  HWND text_ = nullptr;
  HWND bar_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace packdesk::win32
