#pragma once

#include "DenseTotals.h"
#include "Invariant.h"
#include "PackingPlan.h"
#include "RadixTotals.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace packrill {

// Totals split in three: a crowd just below the bin size (or the full mark
// when that is lower), as wide as a flat array may span, in a flat array,
// and those below and above it in a radix tree. Totals crowd there: bins
// mostly end nearly full; only negative values push totals further down,
// and only oversized items and negative ones put a total above the bin
// size. So the flat array takes most insertions, and the tree, sparse,
// stays in cache.
//
// Invariant (CheckInvariants checks it, with those of the two parts): a
// total is in the flat array exactly when it lies in its span, and `above_`
// counts the totals in the tree above that span (checked as far as whether
// there are any).
//
// Cost: that of the part a total falls in; a search for a limit above the
// span looks in the tree first only while some total lies above the span,
// and one that the flat array does not answer costs the tree one comparison
// when the limit is below the tree's floor (always while the tree is empty).
class SplitTotals {
 public:
  static constexpr std::uint64_t kBytesPerBin = RadixTotals::kBytesPerBin;
  static bool Suits(const PackingPlan& plan) { return DenseTotals::Suits(plan, CrowdOf(plan)); }
  static std::uint64_t FixedBytes(const PackingPlan& plan) {
    return DenseTotals::FixedBytes(CrowdOf(plan)) + RadixTotals::FixedBytes(plan);
  }
  explicit SplitTotals(const PackingPlan& plan)
      : upper_(CrowdOf(plan)), lower_(plan), split_(CrowdOf(plan).lo), top_(CrowdOf(plan).hi) {}

  std::int64_t LargestAtMost(std::int64_t limit) {
    // Whether any total lies above the crowd first: mostly none do, and the
    // limit's side of the crowd would be a guess where negative values are.
    if (above_ > 0 && limit > top_) {
      // Anything the tree finds at most the limit but not above the crowd
      // lies below it, so a total of the crowd beats it.
      const std::int64_t found = lower_.LargestAtMost(limit);
      if (found > top_) return found;
      const std::int64_t crowded = upper_.LargestAtMost(limit);
      return crowded != kNoTotal ? crowded : found;
    }
    const std::int64_t found = upper_.LargestAtMost(limit);
    return found != kNoTotal ? found : lower_.LargestAtMost(std::min(limit, split_ - 1));
  }
  bool Has(std::int64_t total) { return InCrowd(total) ? upper_.Has(total) : lower_.Has(total); }
  std::int32_t Lowest(std::int64_t total) { return InCrowd(total) ? upper_.Lowest(total) : lower_.Lowest(total); }
  void SetLowest(std::int64_t total, std::int32_t bin) {
    InCrowd(total) ? upper_.SetLowest(total, bin) : lower_.SetLowest(total, bin);
  }
  std::int32_t Rest(std::int64_t total) { return InCrowd(total) ? upper_.Rest(total) : lower_.Rest(total); }
  void SetRest(std::int64_t total, std::int32_t rest) {
    InCrowd(total) ? upper_.SetRest(total, rest) : lower_.SetRest(total, rest);
  }
  void Expect(std::int64_t total) const { InCrowd(total) ? upper_.Expect(total) : lower_.Expect(total); }
  void Occupy(std::int64_t total, std::int32_t bin) {
    if (InCrowd(total)) {
      upper_.Occupy(total, bin);
      return;
    }
    if (total > top_) ++above_;
    lower_.Occupy(total, bin);
  }
  void Vacate(std::int64_t total) {
    if (InCrowd(total)) {
      upper_.Vacate(total);
      return;
    }
    if (total > top_) --above_;
    lower_.Vacate(total);
  }
  // (Not const: the tree's searches note where they stood.)
  void CheckInvariants() {
    upper_.CheckInvariants();
    lower_.CheckInvariants();
    Invariant(lower_.LargestAtMost(top_) < split_, "no total of the crowd's span is in the tree");
    // Whether any is above is what the searches go by; the count itself is
    // not walked, as the tests check after every placement.
    Invariant(above_ >= 0 && (above_ > 0) == (lower_.LargestAtMost(kMostTotal) > top_),
              "the totals in the tree above the crowd are counted");
  }

 private:
  static constexpr std::int64_t kMostTotal = std::numeric_limits<std::int64_t>::max();
  // The most a flat array of the crowd spans.
  static std::uint64_t MostUpperWidth(const PackingPlan& plan);
  // The crowd: up to the most a bin that some value fits may hold, or the
  // bin size if that is less, and from there down as far as the flat array
  // may span, or to the least limit.
  static TotalSpan CrowdOf(const PackingPlan& plan) {
    FitRule fit = plan.Fit();
    const std::int64_t hi = std::min<std::int64_t>(fit.Limit(plan.spread.min), plan.bin_size);
    const std::int64_t most = static_cast<std::int64_t>(MostUpperWidth(plan));
    return {std::min(hi, std::max(fit.Limit(plan.spread.max), hi - most + 1)), hi};
  }
  bool InCrowd(std::int64_t total) const { return total >= split_ && total <= top_; }

  FlatTotals<EntryLayout::kApart> upper_;
  RadixTotals lower_;
  std::int64_t split_;
  std::int64_t top_;
  std::int64_t above_ = 0;
};

}  // namespace packrill
