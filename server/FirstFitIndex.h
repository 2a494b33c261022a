// First Fit's index: the lowest bin whose total is at most a limit, in
// O(log bins). A 16-ary min-tree over the bins' totals, each level a flat
// array padded to whole nodes, so one node is two cache lines and a step is
// one branch-free scan.
#pragma once

#include "PackingPlan.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace packrill {

class FirstFitIndex {
 public:
  static constexpr int kWidth = 16;
  static constexpr int kShift = 4;
  // A leaf, and its share of the levels above.
  static constexpr std::uint64_t kBytesPerBin = sizeof(std::int64_t) + 1;
  static std::uint64_t FixedBytes(const PackingPlan&) { return 0; }

  explicit FirstFitIndex(const PackingPlan& plan);

  std::int32_t Count() const { return count_; }
  std::int64_t Total(std::int32_t bin) const { return levels_[0][static_cast<std::size_t>(bin)]; }

  // The lowest bin with a total at most `limit`, or -1.
  std::int32_t FirstAtMost(std::int64_t limit) const {
    std::size_t node = 0;
    for (std::size_t level = levels_.size(); level-- > 0;) {
      int child = FirstInNode(&levels_[level][node * kWidth], limit);
      if (child < 0) return -1;  // only at the root: a parent <= limit has such a child
      node = node * kWidth + static_cast<std::size_t>(child);
    }
    return static_cast<std::int32_t>(node);
  }

  void Append(std::int64_t total);
  void Change(std::int32_t bin, std::int64_t total);

  // The packing rule: the lowest bin the value fits.
  std::int32_t Choose(std::int32_t value) const { return FirstAtMost(size_ - value); }
  void Took(std::int32_t bin, std::int32_t value, bool opened) {
    if (opened) {
      Append(value);
    } else if (value != 0) {
      Change(bin, Total(bin) + value);
    }
  }

 private:
  static constexpr std::int64_t kEmpty = std::numeric_limits<std::int64_t>::max();

  static int FirstInNode(const std::int64_t* node, std::int64_t limit) {
    unsigned mask = 0;
    for (int i = 0; i < kWidth; ++i) mask |= static_cast<unsigned>(node[i] <= limit) << i;
    return mask == 0 ? -1 : std::countr_zero(mask);
  }
  static std::int64_t MinOfNode(const std::int64_t* node) {
    std::int64_t least = node[0];
    for (int i = 1; i < kWidth; ++i) least = node[i] < least ? node[i] : least;
    return least;
  }

  // levels_[0] holds the totals; each higher level the least of each node below.
  std::vector<std::vector<std::int64_t>> levels_;
  std::int32_t count_ = 0;
  std::int64_t size_;
};

}  // namespace packrill
