// First Fit's packing loop for one instruction set: instantiated in
// FirstFit.cpp for the baseline, and in a file built for each other set;
// each set's packings with falls in a file of their own (below).
#pragma once

#include "FirstFit.h"
#include "FirstFitIndex-inl.h"

#include <utility>

namespace packrill {

// The index choosing item by item, without its look at the items ahead.
template <class Index>
struct ItemByItem : Index {
  static constexpr bool kLooksAhead = false;
  using Index::Index;
};

template <class Index>
void TFirstFit::PackWithIndex(PackingPlan plan) {
  // (Where totals may fall some value is negative: no look ahead pays.)
  if constexpr (!Index::kTotalsMayFall) {
    if (Index::LooksAheadFor(plan)) return PackWith<Index>(std::move(plan));
  }
  PackWith<ItemByItem<Index>>(std::move(plan));
}

template <InstructionSet kSet, bool kMayFall>
void TFirstFit::PackWithKeys(PackingPlan plan) {
  if (FirstFitIndex<std::int16_t, kSet, kMayFall>::Suits(plan)) {
    PackWithIndex<FirstFitIndex<std::int16_t, kSet, kMayFall>>(std::move(plan));
  } else if (FirstFitIndex<std::int32_t, kSet, kMayFall>::Suits(plan)) {
    PackWithIndex<FirstFitIndex<std::int32_t, kSet, kMayFall>>(std::move(plan));
  } else {
    PackWithIndex<FirstFitIndex<std::int64_t, kSet, kMayFall>>(std::move(plan));
  }
}

// Without a negative value nothing falls: the index that tests for no fall.
// With one, the index never looks ahead (LooksAheadFor), so it chooses item
// by item.
template <InstructionSet kSet>
void TFirstFit::PackFor(PackingPlan plan) {
  if (plan.spread.negative_sum == 0) return PackWithKeys<kSet, false>(std::move(plan));
  PackWithKeys<kSet, true>(std::move(plan));
}

extern template void TFirstFit::PackFor<InstructionSet::kSse42>(PackingPlan);
extern template void TFirstFit::PackFor<InstructionSet::kAvx2>(PackingPlan);
// Each set's packings with falls are built in a file of their own: in one
// file with the others, they left the compiler too little room to inline
// the index into the packing loops.
extern template void TFirstFit::PackWithKeys<InstructionSet::kBaseline, false>(PackingPlan);
extern template void TFirstFit::PackWithKeys<InstructionSet::kSse42, false>(PackingPlan);
extern template void TFirstFit::PackWithKeys<InstructionSet::kAvx2, false>(PackingPlan);
extern template void TFirstFit::PackWithKeys<InstructionSet::kBaseline, true>(PackingPlan);
extern template void TFirstFit::PackWithKeys<InstructionSet::kSse42, true>(PackingPlan);
extern template void TFirstFit::PackWithKeys<InstructionSet::kAvx2, true>(PackingPlan);

}  // namespace packrill
