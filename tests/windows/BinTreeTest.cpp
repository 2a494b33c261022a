// treeBins on the system's tree-view control, filled from packers of the
// engine made in this process: bins at once, a bin's items when it opens.
// Needs a display: the system makes no control without one.
#include "BinTree.h"
#include "BinWalk.h"

#include <BinIntf.h>
#include <comfw/ComError.h>
#include <comfw/ComServer.h>
#include <comfw/WideString.h>

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using packdesk::win32::BinTree;

struct Entry {
  int quantity;
  const char* description;
  int value;
};

OneDBin2Ptr Packed(const std::vector<Entry>& entries) {
  comfw::ComPtr<comrt::IClassFactory> factory;
  comfw::OleCheck(comfw::ComServer().GetClassObject(Class_NextFit, comrt::IID_IClassFactory, factory.Out()));
  comfw::ComPtr<comrt::IUnknown> object;
  comfw::OleCheck(factory->CreateInstance(nullptr, comrt::IID_IUnknown, object.Out()));
  OneDBin2Ptr packer = OneDBin2Ptr::Cast(object);
  packer.SetBinSize(1000);
  for (const Entry& entry : entries)
    packer.AddItems(entry.quantity, comfw::WideString(std::string(entry.description)), entry.value);
  packer.Optimize();
  return packer;
}

std::size_t ItemsOf(const std::vector<Entry>& entries) {
  std::size_t items = 0;
  for (const Entry& entry : entries) items += static_cast<std::size_t>(entry.quantity);
  return items;
}

// Shows everything at once and cancels at its first look.
class CancellingView : public packdesk::ProgressView {
 public:
  void Show(const std::string&, int) override {}
  bool CancelChosen() override { return true; }
};

// A window with treeBins in it, its notifications answered by the BinTree.
class TreeWindow : public ::testing::Test {
 protected:
  TreeWindow() {
    static const bool registered = Register();
    static_cast<void>(registered);
    window_ = CreateWindowExW(0, kClass, L"tree", WS_OVERLAPPEDWINDOW, 0, 0, 240, 160, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    tree_ = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 217,
                            105, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    bins_ = std::make_unique<BinTree>(tree_);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bins_.get()));
  }
  ~TreeWindow() override { DestroyWindow(window_); }

  void Fill(const std::vector<Entry>& entries, packdesk::RunProgress* progress = nullptr) {
    OneDBin2Ptr packer = Packed(entries);
    bins_->Fill(packer, ItemsOf(entries), progress);
  }

  HTREEITEM Bin(int number) const {
    HTREEITEM node = TreeView_GetRoot(tree_);
    for (int bin = 1; bin < number && node != nullptr; ++bin) node = TreeView_GetNextSibling(tree_, node);
    return node;
  }

  bool Open(int number) const { return TreeView_Expand(tree_, Bin(number), TVE_EXPAND) != FALSE; }

  // Each top node's text, with the texts of its children indented.
  std::vector<std::wstring> Read() const {
    std::vector<std::wstring> read;
    for (HTREEITEM bin = TreeView_GetRoot(tree_); bin != nullptr; bin = TreeView_GetNextSibling(tree_, bin)) {
      read.push_back(Text(bin) + (Announced(bin) ? L" +" : L""));
      for (HTREEITEM item = TreeView_GetChild(tree_, bin); item != nullptr; item = TreeView_GetNextSibling(tree_, item))
        read.push_back(L"  " + Text(item));
    }
    return read;
  }

  HWND tree_ = nullptr;

 private:
  static constexpr wchar_t kClass[] = L"BinTreeTest";

  static bool Register() {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    return RegisterClassW(&windowClass) != 0;
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* bins = reinterpret_cast<BinTree*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NOTIFY && bins != nullptr) return bins->Notify(*reinterpret_cast<NMHDR*>(lParam));
    return DefWindowProcW(window, message, wParam, lParam);
  }

  std::wstring Text(HTREEITEM node) const {
    wchar_t text[64] = L"";
    TVITEMW item{};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = 64;
    TreeView_GetItem(tree_, &item);
    return text;
  }

  // A bin that says it has children before any is there.
  bool Announced(HTREEITEM node) const {
    TVITEMW item{};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = node;
    TreeView_GetItem(tree_, &item);
    return item.cChildren == 1 && TreeView_GetChild(tree_, node) == nullptr;
  }

  HWND window_ = nullptr;
  std::unique_ptr<BinTree> bins_;
};

TEST_F(TreeWindow, ShowsTheBinsAndABinsItemsInOrderOnlyOnceItOpens) {
  Fill({{1, "A", 500}, {1, "B", 700}, {1, "C", 200}, {1, "D", 900}});
  EXPECT_EQ(Read(), (std::vector<std::wstring>{L"Bin 1 +", L"Bin 2 +", L"Bin 3 +"}));
  ASSERT_TRUE(Open(2));
  EXPECT_EQ(Read(), (std::vector<std::wstring>{L"Bin 1 +", L"Bin 2", L"  B", L"  C", L"Bin 3 +"}));
  // Closed and opened again, it keeps the items it has.
  TreeView_Expand(tree_, Bin(2), TVE_COLLAPSE);
  ASSERT_TRUE(Open(2));
  ASSERT_TRUE(Open(1));
  EXPECT_EQ(Read(), (std::vector<std::wstring>{L"Bin 1", L"  A", L"Bin 2", L"  B", L"  C", L"Bin 3 +"}));
  EXPECT_EQ(TreeView_GetCount(tree_), 6u);
}

TEST_F(TreeWindow, ALaterWalkAppendsItsBinsNumberedFromOne) {
  Fill({{1, "A", 600}, {1, "B", 600}});
  Fill({{2, "C", 300}});
  ASSERT_TRUE(Open(3));
  EXPECT_EQ(Read(), (std::vector<std::wstring>{L"Bin 1 +", L"Bin 2 +", L"Bin 1", L"  C", L"  C"}));
}

// A packer's description shows on its row as a line of its own: what would
// break or turn the row as its bytes.
TEST_F(TreeWindow, ADescriptionThatWouldBreakOrTurnItsRowShowsOnOneLine) {
  Fill({{1, "two\nlines\xE2\x80\xAEgpj\x1B", 500}});
  ASSERT_TRUE(Open(1));
  EXPECT_EQ(Read(), (std::vector<std::wstring>{L"Bin 1", L"  two\\x0Alines\\xE2\\x80\\xAEgpj\\x1B"}));
}

// A cancel while the tree fills takes back the walk's bins, on an empty
// tree and after the bins of an earlier walk, which still open.
TEST_F(TreeWindow, ACancelledWalkLeavesTheTreeAsItWas) {
  const std::vector<Entry> many{{3 * static_cast<int>(packdesk::kItemsPerReport), "brick", 500}};
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier);
    if (earlier) Fill({{1, "A", 600}});
    const std::vector<std::wstring> before = Read();
    CancellingView view;
    packdesk::RunProgress progress(
        view, 1, static_cast<std::int64_t>(ItemsOf(many)),
        [now = std::chrono::steady_clock::time_point{}]() mutable { return now += std::chrono::seconds(1); });
    EXPECT_THROW(Fill(many, &progress), packdesk::RunCancelled);
    EXPECT_EQ(Read(), before);
    EXPECT_EQ(TreeView_GetCount(tree_), before.size());
  }
  ASSERT_TRUE(Open(1));
  EXPECT_EQ(Read(), (std::vector<std::wstring>{L"Bin 1", L"  A"}));
}

}  // namespace
