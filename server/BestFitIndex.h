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
//   through next_) or a queue of two or more (BinQueues; a negative number).
// - full mark: the limit of the least value (full_above_).
// - full: a bin above the full mark; no item of the packing fits it again,
//   so it is left out of the index altogether.
// - chosen: the total the last Choose found, whose lowest bin Took moves;
//   its rest is kept as Choose read it.
// - newest: the bin opened last, kept out of the set while it fills, where
//   values are small against the bin size: items then mostly go to the bin
//   being filled, and its total rises without a removal and an insertion
//   in the set; it joins the set when the next bin opens.
//
// Invariants (CheckInvariants checks them, with those of the totals and queues)
// 1. A total is in the set exactly when some bin not full, other than the
//    newest, has it; each such bin is its lowest or in its rest, once.
//    (The index keeps no bin's total but through the set, so this one is
//    the differential tests' to check, through the choices.)
// 2. A total's lowest bin is below every bin of its rest.
// 3. No total in the set is above the full mark.
// 4. A queue holds two bins or more: one left is kept as the rest itself.
// 5. The newest bin, when kept, is not full, and is above every bin of the set
//    (checked of the lowest bins and the first of each rest: the tests
//    check after every placement, and a walk of every bin each time would
//    double the time of those where many bins share a total.)
//
// Cost: a choice one predecessor search of the set; a placement a removal
// of the lowest (a queue's pop, O(1) mostly and O(log bins) at worst, or a
// list's walk into a queue, once per joining bin) and an insertion (O(1)
// for a new total or a list, a queue's push otherwise, mostly within one
// line) besides the set's own.
#pragma once

#include "BinQueues.h"
#include "DenseTotals.h"
#include "Invariant.h"
#include "PackingPlan.h"
#include "RadixTotals.h"
#include "SplitTotals.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

namespace packrill {

constexpr std::int32_t RestOfQueue(std::int32_t queue) { return -queue - 2; }
constexpr std::int32_t QueueOfRest(std::int32_t rest) { return -rest - 2; }

// The newest bin is kept out of the set where each bin takes this many
// items at least: elsewhere it fills in a few, and joins the set late, its
// entry gone from the cache.
inline constexpr std::int64_t kItemsPerBinForNewest = 16;
inline bool KeepsNewestBin(const PackingPlan& plan) {
  return std::int64_t{plan.spread.max} * kItemsPerBinForNewest <= plan.bin_size;
}

// kKeepsNewest is the plan's KeepsNewestBin: where it is not, no item looks
// at a newest bin at all.
template <class Totals, bool kKeepsNewest>
class BestFitIndex {
 public:
  static constexpr std::uint64_t kBytesPerBin = BinQueues::kBytesPerBin + Totals::kBytesPerBin + sizeof(std::int32_t);
  static std::uint64_t FixedBytes(const PackingPlan& plan) { return Totals::FixedBytes(plan) + BinQueues::kFixedBytes; }
  static constexpr bool kLooksAhead = false;

  explicit BestFitIndex(const PackingPlan& plan)
      : totals_(plan),
        queues_(ShallowInsertsSuit(plan) ? BinQueues::kShallowInsert : BinQueues::kDeepInsert),
        fit_(plan.Fit()),
        full_above_(fit_.Limit(plan.spread.min)),
        lists_(ListsSuit(plan)) {
    if (lists_) next_ = std::make_unique_for_overwrite<std::int32_t[]>(static_cast<std::size_t>(plan.MaxBins()));
    std::int32_t bin = 0;
    for (std::int64_t total : plan.totals) Insert(total, bin++);
  }

