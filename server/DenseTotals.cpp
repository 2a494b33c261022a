#include "DenseTotals.h"

namespace packrill {

namespace {

// Dense totals cost two entries (a lowest bin and a rest) and a bit per
// possible total; allow that while it stays near the cost of the items
// themselves.
constexpr std::uint64_t kDensePerItem = 2;

}  // namespace

bool FlatTotalsSize::Suits(const PackingPlan& plan, const TotalSpan& span) {
  auto bins = static_cast<std::uint64_t>(plan.totals.size());
  return span.Width() <= kBaseWidth + kDensePerItem * (static_cast<std::uint64_t>(plan.items) + bins);
}

std::uint64_t FlatTotalsSize::FixedBytes(const TotalSpan& span) {
  std::uint64_t width = span.Width();
  return width * 2 * sizeof(std::int32_t) + PredecessorBitset::BytesFor(width);
}

}  // namespace packrill
