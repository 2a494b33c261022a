// Best Fit's packing on one kind of totals: instantiated each in a file of
// its own, so that the compiler's budget for inlining in one file is spent
// on one kind's loop, not shared by all of them.
#pragma once

#include "BestFit.h"
#include "BestFitIndex.h"

#include <utility>

namespace packrill {

template <class Totals>
void TBestFit::PackWithTotals(PackingPlan plan) {
  static_assert(PackingRule<BestFitIndex<Totals, false>> && PackingRule<BestFitIndex<Totals, true>>);
  if (KeepsNewestBin(plan)) {
    PackWith<BestFitIndex<Totals, true>>(std::move(plan));
  } else {
    PackWith<BestFitIndex<Totals, false>>(std::move(plan));
  }
}

}  // namespace packrill
