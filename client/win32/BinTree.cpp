#include "BinTree.h"

#include "BinWalk.h"

#include <PrintableText.h>
#include <comfw/WideString.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace packdesk::win32 {

namespace {

// A bin node's lParam: the bin's index in the contents.
LPARAM TagOf(std::size_t bin) {
  if (bin > static_cast<std::size_t>(std::numeric_limits<LPARAM>::max()))
    throw std::runtime_error("The tree cannot name so many bins.");
  return static_cast<LPARAM>(bin);
}

// Keeps a control from repainting while it lives, also when an error leaves early.
class RedrawSuspended {
 public:
  explicit RedrawSuspended(HWND control) : control_(control) { SendMessageW(control_, WM_SETREDRAW, FALSE, 0); }
  RedrawSuspended(const RedrawSuspended&) = delete;
  RedrawSuspended& operator=(const RedrawSuspended&) = delete;
  ~RedrawSuspended() {
    SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(control_, nullptr, TRUE);
  }

 private:
  HWND control_;
};

// Shows a cursor while it lives, the one before it again after.
class CursorShown {
 public:
  explicit CursorShown(HCURSOR cursor) : before_(SetCursor(cursor)) {}
  CursorShown(const CursorShown&) = delete;
  CursorShown& operator=(const CursorShown&) = delete;
  ~CursorShown() { SetCursor(before_); }

 private:
  HCURSOR before_;
};

// Sets a flag while it lives.
class Raised {
 public:
  explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;
  ~Raised() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

// The nodes of one walk, appended after those there: a bin's node at once,
// its items into the contents until the bin is opened.
class BinTree::Batch {
 public:
  explicit Batch(BinTree& tree) : tree_(tree), before_(tree.contents_.BeginWalk()) {}
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  void Reserve(std::size_t bins, std::size_t items) { tree_.contents_.Reserve(bins, items); }
  void AppendBin() {
    const std::size_t bin = tree_.contents_.BinCount();
    tree_.contents_.AppendBin();
    const HTREEITEM node =
        tree_.Insert(TVI_ROOT, L"Bin " + std::to_wstring(tree_.contents_.BinNumber(bin)), TagOf(bin), 1);
    if (first_ == nullptr) first_ = node;
  }
  void AppendItem(std::u16string_view description) { tree_.contents_.AppendItem(description); }
  void Discard() {
    if (first_ != nullptr) tree_.DeleteFrom(first_);
    first_ = nullptr;
    tree_.contents_.Discard(before_);
  }

 private:
  BinTree& tree_;
  BinContents::Mark before_;
  HTREEITEM first_ = nullptr;  // this walk's first bin
};

void BinTree::Fill(OneDBin2Ptr& packer, std::size_t items, RunProgress* progress) {
  RedrawSuspended suspended(tree_);
  const Raised filling(filling_);
  Batch batch(*this);
  WalkBins(packer, batch, items, progress);
}

LRESULT BinTree::Notify(NMHDR& header) {
  switch (header.code) {
    case TVN_ITEMEXPANDINGW: return Opening(reinterpret_cast<const NMTREEVIEWW&>(header)) ? TRUE : FALSE;
    default: return 0;
  }
}

bool BinTree::Opening(const NMTREEVIEWW& change) {
  const HTREEITEM node = change.itemNew.hItem;
  if ((change.action & TVE_EXPAND) == 0 || TreeView_GetParent(tree_, node) != nullptr ||
      TreeView_GetChild(tree_, node) != nullptr)
    return false;
  const auto bin = static_cast<std::size_t>(change.itemNew.lParam);
  if (bin >= contents_.BinCount()) return true;
  if (filling_ && bin + 1 == contents_.BinCount()) return true;  // not all of its items are here yet
  if (contents_.ItemCount(bin) == 0) {
    TVITEMW none{};
    none.mask = TVIF_HANDLE | TVIF_CHILDREN;
    none.hItem = node;
    none.cChildren = 0;
    TreeView_SetItem(tree_, &none);
    return true;
  }
  InsertItems(node, bin);
  return false;
}

// A bin may hold a million items: that takes seconds, shown by the cursor.
void BinTree::InsertItems(HTREEITEM node, std::size_t bin) {
  const CursorShown cursor(LoadCursorW(nullptr, IDC_WAIT));
  RedrawSuspended suspended(tree_);
  const std::size_t first = contents_.FirstItem(bin);
  const std::size_t end = first + contents_.ItemCount(bin);
  for (std::size_t item = first; item < end; ++item) {
    // One line a row, whatever the packer says: a NUL would end the text.
    const std::u16string shown = comfw::Widen(PrintableText(comfw::Narrow(contents_.Description(item))));
    Insert(node, std::wstring(shown.begin(), shown.end()), 0, 0);
  }
}

HTREEITEM BinTree::Insert(HTREEITEM parent, std::wstring text, LPARAM tag, int children) {
  TVINSERTSTRUCTW node{};
  node.hParent = parent;
  node.hInsertAfter = TVI_LAST;
  node.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  node.item.pszText = text.data();
  node.item.lParam = tag;
  node.item.cChildren = children;
  const auto inserted =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&node)));
  if (inserted == nullptr) throw std::runtime_error("The tree could not take another node.");
  return inserted;
}

void BinTree::DeleteFrom(HTREEITEM first) {
  if (first == TreeView_GetRoot(tree_)) {
    TreeView_DeleteAllItems(tree_);
    return;
  }
  for (HTREEITEM node = first; node != nullptr;) {
    const HTREEITEM next = TreeView_GetNextSibling(tree_, node);
    TreeView_DeleteItem(tree_, node);
    node = next;
  }
}

}  // namespace packdesk::win32
