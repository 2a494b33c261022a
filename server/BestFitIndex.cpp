#include "BestFitIndex.h"

namespace packrill {

namespace {

// Dense totals cost a bucket and a bit per possible total; allow that while it
// stays near the cost of the items themselves.
constexpr std::uint64_t kDenseBase = std::uint64_t{1} << 20;
constexpr std::uint64_t kDensePerItem = 2;

}  // namespace

bool DenseTotals::Suits(const PackingPlan& plan) {
  auto bins = static_cast<std::uint64_t>(plan.totals.size());
  return SpanOf(plan).Width() <= kDenseBase + kDensePerItem * (static_cast<std::uint64_t>(plan.items) + bins);
}

std::uint64_t DenseTotals::FixedBytes(const PackingPlan& plan) {
  std::uint64_t width = SpanOf(plan).Width();
  return width * sizeof(TotalBucket) + PredecessorBitset::BytesFor(width);
}

DenseTotals::DenseTotals(const PackingPlan& plan)
    : span_(SpanOf(plan)),
      bits_(span_.Width()),
      buckets_(std::make_unique_for_overwrite<TotalBucket[]>(span_.Width())) {}

}  // namespace packrill
