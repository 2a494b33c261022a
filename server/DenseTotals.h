// The totals of a small span in a flat array: a bitset hierarchy finds the
// largest total in use at most a limit, and beside each total its lowest
// bin and, when several bins share it, the rest of them.
//
// Glossary
// - slot: a total's number in the span, from 0 at its low end; the bitset's
//   member.
// - entry: a total's lowest bin, its shared bit (set while the total has a
//   rest), and apart from it the rest.
//
// Invariant: a total's entries are read only while its bit is set; they
// hold nothing to check against, so CheckInvariants checks the bitset's.
//
// Cost: a search the bitset's (PredecessorBitset); every other operation
// O(1), one entry or two, and the bitset's insertion or removal.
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

// How a flat array lays out its totals' entries. Side by side, a total's
// rest is on the line of its lowest bin: a move of a bin that shares its
// total costs one miss there, not two. Apart (the lowest bins, then the
// rests), the rests' pages are touched only for totals that several bins
// share: where most totals of a wide span have one bin each, as in the
// crowd of a wide span (SplitTotals), that keeps half the array out of
// memory.
enum class EntryLayout { kSideBySide, kApart };

// What flat arrays of either layout share: whether a span suits one, and its size.
class FlatTotalsSize {
 public:
  static constexpr std::uint64_t kBytesPerBin = 0;
  // Every packing may span this many totals flat, whatever its size.
  static constexpr std::uint64_t kBaseWidth = std::uint64_t{1} << 20;
  static bool Suits(const PackingPlan& plan) { return Suits(plan, SpanOf(plan)); }
  static std::uint64_t FixedBytes(const PackingPlan& plan) { return FixedBytes(SpanOf(plan)); }
  // The same for totals of a given span only.
  static bool Suits(const PackingPlan& plan, const TotalSpan& span);
  static std::uint64_t FixedBytes(const TotalSpan& span);
};

template <EntryLayout kLayout>
class FlatTotals : public FlatTotalsSize {
 public:
  explicit FlatTotals(const PackingPlan& plan) : FlatTotals(SpanOf(plan)) {}
  explicit FlatTotals(const TotalSpan& span)
      : span_(span),
        bits_(span_.Width()),
        entries_(std::make_unique_for_overwrite<std::int32_t[]>(2 * span_.Width())),
        lowest_(entries_.get()),
        rests_(entries_.get() + (kLayout == EntryLayout::kSideBySide ? 1 : span_.Width())) {}

  std::int64_t LargestAtMost(std::int64_t limit) const {
    if (limit < span_.lo) return kNoTotal;
    if (limit > span_.hi) limit = span_.hi;
    std::int64_t found = bits_.LargestAtMost(limit - span_.lo);
    return found < 0 ? kNoTotal : span_.lo + found;
  }
  bool Has(std::int64_t total) const { return bits_.Contains(Slot(total)); }
  std::int32_t Lowest(std::int64_t total) const { return lowest_[Entry(total)] & kBinBits; }
  void SetLowest(std::int64_t total, std::int32_t bin) {
    std::int32_t& entry = lowest_[Entry(total)];
    entry = (entry & kSharedBit) | bin;
  }
  std::int32_t Rest(std::int64_t total) const {
    return (lowest_[Entry(total)] & kSharedBit) != 0 ? rests_[Entry(total)] : kNoRest;
  }
  void SetRest(std::int64_t total, std::int32_t rest) {
    std::int32_t& entry = lowest_[Entry(total)];
    entry = rest == kNoRest ? entry & kBinBits : entry | kSharedBit;
    if (rest != kNoRest) rests_[Entry(total)] = rest;
  }
  // Starts the loads that an insertion of a total soon needs (within the
  // span): whether it has bins, its lowest and, in case it has, its rest.
  void Expect(std::int64_t total) const {
    if (total > span_.hi) return;
    bits_.Expect(Slot(total));
    __builtin_prefetch(&lowest_[Entry(total)], 1);
    if constexpr (kLayout == EntryLayout::kApart) __builtin_prefetch(&rests_[Entry(total)], 1);
  }
  // A total that had no bins gets its first.
  void Occupy(std::int64_t total, std::int32_t bin) {
    bits_.Insert(Slot(total));
    lowest_[Entry(total)] = bin;
  }
  void Vacate(std::int64_t total) { bits_.Erase(Slot(total)); }
  void CheckInvariants() const { bits_.CheckInvariants(); }

 private:
  // A bin index leaves the sign bit free, which says that the total has more bins.
  static constexpr std::int32_t kSharedBit = std::numeric_limits<std::int32_t>::min();
  static constexpr std::int32_t kBinBits = std::numeric_limits<std::int32_t>::max();

  std::size_t Slot(std::int64_t total) const { return static_cast<std::size_t>(total - span_.lo); }
  // Where a total's lowest bin is; its rest is as far on from there as
  // rests_ is from lowest_.
  std::size_t Entry(std::int64_t total) const {
    return kLayout == EntryLayout::kSideBySide ? 2 * Slot(total) : Slot(total);
  }

  TotalSpan span_;
  PredecessorBitset bits_;
  // One block, as a freed block of this size is found again by the next
  // packing's allocation. Not cleared: it spans every possible total, and
  // clearing it would cost more than a small packing.
  std::unique_ptr<std::int32_t[]> entries_;
  std::int32_t* lowest_;
  std::int32_t* rests_;
};

// Best Fit's flat totals where they span little; a wide span's crowd is
// kept apart (SplitTotals).
using DenseTotals = FlatTotals<EntryLayout::kSideBySide>;

}  // namespace packrill
