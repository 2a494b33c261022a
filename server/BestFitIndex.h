// Best Fit's index: the fullest bin whose total is at most a limit, ties to
// the lowest index, in O(log bins). The distinct totals form an ordered set;
// the lowest bin of a total is kept beside it, the others of that total in a
// min-heap of their indexes. Dense totals (a
// small span, the usual case) sit in a bitset hierarchy and a flat array of
// buckets; a wide span falls back to an ordered map.
#pragma once

#include "BinHeapForest.h"
#include "PackingPlan.h"
#include "PredecessorBitset.h"

#include <cstdint>
#include <memory>
#include <limits>
#include <map>
#include <utility>

namespace packrill {

inline constexpr std::int64_t kNoTotal = std::numeric_limits<std::int64_t>::min();

inline constexpr std::int32_t kNoHeap = -1;

// The bins of one total: the lowest, and the heap of the others when there
// are any. A bin alone (the usual case when totals are many) needs no heap.
// Whether a total has bins at all is the set's to say, so a bucket is only
// read once written.
struct TotalBucket {
  std::int32_t lowest;
  std::int32_t heap;
};

class DenseTotals {
 public:
  static constexpr std::uint64_t kBytesPerBin = 0;
  static bool Suits(const PackingPlan& plan);
  static std::uint64_t FixedBytes(const PackingPlan& plan);
  explicit DenseTotals(const PackingPlan& plan);

  std::int64_t LargestAtMost(std::int64_t limit) const {
    if (limit < span_.lo) return kNoTotal;
    if (limit > span_.hi) limit = span_.hi;
    std::int64_t found = bits_.LargestAtMost(limit - span_.lo);
    return found < 0 ? kNoTotal : span_.lo + found;
  }
  // The bucket of a total that has bins, or null.
  TotalBucket* Find(std::int64_t total) {
    return bits_.Contains(Slot(total)) ? &buckets_[Slot(total)] : nullptr;
  }
  TotalBucket& At(std::int64_t total) { return buckets_[Slot(total)]; }
  // Starts the load of a bucket that is needed soon (within the span).
  void Expect(std::int64_t total) const {
    if (total <= span_.hi) __builtin_prefetch(&buckets_[Slot(total)], 1);
  }
  // The bucket of a total that had no bins, for its first.
  TotalBucket& Occupy(std::int64_t total) {
    bits_.Insert(Slot(total));
    return buckets_[Slot(total)];
  }
  void Vacate(std::int64_t total) { bits_.Erase(Slot(total)); }

 private:
  std::size_t Slot(std::int64_t total) const { return static_cast<std::size_t>(total - span_.lo); }

  TotalSpan span_;
  PredecessorBitset bits_;
  // Left unwritten until a total is occupied: the table spans every possible
  // total, and clearing it would cost more than a small packing.
  std::unique_ptr<TotalBucket[]> buckets_;
};

class SparseTotals {
 public:
  static std::uint64_t FixedBytes(const PackingPlan&) { return 0; }
  // A map node per distinct total, counted against the bins.
  static constexpr std::uint64_t kBytesPerBin = 64;
  explicit SparseTotals(const PackingPlan&) {}

  std::int64_t LargestAtMost(std::int64_t limit) const {
    auto above = buckets_.upper_bound(limit);
    return above == buckets_.begin() ? kNoTotal : std::prev(above)->first;
  }
  TotalBucket* Find(std::int64_t total) {
    auto found = buckets_.find(total);
    return found == buckets_.end() ? nullptr : &found->second;
  }
  TotalBucket& At(std::int64_t total) { return buckets_.find(total)->second; }
  void Expect(std::int64_t) const {}
  TotalBucket& Occupy(std::int64_t total) { return buckets_[total]; }
  void Vacate(std::int64_t total) { buckets_.erase(total); }

 private:
  std::map<std::int64_t, TotalBucket> buckets_;
};

template <class Totals>
class BestFitIndex {
 public:
  static constexpr std::uint64_t kBytesPerBin = BinHeapForest::kBytesPerBin + Totals::kBytesPerBin;
  static std::uint64_t FixedBytes(const PackingPlan& plan) { return Totals::FixedBytes(plan); }

  explicit BestFitIndex(const PackingPlan& plan) : totals_(plan), size_(plan.bin_size) {
    std::int32_t bin = 0;
    for (std::int64_t total : plan.totals) Insert(total, bin++);
  }

  // The packing rule: the fullest bin the value fits, the lowest of equals.
  std::int32_t Choose(std::int32_t value) {
    chosen_ = totals_.LargestAtMost(size_ - value);
    if (chosen_ == kNoTotal) return kNoBin;
    // The bin's next total, loaded beside its present one.
    totals_.Expect(chosen_ + value);
    return totals_.At(chosen_).lowest;
  }
  void Took(std::int32_t bin, std::int32_t value, bool opened) {
    if (opened) {
      Insert(value, bin);
    } else if (value != 0) {
      RemoveLowest(chosen_);
      Insert(chosen_ + value, bin);
    }
  }

 private:
  static constexpr std::int32_t kNoBin = -1;

  void Insert(std::int64_t total, std::int32_t bin) {
    TotalBucket* bucket = totals_.Find(total);
    if (bucket == nullptr) {
      totals_.Occupy(total) = {bin, kNoHeap};
      return;
    }
    if (bucket->heap == kNoHeap) bucket->heap = heaps_.Plant();
    // A new bin is usually the highest, so it goes to the heap at once.
    heaps_.Push(bucket->heap, bin < bucket->lowest ? std::exchange(bucket->lowest, bin) : bin);
  }
  // Best Fit always takes the lowest bin of its total.
  void RemoveLowest(std::int64_t total) {
    TotalBucket& bucket = totals_.At(total);
    if (bucket.heap == kNoHeap) {
      totals_.Vacate(total);
      return;
    }
    bucket.lowest = heaps_.PopLowest(bucket.heap);
    if (heaps_.Empty(bucket.heap)) heaps_.Release(std::exchange(bucket.heap, kNoHeap));
  }

  Totals totals_;
  BinHeapForest heaps_;
  std::int64_t size_;
  std::int64_t chosen_ = kNoTotal;
};

}  // namespace packrill
