#include "SplitTotals.h"

namespace packrill {

std::uint64_t SplitTotals::MostUpperWidth(const PackingPlan& plan) {
  // Half a slot an item: the slots that no total reaches are never touched.
  return DenseTotals::kBaseWidth + static_cast<std::uint64_t>(plan.items) / 2;
}

}  // namespace packrill
