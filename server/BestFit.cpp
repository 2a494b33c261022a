#include "BestFit.h"

#include "BestFitIndex.h"

namespace packrill {

void TBestFit::PackItems() {
  PackingPlan plan = Plan();
  if (DenseTotals::Suits(plan)) {
    PackWith<BestFitIndex<DenseTotals>>(std::move(plan));
  } else {
    PackWith<BestFitIndex<RadixTotals>>(std::move(plan));
  }
}

}  // namespace packrill
