// Best Fit's index: the fullest bin whose total is at most a limit, ties to
// the lowest index, in O(log bins). The distinct totals form an ordered set;
// the lowest bin of a total is kept beside it, the others of that total in a
// list until one of them is wanted, then in a min-queue of their indexes.
// Dense totals (a small span, the usual case) sit in a bitset hierarchy and a
// flat array of entries; a wide span goes to a radix tree (RadixTotals).
//
// Glossary
// - limit: the largest total a value fits (FitRule::Limit).
// - lowest: the lowest bin of a total, the one Best Fit takes.
// - rest: the other bins of a total: none, one bin, a list (chained
//   through next_) or a queue of the forest (a negative number).
// - full: a bin above the limit of the least value; no item of the packing
//   fits it again, so it is left out of the index altogether.
// - chosen: the total the last Choose found, whose lowest bin Took moves.
//
// Invariants (CheckInvariants checks them, with those of the totals and queues)
// 1. A total is in the set exactly when some bin not full has it; each such
//    bin is its lowest or in its rest, once.
// 2. A total's lowest bin is below every bin of its rest.
// 3. No total in the set is above the full mark.
//
// Cost: a choice one predecessor search of the set; a placement a removal
// of the lowest (a queue's pop, O(log bins), or a list's sort, once per
// joining bin) and an insertion (O(1) for a new total or a list, a queue's
// push otherwise) besides the set's own.
#pragma once

#include "BinHeapForest.h"
#include "Invariant.h"
#include "PackingPlan.h"
#include "PredecessorBitset.h"
#include "RadixTotals.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace packrill {

inline constexpr std::int64_t kNoTotal = std::numeric_limits<std::int64_t>::min();

// The bins of one total: the lowest, and the rest when there are more: the
// first bin of a list chained through each bin's next, or a queue of them,
// named by a negative number. Whether a total has bins at all is the set's
// to say, so a total's entries are only read once written.
inline constexpr std::int32_t kNoRest = -1;
static_assert(kNoRest == RadixTotals::kNoRest && kNoTotal == RadixTotals::kNone);
constexpr std::int32_t RestOfHeap(std::int32_t heap) { return -heap - 2; }
constexpr std::int32_t HeapOfRest(std::int32_t rest) { return -rest - 2; }

class DenseTotals {
 public:
  static constexpr std::uint64_t kBytesPerBin = 0;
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
  std::int32_t Lowest(std::int64_t total) const { return lowest_[Slot(total)] & kBinBits; }
  void SetLowest(std::int64_t total, std::int32_t bin) {
    std::int32_t& entry = lowest_[Slot(total)];
    entry = (entry & kSharedBit) | bin;
  }
  std::int32_t Rest(std::int64_t total) const {
    return (lowest_[Slot(total)] & kSharedBit) != 0 ? rests_[Slot(total)] : kNoRest;
  }
  void SetRest(std::int64_t total, std::int32_t rest) {
    std::int32_t& entry = lowest_[Slot(total)];
    entry = rest == kNoRest ? entry & kBinBits : entry | kSharedBit;
    if (rest != kNoRest) rests_[Slot(total)] = rest;
  }
  // Starts the load of a total's entry that is needed soon (within the span).
  void Expect(std::int64_t total) const {
    if (total <= span_.hi) __builtin_prefetch(&lowest_[Slot(total)], 1);
  }
  // A total that had no bins gets its first.
  void Occupy(std::int64_t total, std::int32_t bin) {
    bits_.Insert(Slot(total));
    lowest_[Slot(total)] = bin;
  }
  void Vacate(std::int64_t total) { bits_.Erase(Slot(total)); }
  void CheckInvariants() const { bits_.CheckInvariants(); }

 private:
  // A bin index leaves the sign bit free, which says that the total has more bins.
  static constexpr std::int32_t kSharedBit = std::numeric_limits<std::int32_t>::min();
  static constexpr std::int32_t kBinBits = std::numeric_limits<std::int32_t>::max();

  std::size_t Slot(std::int64_t total) const { return static_cast<std::size_t>(total - span_.lo); }

  TotalSpan span_;
  PredecessorBitset bits_;
  // One block: the lowest bins, read for every item, then apart from them
  // the rests, read only for totals that several bins share, so that the
  // part every search goes through is half as large. One block, as a freed
  // block of this size is found again by the next packing's allocation.
  // Not cleared: it spans every possible total, and clearing it would cost
  // more than a small packing.
  std::unique_ptr<std::int32_t[]> entries_;
  std::int32_t* lowest_;
  std::int32_t* rests_;
};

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

template <class Totals>
class BestFitIndex {
 public:
  static constexpr std::uint64_t kBytesPerBin =
      BinHeapForest::kBytesPerBin + Totals::kBytesPerBin + sizeof(std::int32_t);
  static std::uint64_t FixedBytes(const PackingPlan& plan) { return Totals::FixedBytes(plan); }
  static constexpr bool kLooksAhead = false;

