// treeBins on the system's tree-view control, filled as a user reads it:
// each walk's bins become nodes that say they have children, and a bin's
// items become nodes only when it is first opened, from the texts that
// BinContents keeps: a million items cost a few bytes each until opened.
// Nodes hold their texts: the control then measures each once, where with
// texts asked for on demand it measures every node again at each opening.
#pragma once

#include "BinContents.h"
#include "RunProgress.h"

#include <OneDBin2Ptr.h>

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <string>

namespace packdesk::win32 {

class BinTree {
 public:
  explicit BinTree(HWND tree) : tree_(tree) {}
  BinTree(const BinTree&) = delete;
  BinTree& operator=(const BinTree&) = delete;

  // Walks the packer's bins in after the nodes there, each walk numbered
  // from 1; items is how many the packer holds. Raises RunCancelled, the
  // walk's nodes taken back, when progress says the user cancelled.
  void Fill(OneDBin2Ptr& packer, std::size_t items, RunProgress* progress);

  // A notification of the control to its parent, answered here.
  LRESULT Notify(NMHDR& header);

 private:
  class Batch;

  // Answers TVN_ITEMEXPANDINGW: true keeps the node closed.
  bool Opening(const NMTREEVIEWW& change);
  void InsertItems(HTREEITEM node, std::size_t bin);
  HTREEITEM Insert(HTREEITEM parent, std::wstring text, LPARAM tag, int children);
  // Deletes first and every bin node after it.
  void DeleteFrom(HTREEITEM first);

  HWND tree_;
  BinContents contents_;
  bool filling_ = false;  // the last bin's items are still coming
};

}  // namespace packdesk::win32
