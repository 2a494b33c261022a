#include "BestFit.h"

#include "BestFitIndex.h"

namespace packrill {

static_assert(PackingRule<BestFitIndex<DenseTotals>>);
static_assert(PackingRule<BestFitIndex<SplitTotals>>);
static_assert(PackingRule<BestFitIndex<RadixTotals>>);

void TBestFit::PackItems() {
  PackingPlan plan = Plan();
  if (DenseTotals::Suits(plan)) {
    PackWith<BestFitIndex<DenseTotals>>(std::move(plan));
  } else if (SplitTotals::Suits(plan)) {
    PackWith<BestFitIndex<SplitTotals>>(std::move(plan));
  } else {
    PackWith<BestFitIndex<RadixTotals>>(std::move(plan));
  }
}

}  // namespace packrill
