// First Fit's packing loop for one instruction set: instantiated in
// FirstFit.cpp for the baseline, and in a file built for each other set.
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
  if (Index::LooksAheadFor(plan)) {
    PackWith<Index>(std::move(plan));
  } else {
    PackWith<ItemByItem<Index>>(std::move(plan));
  }
}

template <InstructionSet kSet>
void TFirstFit::PackFor(PackingPlan plan) {
  if (FirstFitIndex<std::int16_t, kSet>::Suits(plan)) {
    PackWithIndex<FirstFitIndex<std::int16_t, kSet>>(std::move(plan));
  } else if (FirstFitIndex<std::int32_t, kSet>::Suits(plan)) {
    PackWithIndex<FirstFitIndex<std::int32_t, kSet>>(std::move(plan));
  } else {
    PackWithIndex<FirstFitIndex<std::int64_t, kSet>>(std::move(plan));
  }
}

extern template void TFirstFit::PackFor<InstructionSet::kSse42>(PackingPlan);
extern template void TFirstFit::PackFor<InstructionSet::kAvx2>(PackingPlan);

}  // namespace packrill
