// A set of small whole numbers [0, universe) that finds the largest member at
// most a bound in a few word steps: a bit per number, and above it a bit per
// non-empty word, up to one word (a van Emde Boas-like hierarchy of 64-ary
// levels). For Best Fit over the distinct totals when they span little.
//
// Glossary
// - level: level 0 holds a bit per number; each level above a bit per word
//   of the level below, set while that word has a bit set; the top level is
//   one word.
// - least: the least member, kept so that a bound below every member is
//   answered without a climb.
//
// Invariants (CheckInvariants checks them)
// 1. A bit above level 0 is set exactly when its word below has a bit set.
// 2. `least_` is the least member, or kNone when there is none.
//
// Cost, for l levels (log64 of the universe, rounded up): a search one
// comparison for a bound below the least, else a word of level 0 and,
// where it has no member at most the bound, a climb of at most l levels
// and the way back down, mostly one word of level 1 and one of level 0;
// an insertion or a removal O(1), the levels from 2 up only when a word of
// level 1 fills or empties (O(l)); a removal of the least O(l) more to find
// the next.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace packrill {

class PredecessorBitset {
 public:
  explicit PredecessorBitset(std::uint64_t universe);
  // It points into itself.
  PredecessorBitset(const PredecessorBitset&) = delete;
  PredecessorBitset& operator=(const PredecessorBitset&) = delete;

  // Every level's words, and a vector's header each.
  static constexpr std::uint64_t BytesFor(std::uint64_t universe) {
    std::uint64_t bytes = 0;
    do {
      universe = (universe + 63) / 64;
      bytes += std::max<std::uint64_t>(universe, 1) * sizeof(std::uint64_t) + sizeof(std::vector<std::uint64_t>);
    } while (universe > 1);
    return bytes;
  }

  // Whether a word of level 0 was empty is a coin toss where members are
  // dense; whether one of level 1 was is nearly always no. So the bit above
  // level 0 is set, or kept or cleared, without a branch, and only level 1
  // is tested before the climb goes on.
  void Insert(std::uint64_t number) {
    least_ = std::min(least_, static_cast<std::int64_t>(number));
    bottom_[number >> 6] |= Bit(number);
    const std::uint64_t index = number >> 6;
    std::uint64_t& above = second_[index >> 6];
    const bool was_empty = above == 0;
    above |= Bit(index);
    if (was_empty) InsertAbove(index >> 6);
  }

  void Erase(std::uint64_t number) {
    std::uint64_t& word = bottom_[number >> 6];
    word &= ~Bit(number);
    const std::uint64_t index = number >> 6;
    std::uint64_t& above = second_[index >> 6];
    above = (above & ~Bit(index)) | (std::uint64_t{word != 0} << (index & 63));
    if (above == 0) EraseAbove(index >> 6);
    if (static_cast<std::int64_t>(number) == least_) least_ = Smallest(0, least_);
  }

  // Aborts when a level's bit and the word below it disagree, or the least is wrong.
  void CheckInvariants() const;

  // The least member, or a number above every one when there is none.
  std::int64_t Least() const { return least_; }

  // Starts the load of the word that says whether `number` is a member.
  void Expect(std::uint64_t number) const { __builtin_prefetch(&bottom_[number >> 6]); }

  bool Contains(std::uint64_t number) const { return (bottom_[number >> 6] >> (number & 63) & 1) != 0; }

  // The largest member <= bound, or -1.
  std::int64_t LargestAtMost(std::int64_t bound) const {
    // About every other Best Fit search is for a bound below every member
    // (a bin opens); the least member answers that without a climb. Past
    // that test a member at most the bound is known to exist, so no level
    // of the climb can come up empty.
    if (bound < least_) return -1;
    const auto number = static_cast<std::uint64_t>(bound);
    std::uint64_t word = number >> 6;
    std::uint64_t below = bottom_[word] & AtMost(number);
    if (below == 0) {
      word = LastWordBefore(word);
      below = bottom_[word];
    }
    return Highest(word, below);
  }

 private:
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();

  static std::uint64_t Bit(std::uint64_t number) { return std::uint64_t{1} << (number & 63); }
  // The bits of a word up to the number's.
  static std::uint64_t AtMost(std::uint64_t number) { return ~std::uint64_t{0} >> (63 - (number & 63)); }
  static std::int64_t Highest(std::uint64_t word, std::uint64_t bits) {
    return static_cast<std::int64_t>(word * 64 + 63 - static_cast<std::uint64_t>(std::countl_zero(bits)));
  }
  // The last word of level 0 with members before `word`, where the least
  // member is known to lie before it (so `word` is not 0).
  std::uint64_t LastWordBefore(std::uint64_t word) const {
    const std::uint64_t index = word - 1;
    std::uint64_t upper = index >> 6;
    std::uint64_t marks = second_[upper] & AtMost(index);
    if (marks == 0) {
      // Not the top word, which would have marks: there is a level 2.
      upper = static_cast<std::uint64_t>(Largest(2, static_cast<std::int64_t>(upper) - 1));
      marks = second_[upper];
    }
    return static_cast<std::uint64_t>(Highest(upper, marks));
  }
  // Sets the bits of a word of level 1 that had none from level 2 up.
  [[gnu::noinline]] void InsertAbove(std::uint64_t index) {
    for (std::size_t level = 2; level < levels_.size(); ++level) {
      std::uint64_t& word = levels_[level][index >> 6];
      const bool was_empty = word == 0;
      word |= Bit(index);
      if (!was_empty) return;
      index >>= 6;
    }
  }
  // Clears the bits of an emptied word of level 1 from level 2 up.
  [[gnu::noinline]] void EraseAbove(std::uint64_t index) {
    for (std::size_t level = 2; level < levels_.size(); ++level) {
      std::uint64_t& word = levels_[level][index >> 6];
      word &= ~Bit(index);
      if (word != 0) return;
      index >>= 6;
    }
  }

  // The smallest member >= bound, or kNone.
  std::int64_t Smallest(std::size_t level, std::int64_t bound) const {
    const auto& words = levels_[level];
    auto word = static_cast<std::size_t>(bound >> 6);
    if (word >= words.size()) return kNone;
    std::uint64_t above = words[word] & (~std::uint64_t{0} << (bound & 63));
    if (above == 0) {
      if (level + 1 == levels_.size()) return kNone;
      std::int64_t found = Smallest(level + 1, static_cast<std::int64_t>(word) + 1);
      if (found == kNone) return kNone;
      word = static_cast<std::size_t>(found);
      above = words[word];
    }
    return static_cast<std::int64_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(above)));
  }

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
  // Levels 0 and 1, at hand; with one level alone, a spare word stands for
  // level 1, written and never read.
  std::uint64_t* bottom_;
  std::uint64_t* second_;
  std::uint64_t spare_ = 0;
  std::int64_t least_ = kNone;  // the least member
};

}  // namespace packrill
