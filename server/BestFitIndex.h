// Best Fit's index: the fullest bin whose total is at most a limit, ties to
// the lowest index, in O(log bins). The distinct totals form an ordered set;
// the bins of one total form a min-heap of their indexes. Dense totals (a
// small span, the usual case) sit in a bitset hierarchy and a flat array of
// heap roots; a wide span falls back to an ordered map.
#pragma once

#include "BinHeapForest.h"
#include "PackingPlan.h"
#include "PredecessorBitset.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <limits>
#include <map>

namespace packrill {

inline constexpr std::int64_t kNoTotal = std::numeric_limits<std::int64_t>::min();

// The bins of one total: their heap's root and how many there are. A bin
// alone is kept out of the heap's arrays (the usual case when totals are
// many), so it costs no look there.
struct TotalBucket {
  std::int32_t root;
  std::int32_t size;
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
  TotalBucket& At(std::int64_t total) { return buckets_[Slot(total)]; }
  void Occupied(std::int64_t total) { bits_.Insert(Slot(total)); }
  void Vacated(std::int64_t total) { bits_.Erase(Slot(total)); }

 private:
  struct Free {
    void operator()(TotalBucket* buckets) const { std::free(buckets); }
  };

  std::size_t Slot(std::int64_t total) const { return static_cast<std::size_t>(total - span_.lo); }

  TotalSpan span_;
  PredecessorBitset bits_;
  // Zeroed memory from calloc (empty buckets), so pages of totals never
  // reached cost nothing.
  std::unique_ptr<TotalBucket[], Free> buckets_;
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
  TotalBucket& At(std::int64_t total) { return buckets_[total]; }
  void Occupied(std::int64_t) {}
  void Vacated(std::int64_t total) { buckets_.erase(total); }

 private:
  std::map<std::int64_t, TotalBucket> buckets_;
};

template <class Totals>
class BestFitIndex {
 public:
  static constexpr std::uint64_t kBytesPerBin = BinHeapForest::kBytesPerBin + Totals::kBytesPerBin;
  static std::uint64_t FixedBytes(const PackingPlan& plan) { return Totals::FixedBytes(plan); }

  explicit BestFitIndex(const PackingPlan& plan) : totals_(plan), size_(plan.bin_size) {
    heaps_.Reserve(plan.MaxBins());
    std::int32_t bin = 0;
    for (std::int64_t total : plan.totals) Enter(bin++, total);
  }

  // The packing rule: the fullest bin the value fits, the lowest of equals.
  std::int32_t Choose(std::int32_t value) {
    chosen_ = totals_.LargestAtMost(size_ - value);
    return chosen_ == kNoTotal ? BinHeapForest::kNone : totals_.At(chosen_).root;
  }
  void Took(std::int32_t bin, std::int32_t value, bool opened) {
    if (opened) {
      Enter(bin, value);
    } else if (value != 0) {
      Remove(chosen_, bin);
      Insert(chosen_ + value, bin);
    }
  }

 private:
  void Enter(std::int32_t bin, std::int64_t total) {
    heaps_.AddBin();
    Insert(total, bin);
  }
  void Insert(std::int64_t total, std::int32_t bin) {
    TotalBucket& bucket = totals_.At(total);
    if (bucket.size == 0) {
      bucket = {bin, 1};
      totals_.Occupied(total);
    } else {
      bucket.root = heaps_.Insert(bucket.root, bin, bucket.size == 1);
      ++bucket.size;
    }
  }
  // `bin` is the root of the bucket: Best Fit always takes the lowest.
  void Remove(std::int64_t total, std::int32_t bin) {
    TotalBucket& bucket = totals_.At(total);
    if (--bucket.size == 0) {
      totals_.Vacated(total);
    } else {
      bucket.root = heaps_.Pop(bin);
    }
  }

  Totals totals_;
  BinHeapForest heaps_;
  std::int64_t size_;
  std::int64_t chosen_ = kNoTotal;
};

}  // namespace packrill
