/*
 * Walks the bins inside one batch, whose end shows whatever nodes were not discarded.
 */
#include "BinTreeFill.h"

#include "BinWalk.h"

namespace packdesk {

void FillBinTree(OneDBin2Ptr& packer, BinTreeModel& model, std::size_t items, RunProgress* progress) {
  BinTreeModel::Batch batch(model);
  WalkBins(packer, batch, items, progress);
}

}  // namespace packdesk
