// First Fit's packing loop for one instruction set: instantiated in
// FirstFit.cpp for the baseline, and in a file built for each other set.
#pragma once

#include "FirstFit.h"
#include "FirstFitIndex-inl.h"

#include <utility>

namespace packrill {

template <InstructionSet kSet>
void TFirstFit::PackFor(PackingPlan plan) {
  if (FirstFitIndex<std::int16_t, kSet>::Suits(plan)) {
    PackWith<FirstFitIndex<std::int16_t, kSet>>(std::move(plan));
  } else if (FirstFitIndex<std::int32_t, kSet>::Suits(plan)) {
    PackWith<FirstFitIndex<std::int32_t, kSet>>(std::move(plan));
  } else {
    PackWith<FirstFitIndex<std::int64_t, kSet>>(std::move(plan));
  }
}

extern template void TFirstFit::PackFor<InstructionSet::kSse42>(PackingPlan);
extern template void TFirstFit::PackFor<InstructionSet::kAvx2>(PackingPlan);

}  // namespace packrill
