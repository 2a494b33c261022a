#include "BinTreeFill.h"

#include <comfw/WideString.h>

#include <algorithm>

namespace packdesk {

namespace {

// Items between two reports: a power of two, so the check is one test of bits.
constexpr std::int64_t kItemsPerReport = 1 << 16;

}  // namespace

void FillBinTree(OneDBin2Ptr& packer, BinTreeModel& model, std::size_t items, RunProgress* progress) {
  BinTreeModel::Batch batch(model);
  batch.Reserve(static_cast<std::size_t>(std::max(packer.BinCount(), 0)), items);
  comfw::WideString description;
  std::int32_t value = 0;  // fetched with each item, not shown
  std::int64_t filled = 0;
  while (packer.NextBin()) {
    batch.AppendBin();
    while (packer.NextItem(description, value)) {
      batch.AppendItem(description.View());
      if ((++filled & (kItemsPerReport - 1)) == 0 && progress != nullptr && !progress->Filled(filled)) {
        batch.Discard();
        throw RunCancelled();
      }
    }
  }
}

}  // namespace packdesk
