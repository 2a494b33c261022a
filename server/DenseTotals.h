// The totals of a small span in a flat array: a bitset hierarchy finds the
// largest total in use at most a limit, and beside each total its lowest
// bin and, when several bins share it, the rest of them.
#pragma once

#include "PackingPlan.h"
#include "PredecessorBitset.h"
#include "RadixTotals.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace packrill {

inline constexpr std::int64_t kNoTotal = std::numeric_limits<std::int64_t>::min();

// The bins of one total: the lowest, and the rest when there are more: the
// first bin of a list chained through each bin's next, or a queue of them,
// named by a negative number. Whether a total has bins at all is the set's
// to say, so a total's entries are only read once written.
inline constexpr std::int32_t kNoRest = -1;
static_assert(kNoRest == RadixTotals::kNoRest && kNoTotal == RadixTotals::kNone);

class DenseTotals {
 public:
  static constexpr std::uint64_t kBytesPerBin = 0;
  // Every packing may span this many totals flat, whatever its size.
  static constexpr std::uint64_t kBaseWidth = std::uint64_t{1} << 20;
  static bool Suits(const PackingPlan& plan) { return Suits(plan, SpanOf(plan)); }
  static std::uint64_t FixedBytes(const PackingPlan& plan) { return FixedBytes(SpanOf(plan)); }
  explicit DenseTotals(const PackingPlan& plan) : DenseTotals(SpanOf(plan)) {}
  // The same for totals of a given span only.
  static bool Suits(const PackingPlan& plan, const TotalSpan& span);
  static std::uint64_t FixedBytes(const TotalSpan& span);
  explicit DenseTotals(const TotalSpan& span);

  std::int64_t LargestAtMost(std::int64_t limit) const {
    if (limit < span_.lo) return kNoTotal;
    if (limit > span_.hi) limit = span_.hi;
    std::int64_t found = bits_.LargestAtMost(limit - span_.lo);
    return found < 0 ? kNoTotal : span_.lo + found;
  }
  bool Has(std::int64_t total) const { return bits_.Contains(Slot(total)); }
  std::int32_t Lowest(std::int64_t total) const { return entries_[Slot(total)].lowest; }
  void SetLowest(std::int64_t total, std::int32_t bin) { entries_[Slot(total)].lowest = bin; }
  std::int32_t Rest(std::int64_t total) const { return entries_[Slot(total)].rest; }
  void SetRest(std::int64_t total, std::int32_t rest) { entries_[Slot(total)].rest = rest; }
  // Starts the loads that an insertion of a total soon needs (within the
  // span): whether it has bins, and its entry in case it has.
  void Expect(std::int64_t total) const {
    if (total > span_.hi) return;
    bits_.Expect(Slot(total));
    __builtin_prefetch(&entries_[Slot(total)], 1);
  }
  // A total that had no bins gets its first.
  void Occupy(std::int64_t total, std::int32_t bin) {
    bits_.Insert(Slot(total));
    entries_[Slot(total)] = {bin, kNoRest};
  }
  void Vacate(std::int64_t total) { bits_.Erase(Slot(total)); }
  void CheckInvariants() const { bits_.CheckInvariants(); }

 private:
  // A total's lowest bin and its rest side by side: every look at a total
  // that several bins share wants both, and one cache line then serves.
  struct Entry {
    std::int32_t lowest;
    std::int32_t rest;
  };

  std::size_t Slot(std::int64_t total) const { return static_cast<std::size_t>(total - span_.lo); }

  TotalSpan span_;
  PredecessorBitset bits_;
  // One block, as a freed block of this size is found again by the next
  // packing's allocation. Not cleared: it spans every possible total, and
  // clearing it would cost more than a small packing.
  std::unique_ptr<Entry[]> entries_;
};

}  // namespace packrill