  explicit BestFitIndex(const PackingPlan& plan)
      : totals_(plan),
        fit_(plan.Fit()),
        full_above_(fit_.Limit(plan.spread.min)),
        lists_(kTotalsPerItemForLists * static_cast<std::uint64_t>(plan.items) < SpanOf(plan).Width()) {
    if (lists_) next_ = std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(plan.MaxBins()));
    std::int32_t bin = 0;
    for (std::int64_t total : plan.totals) Insert(total, bin++);
  }

  // The packing rule: the fullest bin the value fits, the lowest of equals.
  std::int32_t Choose(std::int32_t value) {
    chosen_ = totals_.LargestAtMost(fit_.Limit(value));
    if (chosen_ == kNoTotal) return kNoBin;
    // The bin's next total, loaded beside its present one.
    totals_.Expect(chosen_ + value);
    return totals_.Lowest(chosen_);
  }
  void Took(std::int32_t bin, std::int32_t value, bool opened) {
    if (opened) {
      Insert(value, bin);
    } else if (value != 0) {
      RemoveLowest(chosen_);
      Insert(chosen_ + value, bin);
    }
  }

  // Aborts when an invariant of the index, its totals or its queues does not hold.
  void CheckInvariants() {
    totals_.CheckInvariants();
    heaps_.CheckInvariants();
    for (std::int64_t total = totals_.LargestAtMost(full_above_); total != kNoTotal;
         total = totals_.LargestAtMost(total - 1)) {
      Invariant(total <= full_above_, "a bin that no value fits is left out");
      const std::int32_t lowest = totals_.Lowest(total);
      const std::int32_t rest = totals_.Rest(total);
      if (rest >= 0 && lists_) {
        for (std::int32_t bin = rest; bin != kNoRest; bin = NextOf(bin)) Invariant(bin > lowest, "a total's lowest bin is below its list");
      } else if (rest >= 0) {
        Invariant(rest > lowest, "a total's lowest bin is below its other");
      } else if (rest != kNoRest) {
        Invariant(!heaps_.Empty(HeapOfRest(rest)) && heaps_.Lowest(HeapOfRest(rest)) > lowest,
                  "a total's lowest bin is below its queue");
      }
    }
  }

 private:
  static constexpr std::int32_t kNoBin = -1;
  // Lists are kept while there are more possible totals than this many an item.
  static constexpr std::uint64_t kTotalsPerItemForLists = 4;

  void Insert(std::int64_t total, std::int32_t bin) {
    // A bin that not even the least value fits is never chosen again: left
    // out, full bins do not pile up in one large heap.
    if (total > full_above_) return;
    if (!totals_.Has(total)) {
      totals_.Occupy(total, bin);
      return;
    }
    std::int32_t lowest = totals_.Lowest(total);
    if (bin < lowest) {
      totals_.SetLowest(total, bin);
      bin = lowest;
    }
    std::int32_t rest = totals_.Rest(total);
    if (rest >= kNoRest && lists_) {
      NextOf(bin) = rest;
      totals_.SetRest(total, bin);
    } else if (rest == kNoRest) {
      totals_.SetRest(total, bin);
    } else if (rest >= 0) {
      const std::int32_t pair[] = {std::min(rest, bin), std::max(rest, bin)};
      totals_.SetRest(total, RestOfHeap(heaps_.Plant(pair)));
    } else {
      heaps_.Push(HeapOfRest(rest), bin);
    }
  }
  // Best Fit always takes the lowest bin of its total.
  void RemoveLowest(std::int64_t total) {
    std::int32_t rest = totals_.Rest(total);
    if (rest == kNoRest) {
      totals_.Vacate(total);
    } else if (rest >= 0 && lists_) {
      RemoveLowestFromList(total, rest);
    } else if (rest >= 0) {
      totals_.SetLowest(total, rest);
      totals_.SetRest(total, kNoRest);
    } else {
      std::int32_t heap = HeapOfRest(rest);
      totals_.SetLowest(total, heaps_.PopLowest(heap));
      if (heaps_.Empty(heap)) {
        heaps_.Release(heap);
        totals_.SetRest(total, kNoRest);
      }
    }
  }
  // The least of the list becomes the lowest, and the others from two on a
  // queue: each bin is walked over in a list once at most per time it joins.
  // Rare, so kept out of the placing loop.
  [[gnu::noinline]] void RemoveLowestFromList(std::int64_t total, std::int32_t first) {
    listed_.clear();
    for (std::int32_t bin = first; bin != kNoRest; bin = NextOf(bin)) listed_.push_back(bin);
    std::sort(listed_.begin(), listed_.end());
    totals_.SetLowest(total, listed_.front());
    std::span<const std::int32_t> others(listed_.begin() + 1, listed_.end());
    if (others.empty()) {
      totals_.SetRest(total, kNoRest);
    } else if (others.size() == 1) {
      NextOf(others.front()) = kNoRest;
      totals_.SetRest(total, others.front());
    } else {
      totals_.SetRest(total, RestOfHeap(heaps_.Plant(others)));
    }
  }
  std::int32_t& NextOf(std::int32_t bin) { return next_[static_cast<std::size_t>(bin)]; }

  Totals totals_;
  // Each listed bin's successor in its total's list; kNoRest ends a list.
  std::unique_ptr<std::int32_t[]> next_;
  BinHeapForest heaps_;
  std::vector<std::int32_t> listed_;
  FitRule fit_;
  std::int64_t full_above_;
  // When bins are few against the totals they may take, a total that three
  // or more share is mostly a nearly full one, whose bins mostly stay: the
  // others than its lowest are listed, a write each and no look, until one
  // is wanted. Otherwise bins join and leave totals all the time, and from
  // a third on they go to a queue at once.
  bool lists_;
  std::int64_t chosen_ = kNoTotal;
};

}  // namespace packrill