  // The packing rule: the fullest bin the value fits, the lowest of equals.
  std::int32_t Choose(std::int32_t value) {
    const std::int64_t limit = fit_.Limit(value);
    chosen_ = totals_.LargestAtMost(limit);
    // The newest bin, if it fits, against the set's choice: of two as full
    // the set's is taken, as each bin of the set opened earlier (or was
    // there before the packing), and kNoTotal is below every total.
    if (kKeepsNewest && newest_total_ <= limit && newest_total_ > chosen_) return newest_;
    if (chosen_ == kNoTotal) return kNoBin;
    // The bin's next total, and the line its successor at this total comes
    // from, loaded while the frame places the item.
    totals_.Expect(chosen_ + value);
    chosen_rest_ = totals_.Rest(chosen_);
    if (chosen_rest_ < kNoRest) queues_.Expect(QueueOfRest(chosen_rest_));
    return totals_.Lowest(chosen_);
  }
  void Took(std::int32_t bin, std::int32_t value, bool opened) {
    if (opened) {
      if constexpr (kKeepsNewest) {
        if (newest_ != kNoBin) Insert(newest_total_, newest_);
        KeepNewest(bin, value);
      } else {
        Insert(value, bin);
      }
    } else if (kKeepsNewest && bin == newest_) {
      KeepNewest(bin, newest_total_ + value);
    } else if (value != 0) {
      RemoveLowest(chosen_, chosen_rest_);
      Insert(chosen_ + value, bin);
    }
  }

  // Aborts when an invariant of the index, its totals or its queues does not hold.
  void CheckInvariants() {
    totals_.CheckInvariants();
    queues_.CheckInvariants();
    Invariant(newest_ == kNoBin ? newest_total_ == kNoNewest : newest_total_ <= full_above_,
              "the newest bin kept is not full");
    for (std::int64_t total = totals_.LargestAtMost(full_above_); total != kNoTotal;
         total = totals_.LargestAtMost(total - 1)) {
      Invariant(total <= full_above_, "a bin that no value fits is left out");
      const std::int32_t lowest = totals_.Lowest(total);
      const std::int32_t rest = totals_.Rest(total);
      Invariant(newest_ == kNoBin || (lowest < newest_ && rest < newest_), "the newest bin is above the set's");
      if (rest >= 0 && lists_) {
        for (std::int32_t bin = rest; bin != kNoRest; bin = NextOf(bin))
          Invariant(bin > lowest, "a total's lowest bin is below its list");
      } else if (rest >= 0) {
        Invariant(rest > lowest, "a total's lowest bin is below its other");
      } else if (rest != kNoRest) {
        const std::int32_t queue = QueueOfRest(rest);
        Invariant(queues_.Size(queue) >= 2 && queues_.Settled(queue) && queues_.Lowest(queue) > lowest,
                  "a total's lowest bin is below its settled queue of two or more");
      }
    }
  }

 private:
  static constexpr std::int32_t kNoBin = -1;
  // Lists are kept while the values' limits span more totals than this many an item.
  static constexpr std::uint64_t kTotalsPerItemForLists = 4;
  // Where limits are many against the items, most bins that join a queue
  // join one of a nearly full total, which few values fit: its bins come
  // in nearly in order and seldom leave.
  static constexpr std::uint64_t kItemsPerLimitForShallowInserts = 16;
  static bool ShallowInsertsSuit(const PackingPlan& plan) {
    return kItemsPerLimitForShallowInserts * LimitsOf(plan) >= static_cast<std::uint64_t>(plan.items);
  }
  static bool ListsSuit(const PackingPlan& plan) {
    return kTotalsPerItemForLists * static_cast<std::uint64_t>(plan.items) < LimitsOf(plan);
  }
  // How many limits the values may make: one for each value from the least to the largest.
  static std::uint64_t LimitsOf(const PackingPlan& plan) {
    return static_cast<std::uint64_t>(std::int64_t{plan.spread.max} - plan.spread.min) + 1;
  }

