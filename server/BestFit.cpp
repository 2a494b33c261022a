/*
 * Picks the kind of totals for Best Fit's index from the plan: dense if they suit, else split,
 * else radix.
 */
#include "BestFit.h"

#include "DenseTotals.h"
#include "RadixTotals.h"
#include "SplitTotals.h"

namespace packrill {

void TBestFit::PackItems() {
  PackingPlan plan = Plan();
  if (DenseTotals::Suits(plan)) {
    PackWithTotals<DenseTotals>(std::move(plan));
  } else if (SplitTotals::Suits(plan)) {
    PackWithTotals<SplitTotals>(std::move(plan));
  } else {
    PackWithTotals<RadixTotals>(std::move(plan));
  }
}

}  // namespace packrill
