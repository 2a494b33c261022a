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

// The span every total of a packing stays in: a bin starts at an old total or
// an item's value, rises only while it fits (so at most to the bin size), and
// falls at most by every negative value together.
struct TotalSpan {
  std::int64_t lo;
  std::int64_t hi;
  std::uint64_t Width() const { return static_cast<std::uint64_t>(hi - lo) + 1; }
};
TotalSpan SpanOf(const PackingPlan& plan);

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
  std::int32_t Root(std::int64_t total) const { return roots_[Slot(total)] - 1; }
  void SetRoot(std::int64_t total, std::int32_t root) {
    std::size_t slot = Slot(total);
    if (root == BinHeapForest::kNone) {
      bits_.Erase(slot);
    } else if (roots_[slot] == 0) {
      bits_.Insert(slot);
    }
    roots_[slot] = root + 1;
  }

 private:
  struct Free {
    void operator()(std::int32_t* roots) const { std::free(roots); }
  };

  std::size_t Slot(std::int64_t total) const { return static_cast<std::size_t>(total - span_.lo); }

  TotalSpan span_;
  PredecessorBitset bits_;
  // Each total's heap root plus one, 0 for none: zeroed memory from calloc,
  // so pages of totals never reached cost nothing.
  std::unique_ptr<std::int32_t[], Free> roots_;
};

class SparseTotals {
 public:
  static std::uint64_t FixedBytes(const PackingPlan&) { return 0; }
  // A map node per distinct total, counted against the bins.
  static constexpr std::uint64_t kBytesPerBin = 64;
  explicit SparseTotals(const PackingPlan&) {}

  std::int64_t LargestAtMost(std::int64_t limit) const {
    auto above = roots_.upper_bound(limit);
    return above == roots_.begin() ? kNoTotal : std::prev(above)->first;
  }
  std::int32_t Root(std::int64_t total) const {
    auto found = roots_.find(total);
    return found == roots_.end() ? BinHeapForest::kNone : found->second;
  }
  void SetRoot(std::int64_t total, std::int32_t root) {
    if (root == BinHeapForest::kNone) {
      roots_.erase(total);
    } else {
      roots_[total] = root;
    }
  }

 private:
  std::map<std::int64_t, std::int32_t> roots_;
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
    return chosen_ == kNoTotal ? BinHeapForest::kNone : totals_.Root(chosen_);
  }
  void Took(std::int32_t bin, std::int32_t value, bool opened) {
    if (opened) {
      Enter(bin, value);
    } else if (value != 0) {
      // The chosen bin is the root of its total's heap.
      totals_.SetRoot(chosen_, heaps_.Pop(bin));
      Insert(chosen_ + value, bin);
    }
  }

 private:
  void Enter(std::int32_t bin, std::int64_t total) {
    heaps_.AddBin();
    Insert(total, bin);
  }
  void Insert(std::int64_t total, std::int32_t bin) {
    totals_.SetRoot(total, heaps_.Insert(totals_.Root(total), bin));
  }

  Totals totals_;
  BinHeapForest heaps_;
  std::int64_t size_;
  std::int64_t chosen_ = kNoTotal;
};

}  // namespace packrill
