// TForm1, the window of Packdesk on Windows: the system's own controls over
// the window's logic, which keeps the entries and runs the strategies.
#pragma once

#include "BinTree.h"
#include "DeskLogic.h"
#include "DeskView.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

class TForm1 final : private packdesk::DeskView, public packdesk::DeskLogic {
 public:
  TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1() override;

  void Show();
  // The message loop's filter: the keyboard of a dialog (Tab, accelerators).
  bool TakesMessage(MSG& message) const { return IsDialogMessageW(window_, &message) != FALSE; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void Centre();
  LRESULT ColourOfLabel(HDC dc, HWND label);
  void MoveFocus(HWND control);

  // What the logic asks of the window.
  std::string EditText(packdesk::DeskEdit edit) const override;
  void FocusQuantity() override;
  void SetCaption(packdesk::DeskCaption caption, const std::string& text) override;
  std::function<void()> KeepCaptions() override;
  void DisableButtons() override;
  std::string DecimalSeparator() const override;
  void ShowMessage(const std::string& text) override;
  void Beep() override;
  std::unique_ptr<packdesk::ProgressView> MakeProgressView() override;
  void FillTree(OneDBin2Ptr& packer, std::size_t items, packdesk::RunProgress* progress) override;
  HWND LabelOf(packdesk::DeskCaption caption) const;

  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;
  HWND window_ = nullptr;

  // The controls, owned by the window: the system destroys them with it.
  HWND grpItems = nullptr;
  HWND Label4 = nullptr;
  HWND Label5 = nullptr;
  HWND Label6 = nullptr;
  HWND ecQuantity = nullptr;
  HWND ecDescription = nullptr;
  HWND ecValue = nullptr;
  HWND btnAdd = nullptr;
  HWND Label1 = nullptr;
  HWND ecBinSize = nullptr;
  HWND btnOptimize = nullptr;
  HWND lblAlgorithm = nullptr;
  HWND lblWaste = nullptr;
  HWND treeBins = nullptr;
  // What treeBins shows, made with it.
  std::unique_ptr<packdesk::win32::BinTree> bins_;
};