  void Insert(std::int64_t total, std::int32_t bin) {
    // A bin that not even the least value fits is never chosen again: left
    // out, full bins do not pile up in one large heap.
    if (total > full_above_) return;
    if (!totals_.Has(total)) {
      totals_.Occupy(total, bin);
      return;
    }
    // Whether the bin comes below the lowest is a coin toss where bins
    // move between totals in any order: written either way, no branch.
    const std::int32_t lowest = totals_.Lowest(total);
    totals_.SetLowest(total, std::min(bin, lowest));
    bin = std::max(bin, lowest);
    std::int32_t rest = totals_.Rest(total);
    if (rest >= kNoRest && lists_) {
      NextOf(bin) = rest;
      totals_.SetRest(total, bin);
    } else if (rest == kNoRest) {
      totals_.SetRest(total, bin);
    } else if (rest >= 0) {
      const std::int32_t pair[] = {std::min(rest, bin), std::max(rest, bin)};
      totals_.SetRest(total, RestOfQueue(queues_.Plant(pair)));
    } else {
      queues_.Push(QueueOfRest(rest), bin);
    }
  }
  // Best Fit always takes the lowest bin of its total; its rest as Choose read it.
  void RemoveLowest(std::int64_t total, std::int32_t rest) {
    if (rest == kNoRest) {
      totals_.Vacate(total);
    } else if (rest >= 0 && lists_) {
      RemoveLowestFromList(total, rest);
    } else if (rest >= 0) {
      totals_.SetLowest(total, rest);
      totals_.SetRest(total, kNoRest);
    } else {
      const std::int32_t queue = QueueOfRest(rest);
      totals_.SetLowest(total, queues_.PopLowest(queue));
      if (queues_.Lone(queue)) {
        KeepBeside(total, queue);
      } else {
        queues_.Settle(queue);
      }
    }
  }
  // The least of the list becomes the lowest, and the others from two on a
  // queue, pushed as the walk meets them: each bin is walked over in a list
  // once at most per time it joins, and nothing is held beside the queue.
  // Rare, so kept out of the placing loop.
  [[gnu::noinline]] void RemoveLowestFromList(std::int64_t total, std::int32_t first) {
    std::int32_t least = first;
    std::int32_t queue = kNoBin;
    for (std::int32_t bin = NextOf(first); bin != kNoRest; bin = NextOf(bin)) {
      const std::int32_t other = std::max(bin, least);
      least = std::min(bin, least);
      if (queue == kNoBin) {
        queue = queues_.Plant({&other, 1});
      } else {
        queues_.Push(queue, other);
      }
    }
    totals_.SetLowest(total, least);
    if (queue == kNoBin) {
      totals_.SetRest(total, kNoRest);
    } else if (queues_.Lone(queue)) {
      KeepBeside(total, queue);
    } else {
      totals_.SetRest(total, RestOfQueue(queue));
    }
  }
  // A queue left with one bin is given up, the bin kept beside the total
  // instead, as a second bin is.
  void KeepBeside(std::int64_t total, std::int32_t queue) {
    SetLoneRest(total, queues_.PopLowest(queue));
    queues_.Release(queue);
  }
  void SetLoneRest(std::int64_t total, std::int32_t bin) {
    if (lists_) NextOf(bin) = kNoRest;
    totals_.SetRest(total, bin);
  }
  void KeepNewest(std::int32_t bin, std::int64_t total) {
    const bool full = total > full_above_;
    newest_ = full ? kNoBin : bin;
    newest_total_ = full ? kNoNewest : total;
  }
  std::int32_t& NextOf(std::int32_t bin) { return next_[static_cast<std::size_t>(bin)]; }

  Totals totals_;
  // Each listed bin's successor in its total's list; kNoRest ends a list.
  std::unique_ptr<std::int32_t[]> next_;
  BinQueues queues_;
  FitRule fit_;
  std::int64_t full_above_;
  // When bins are few against the limits the values make, a total that
  // three or more share is mostly a nearly full one, whose bins mostly
  // stay: the others than its lowest are listed, a write each and no look,
  // until one is wanted. Otherwise bins join and leave totals all the time,
  // and from a third on they go to a queue at once. How far negatives may
  // take totals below does not count: few bins go there, and those move.
  bool lists_;
  std::int64_t chosen_ = kNoTotal;
  std::int32_t chosen_rest_ = kNoRest;
  std::int32_t newest_ = kNoBin;
  // Above every limit while no bin is kept, so that no value fits it.
  static constexpr std::int64_t kNoNewest = std::numeric_limits<std::int64_t>::max();
  std::int64_t newest_total_ = kNoNewest;
};

}  // namespace packrill
