/*
 * Widens the span of values and bin size by the old totals, then lowers it by the negative sum.
 */
#include "PackingPlan.h"

#include <algorithm>

namespace packrill {

TotalSpan SpanOf(const PackingPlan& plan) {
  std::int64_t lo = plan.spread.min;
  std::int64_t hi = std::max<std::int64_t>(plan.bin_size, plan.spread.max);
  for (std::int64_t total : plan.totals) {
    lo = std::min(lo, total);
    hi = std::max(hi, total);
  }
  return {lo + plan.spread.negative_sum, hi};
}

}  // namespace packrill
