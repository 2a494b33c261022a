#include "BestFitIndex.h"

namespace packrill {

namespace {

// Dense totals cost a bucket and a bit per possible total; allow that while it
// stays near the cost of the items themselves.
constexpr std::uint64_t kDenseBase = std::uint64_t{1} << 20;
constexpr std::uint64_t kDensePerItem = 2;

}  // namespace

std::uint64_t SplitTotals::MostUpperWidth(const PackingPlan& plan) {
  // Half a slot an item: the slots that no total reaches are never touched.
  return kDenseBase + static_cast<std::uint64_t>(plan.items) / 2;
}

bool DenseTotals::Suits(const PackingPlan& plan, const TotalSpan& span) {
  auto bins = static_cast<std::uint64_t>(plan.totals.size());
  return span.Width() <= kDenseBase + kDensePerItem * (static_cast<std::uint64_t>(plan.items) + bins);
}

std::uint64_t DenseTotals::FixedBytes(const TotalSpan& span) {
  std::uint64_t width = span.Width();
  return width * 2 * sizeof(std::int32_t) + PredecessorBitset::BytesFor(width);
}

DenseTotals::DenseTotals(const TotalSpan& span)
    : span_(span),
      bits_(span_.Width()),
      entries_(std::make_unique_for_overwrite<std::int32_t[]>(2 * span_.Width())),
      lowest_(entries_.get()),
      rests_(entries_.get() + span_.Width()) {}

}  // namespace packrill
