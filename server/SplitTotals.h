#pragma once

#include "DenseTotals.h"
#include "PackingPlan.h"
#include "RadixTotals.h"

#include <algorithm>
#include <cstdint>

namespace packrill {

// Totals split in two: the highest ones, up to as many as a flat array may
// span, in a flat array, and those below it in a radix tree. Totals crowd
// near the top: bins mostly end nearly full, and only negative values push
// totals below the least limit. So the flat array takes most insertions,
// and the tree, sparse, stays in cache.
class SplitTotals {
 public:
  static constexpr std::uint64_t kBytesPerBin = RadixTotals::kBytesPerBin;
  static bool Suits(const PackingPlan& plan) { return DenseTotals::Suits(plan, UpperSpanOf(plan)); }
  // The most a flat array of the highest totals spans.
  static std::uint64_t MostUpperWidth(const PackingPlan& plan);
  static std::uint64_t FixedBytes(const PackingPlan& plan) {
    return DenseTotals::FixedBytes(UpperSpanOf(plan)) + RadixTotals::FixedBytes(plan);
  }
  explicit SplitTotals(const PackingPlan& plan)
      : upper_(UpperSpanOf(plan)), lower_(plan), split_(UpperSpanOf(plan).lo) {}

  std::int64_t LargestAtMost(std::int64_t limit) {
    std::int64_t found = upper_.LargestAtMost(limit);
    return found != kNoTotal ? found : lower_.LargestAtMost(std::min(limit, split_ - 1));
  }
  bool Has(std::int64_t total) { return total >= split_ ? upper_.Has(total) : lower_.Has(total); }
  std::int32_t Lowest(std::int64_t total) { return total >= split_ ? upper_.Lowest(total) : lower_.Lowest(total); }
  void SetLowest(std::int64_t total, std::int32_t bin) {
    total >= split_ ? upper_.SetLowest(total, bin) : lower_.SetLowest(total, bin);
  }
  std::int32_t Rest(std::int64_t total) { return total >= split_ ? upper_.Rest(total) : lower_.Rest(total); }
  void SetRest(std::int64_t total, std::int32_t rest) {
    total >= split_ ? upper_.SetRest(total, rest) : lower_.SetRest(total, rest);
  }
  void Expect(std::int64_t total) const { total >= split_ ? upper_.Expect(total) : lower_.Expect(total); }
  void Occupy(std::int64_t total, std::int32_t bin) {
    total >= split_ ? upper_.Occupy(total, bin) : lower_.Occupy(total, bin);
  }
  void Vacate(std::int64_t total) { total >= split_ ? upper_.Vacate(total) : lower_.Vacate(total); }
  void CheckInvariants() const {
    upper_.CheckInvariants();
    lower_.CheckInvariants();
  }

 private:
  // Up to the most a bin that some value fits may hold, from the least limit
  // or as far down as the flat array may span.
  static TotalSpan UpperSpanOf(const PackingPlan& plan) {
    FitRule fit = plan.Fit();
    const std::int64_t hi = fit.Limit(plan.spread.min);
    const std::int64_t most = static_cast<std::int64_t>(MostUpperWidth(plan));
    return {std::max(fit.Limit(plan.spread.max), hi - most + 1), hi};
  }

  DenseTotals upper_;
  RadixTotals lower_;
  std::int64_t split_;
};

}  // namespace packrill
