/*
 * Builds the main window from system controls and joins it to DeskLogic. Messages enter at
 * Procedure, which finds the object in the window's user data and hands them to Handle under
 * RunGuarded. Button clicks go on to the inherited click handlers, and the DeskView overrides let
 * the logic read and change the controls. window_ is set while the window is being created and
 * cleared when it goes, so the destructor destroys only a window that still exists.
 */
#include "MainForm.h"

#include "Controls.h"
#include "Notices.h"
#include "ProgressWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace {

using packdesk::win32::MakeControl;
using packdesk::win32::NarrowOf;
using packdesk::win32::Place;
using packdesk::win32::TextOf;
using packdesk::win32::WideOf;

constexpr wchar_t kClassName[] = L"TForm1";
constexpr wchar_t kCaption[] = L"Bin-packing Client";
// Client area at 96 dpi.
constexpr int kClientWidth = 234;
constexpr int kClientHeight = 335;
constexpr int kTreeIndent = 19;
// Without a sizing border or maximize box the user cannot change the size, and nothing here lays
// the controls out a second time.
constexpr DWORD kFrameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kFrameExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Handle tells the two buttons apart by their ids; labels, edits and the group box share kNoId, as
// nothing here looks them up by number.
enum ControlId : int { kNoId = -1, kAddId = 101, kOptimizeId = 102, kTreeId = 103 };

// The group box's controls stand beside it in the window, placed within it:
// so the window gets their clicks, and the tab order runs through them all.
constexpr int kGroupLeft = 8;
constexpr int kGroupTop = 8;
// For example, {16, 24, 42, 13} in the group becomes {24, 32, 42, 13} in the window.
constexpr Place InGroup(Place place) {
  return {kGroupLeft + place.left, kGroupTop + place.top, place.width, place.height};
}

HWND MakeLabel(HWND window, std::wstring_view caption, Place place, DWORD style = 0) {
  return MakeControl(window, L"STATIC", caption, SS_LEFT | style, place, kNoId);
}

// A pasted text is taken whole, never cut short at the control's 32767
// characters: a number with many leading zeros would become another.
HWND MakeEdit(HWND window, std::wstring_view text, Place place) {
  HWND edit = MakeControl(window, L"EDIT", text, ES_AUTOHSCROLL | WS_TABSTOP, place, kNoId, WS_EX_CLIENTEDGE);
  SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);  // 0: as much as the system allows
  return edit;
}

HWND MakeButton(HWND window, std::wstring_view caption, Place place, int id) {
  return MakeControl(window, L"BUTTON", caption, BS_PUSHBUTTON | WS_TABSTOP, place, id);
}

int WidthOf(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  return place.right - place.left;
}

void RegisterClassOnce(WNDPROC procedure) {
  // The comma expression yields true once the class is registered. A static local is initialized
  // once, so later calls skip it; if registering throws, the next call tries again.
  static const bool registered = (packdesk::win32::RegisterWindowClass(
                                      kClassName, procedure, LoadIconW(nullptr, IDI_APPLICATION), "The window class"),
                                  true);
  static_cast<void>(registered);
}

}  // namespace

// DeskView is the first base, so it is already constructed when DeskLogic receives the reference
// to it.
TForm1::TForm1() : DeskLogic(static_cast<DeskView&>(*this)), font_(packdesk::win32::MakeWindowFont()) {
  RegisterClassOnce(&Procedure);
  // The call grows the rectangle by the caption and borders, making its left and top negative;
  // hence the differences below for the size.
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kFrameStyle, FALSE, kFrameExStyle);
  window_ = CreateWindowExW(kFrameExStyle, kClassName, kCaption, kFrameStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) throw std::runtime_error("The window could not be made.");
  CreateControls();
  Centre();
}

TForm1::~TForm1() {
  // The messages sent during destruction still come to Handle, which works because the members
  // outlive the destructor's body.
  if (window_ != nullptr) DestroyWindow(window_);
}

