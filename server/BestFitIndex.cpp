#include "BestFitIndex.h"

#include <algorithm>
#include <new>

namespace packrill {

namespace {

// Dense totals cost a root and a bit per possible total; allow that while it
// stays near the cost of the items themselves.
constexpr std::uint64_t kDenseBase = std::uint64_t{1} << 20;
constexpr std::uint64_t kDensePerItem = 2;

}  // namespace

TotalSpan SpanOf(const PackingPlan& plan) {
  std::int64_t lo = plan.spread.min;
  std::int64_t hi = std::max<std::int64_t>(plan.bin_size, plan.spread.max);
  for (std::int64_t total : plan.totals) {
    lo = std::min(lo, total);
    hi = std::max(hi, total);
  }
  return {lo + plan.spread.negative_sum, hi};
}

bool DenseTotals::Suits(const PackingPlan& plan) {
  auto bins = static_cast<std::uint64_t>(plan.totals.size());
  return SpanOf(plan).Width() <= kDenseBase + kDensePerItem * (static_cast<std::uint64_t>(plan.items) + bins);
}

std::uint64_t DenseTotals::FixedBytes(const PackingPlan& plan) {
  std::uint64_t width = SpanOf(plan).Width();
  return width * sizeof(std::int32_t) + PredecessorBitset::BytesFor(width);
}

DenseTotals::DenseTotals(const PackingPlan& plan)
    : span_(SpanOf(plan)),
      bits_(span_.Width()),
      roots_(static_cast<std::int32_t*>(std::calloc(span_.Width(), sizeof(std::int32_t)))) {
  if (!roots_) throw std::bad_alloc();
}

}  // namespace packrill
