// The walk of a packer's bins into the tree's model that a run ends with:
// NextBin until it answers false, and NextItem after each.
#pragma once

#include "BinTreeModel.h"
#include "RunProgress.h"

#include <OneDBin2Ptr.h>

#include <cstddef>

namespace packdesk {

// Appends every bin of the packer and its items to the model, after the
// nodes there; items is how many the packer holds, for memory taken once.
// Tells progress, when given, how far the walk has come; when the user
// cancels, takes the walk's nodes back and raises RunCancelled.
void FillBinTree(OneDBin2Ptr& packer, BinTreeModel& model, std::size_t items, RunProgress* progress = nullptr);

}  // namespace packdesk