// In the order of the tab stops; each label just before the control its accelerator focuses.
void TForm1::CreateControls() {
  grpItems = MakeControl(window_, L"BUTTON", L"Raw materials", BS_GROUPBOX, {kGroupLeft, kGroupTop, 217, 145}, kNoId);
  Label4 = MakeLabel(window_, L"&Quantity:", InGroup({16, 24, 42, 13}));
  ecQuantity = MakeEdit(window_, L"1", InGroup({80, 20, 33, 21}));
  Label5 = MakeLabel(window_, L"&Description:", InGroup({16, 48, 56, 13}));
  ecDescription = MakeEdit(window_, L"Description", InGroup({80, 44, 121, 21}));
  Label6 = MakeLabel(window_, L"&Value:", InGroup({16, 72, 30, 13}));
  ecValue = MakeEdit(window_, L"100", InGroup({80, 68, 33, 21}));
  btnAdd = MakeButton(window_, L"&Add Item", InGroup({71, 112, 75, 25}), kAddId);
  Label1 = MakeLabel(window_, L"Bin si&ze:", {8, 166, 39, 13});
  ecBinSize = MakeEdit(window_, L"1000", {56, 162, 41, 21});
  btnOptimize = MakeButton(window_, L"&Optimize!", {152, 160, 75, 25}, kOptimizeId);
  // SS_NOPREFIX shows an ampersand in these texts as it is, instead of underlining the character
  // after it.
  lblAlgorithm = MakeLabel(window_, WideOf(kAlgorithmAtStart), {8, 192, 157, 13}, SS_NOPREFIX);
  lblWaste = MakeLabel(window_, WideOf(kWasteAtStart), {8, 208, 155, 13}, SS_NOPREFIX);
  treeBins = MakeControl(window_, WC_TREEVIEWW, L"", TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_TABSTOP,
                         {8, 224, 217, 105}, kTreeId, WS_EX_CLIENTEDGE);
  TreeView_SetIndent(treeBins, kTreeIndent);
  bins_ = std::make_unique<packdesk::win32::BinTree>(treeBins);
  for (HWND control : {grpItems, Label4, ecQuantity, Label5, ecDescription, Label6, ecValue, btnAdd, Label1, ecBinSize,
                       btnOptimize, lblAlgorithm, lblWaste, treeBins})
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  // Labels as wide as their text in the font there is, as on the other platforms.
  for (HWND label : {Label4, Label5, Label6, Label1, lblAlgorithm, lblWaste})
    packdesk::win32::FitLabel(label, WidthOf(label));
}

