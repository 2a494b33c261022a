// A set of small whole numbers [0, universe) that finds the largest member at
// most a bound in a few word steps: a bit per number, and above it a bit per
// non-empty word, up to one word (a van Emde Boas-like hierarchy of 64-ary
// levels). For Best Fit over the distinct totals when they span little.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace packrill {

class PredecessorBitset {
 public:
  explicit PredecessorBitset(std::uint64_t universe);

  static constexpr std::uint64_t BytesFor(std::uint64_t universe) { return universe / 8 + 64; }

  void Insert(std::uint64_t number) {
    for (auto& level : levels_) {
      std::uint64_t& word = level[number >> 6];
      bool was_empty = word == 0;
      word |= std::uint64_t{1} << (number & 63);
      if (!was_empty) return;
      number >>= 6;
    }
  }

  void Erase(std::uint64_t number) {
    for (auto& level : levels_) {
      std::uint64_t& word = level[number >> 6];
      word &= ~(std::uint64_t{1} << (number & 63));
      if (word != 0) return;
      number >>= 6;
    }
  }

  bool Contains(std::uint64_t number) const {
    return (levels_[0][number >> 6] >> (number & 63) & 1) != 0;
  }

  // The largest member <= bound, or -1.
  std::int64_t LargestAtMost(std::int64_t bound) const { return Largest(0, bound); }

 private:
  std::int64_t Largest(std::size_t level, std::int64_t bound) const {
    if (bound < 0) return -1;
    const auto& words = levels_[level];
    auto word = static_cast<std::size_t>(bound >> 6);
    std::uint64_t below = words[word] & (~std::uint64_t{0} >> (63 - (bound & 63)));
    if (below == 0) {
      if (level + 1 == levels_.size()) return -1;
      std::int64_t found = Largest(level + 1, static_cast<std::int64_t>(word) - 1);
      if (found < 0) return -1;
      word = static_cast<std::size_t>(found);
      below = words[word];
    }
    return static_cast<std::int64_t>(word * 64 + 63 - static_cast<std::size_t>(std::countl_zero(below)));
  }

  std::vector<std::vector<std::uint64_t>> levels_;
};

}  // namespace packrill
