#include "DenseTotals.h"

namespace packrill {

namespace {

// Dense totals cost a bucket and a bit per possible total; allow that while it
// stays near the cost of the items themselves.
constexpr std::uint64_t kDensePerItem = 2;

}  // namespace

bool DenseTotals::Suits(const PackingPlan& plan, const TotalSpan& span) {
  auto bins = static_cast<std::uint64_t>(plan.totals.size());
  return span.Width() <= kBaseWidth + kDensePerItem * (static_cast<std::uint64_t>(plan.items) + bins);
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
