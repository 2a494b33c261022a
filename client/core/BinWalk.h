// The walk of a packer's bins that a run ends with: NextBin until it answers
// false, and NextItem after each, into a tree's batch of nodes. The batch is
// the view's: Reserve(bins, items), AppendBin(), AppendItem(description) and
// Discard(), which takes back the nodes appended.
#pragma once

#include "RunProgress.h"

#include <OneDBin2Ptr.h>
#include <StrategyCheck.h>
#include <comfw/WideString.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace packdesk {

// Items between two reports: a power of two, so the check is one test of bits.
inline constexpr std::int64_t kItemsPerReport = 1 << 16;

// Raises RunCancelled, the batch discarded, when progress says the user
// cancelled; a walk that does not hold the items added raises ComError.
template <class Batch>
void WalkBins(OneDBin2Ptr& packer, Batch& batch, std::size_t items, RunProgress* progress) {
  const std::int32_t count = packer.BinCount();
  // Each bin holds an item: a count past them is not taken at its word.
  batch.Reserve(std::min(static_cast<std::size_t>(std::max(count, 0)), items), items);
  WalkBound bound(static_cast<std::int64_t>(items), count);
  comfw::WideString description;
  std::int32_t value = 0;  // fetched with each item, not shown
  std::int64_t filled = 0;
  while (packer.NextBin()) {
    bound.Bin();
    batch.AppendBin();
    while (packer.NextItem(description, value)) {
      bound.Item(value);
      batch.AppendItem(description.View());
      if ((++filled & (kItemsPerReport - 1)) == 0 && progress != nullptr && !progress->Filled(filled)) {
        batch.Discard();
        throw RunCancelled();
      }
    }
  }
  bound.End();
}

}  // namespace packdesk
