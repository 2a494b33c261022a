#include "SplitTotals.h"

namespace packrill {

std::uint64_t SplitTotals::MostUpperWidth(const PackingPlan& plan) {
  // A quarter of a slot an item: the slots no total reaches are never
  // touched, but further down the crowd thins out until a page of slots
  // holds fewer totals than the tree would hold in the same bytes.
  return DenseTotals::kBaseWidth + static_cast<std::uint64_t>(plan.items) / 4;
}

}  // namespace packrill