void TForm1::Centre() {
  RECT work{};
  // The primary monitor's area without the taskbar. A window 240 wide on a work area from 0 to
  // 1920 goes to 840; on one only 200 wide the sum is -20 and max gives 0.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // On a work area smaller than the window its top left stays there, where
  // the title bar can be taken to move it.
  SetWindowPos(window_, nullptr, std::max(work.left, work.left + (work.right - work.left - width) / 2),
               std::max(work.top, work.top + (work.bottom - work.top - height) / 2), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void TForm1::Show() {
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  // Last, because the default handling of activation gives the focus to the window itself.
  SetFocus(ecQuantity);
}

LRESULT CALLBACK TForm1::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Needed this early: CreateWindowExW sends more messages before it returns, and Handle passes
    // window_ on with them.
    self->window_ = window;
  }
  auto* self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // A message that comes before WM_NCCREATE finds no object yet and gets the default handling.
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // The last message of a window. The handle means nothing afterwards, so it is forgotten and the
  // destructor leaves it alone.
  if (message == WM_NCDESTROY) {
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  LRESULT result = 0;
  // An exception must not pass through the system code that calls this procedure. RunGuarded shows
  // it instead, and the message is then answered with 0.
  packdesk::win32::RunGuarded(window, [&] { result = self->Handle(message, wParam, lParam); });
  return result;
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The low word is the control's id, the high word what happened to it. Escape arrives as
      // IDCANCEL, matches neither button and so does not close the window.
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kAddId) {
        packdesk::win32::RunGuarded(window_, [this] { btnAddClick(); });
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kOptimizeId) {
        packdesk::win32::RunGuarded(window_, [this] { btnOptimizeClick(); });
        return 0;
      }
      break;
    case WM_NEXTDLGCTL:
      // A nonzero low word of lParam means that wParam is the control itself; otherwise wParam
      // gives the direction, nonzero for the previous tab stop.
      MoveFocus(LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                    : GetNextDlgTabItem(window_, GetFocus(), wParam != 0));
      return 0;
    case WM_NOTIFY: {
      auto& header = *reinterpret_cast<NMHDR*>(lParam);
      // bins_ is empty until CreateControls has made the tree; notifications before that get the
      // default handling.
      if (header.hwndFrom == treeBins && bins_) return bins_->Notify(header);
      break;
    }
    case WM_CTLCOLORSTATIC: return ColourOfLabel(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      if (Running()) return 0;  // a run ends first, or is cancelled
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

// As a dialog moves it: a label's accelerator asks for the control after
// the label, and an edit so reached has its text selected.
void TForm1::MoveFocus(HWND control) {
  if (control == nullptr) return;
  SetFocus(control);
  // DLGC_HASSETSEL is how a control says that it understands EM_SETSEL; the range 0 to -1 selects
  // the whole text.
  if ((SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) SendMessageW(control, EM_SETSEL, 0, -1);
}

LRESULT TForm1::ColourOfLabel(HDC dc, HWND label) {
  if (label == lblAlgorithm || label == lblWaste) SetTextColor(dc, kBlue);
  // The text's background and the returned brush must match, or the text would stand on a patch of
  // another colour. The brush belongs to the system and must not be deleted.
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

std::string TForm1::EditText(packdesk::DeskEdit edit) const {
  switch (edit) {
    case packdesk::DeskEdit::Quantity: return NarrowOf(TextOf(ecQuantity));
    case packdesk::DeskEdit::Description: return NarrowOf(TextOf(ecDescription));
    case packdesk::DeskEdit::Value: return NarrowOf(TextOf(ecValue));
    // Leaves the switch for the return below, so that every path returns a value; without a
    // default, compilers can warn of an enumerator left out.
    case packdesk::DeskEdit::BinSize: break;
  }
  return NarrowOf(TextOf(ecBinSize));
}

void TForm1::FocusQuantity() { SetFocus(ecQuantity); }

HWND TForm1::LabelOf(packdesk::DeskCaption caption) const {
  return caption == packdesk::DeskCaption::Algorithm ? lblAlgorithm : lblWaste;
}

void TForm1::SetCaption(packdesk::DeskCaption caption, const std::string& text) {
  HWND label = LabelOf(caption);
  packdesk::win32::SetText(label, WideOf(text));
  // The present width is the lower limit, so a label grows but does not shrink here: at 157, a
  // text of 200 makes it 200, and a later one of 90 leaves it at 200.
  packdesk::win32::FitLabel(label, WidthOf(label));
}

// The returned function holds copies of both texts and widths as they are now, but only the
// handles of the labels, so it must run while the window exists. It sets the width directly
// because FitLabel could not make a grown label narrow again.
std::function<void()> TForm1::KeepCaptions() {
  struct Kept {
    HWND label;
    std::wstring text;
    int width;
    void Restore() const {
      packdesk::win32::SetText(label, text);
      SetWindowPos(label, nullptr, 0, 0, width, 13, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  };
  return [algorithm = Kept{lblAlgorithm, TextOf(lblAlgorithm), WidthOf(lblAlgorithm)},
          waste = Kept{lblWaste, TextOf(lblWaste), WidthOf(lblWaste)}] {
    algorithm.Restore();
    waste.Restore();
  };
}

void TForm1::DisableButtons() {
  // The focus leaves a button before it is disabled, or it would be lost.
  SetFocus(treeBins);
  EnableWindow(btnAdd, FALSE);
  EnableWindow(btnOptimize, FALSE);
}

std::string TForm1::DecimalSeparator() const {
  wchar_t separator[8] = L".";
  // Asked anew at each call, with the user's own regional settings applied. The separator may be
  // longer than one character; a result of 0 means failure and is answered with a point.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, static_cast<int>(std::size(separator))) == 0)
    return ".";
  return NarrowOf(separator);
}

void TForm1::ShowMessage(const std::string& text) { packdesk::win32::ShowMessage(window_, text); }

void TForm1::Beep() { MessageBeep(MB_OK); }

std::unique_ptr<packdesk::ProgressView> TForm1::MakeProgressView() {
  // The view borrows the window and the font, so it must be gone before this object is.
  return std::make_unique<packdesk::win32::ProgressWindow>(window_, font_.get());
}

void TForm1::FillTree(OneDBin2Ptr& packer, std::size_t items, packdesk::RunProgress* progress) {
  bins_->Fill(packer, items, progress);
}
