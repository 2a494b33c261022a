// The walk of a packer's bins that a run ends with: NextBin until it answers
// false, and NextItem after each, into a tree's batch of nodes. The batch is
// the view's: Reserve(bins, items), AppendBin(), AppendItem(description) and
// Discard(), which takes back the nodes appended.
#pragma once

#include "RunProgress.h"

#include <OneDBin2Ptr.h>
#include <comfw/WideString.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace packdesk {

// Items between two reports: a power of two, so the check is one test of bits.
inline constexpr std::int64_t kItemsPerReport = 1 << 16;

// Raises RunCancelled, the batch discarded, when progress says the user cancelled.
template <class Batch>
void WalkBins(OneDBin2Ptr& packer, Batch& batch, std::size_t items, RunProgress* progress) {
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
