// Which of a radix directory's top buckets (up to 2^18 of them) hold totals:
// a bit a bucket, a bit for each word of those that has one set, and one
// word above those. The levels are fixed, so each operation is a few word
// steps in a row, with no loop over levels and no call.
//
// Glossary
// - low word: 64 buckets' bits; mid word: a bit for each of 64 low words;
//   top: a bit for each mid word.
//
// Invariants (CheckInvariants checks them)
// 1. A mid word's bit is set exactly when its low word has a bit set, and
//    the top's bit exactly when its mid word has.
// 2. `least_` is the least bucket set, or kNone when none is.
//
// Cost: a search for the largest bucket at most a bound, an insertion and a
// removal O(1): at most three words each; a removal of the least bucket
// three more to find the next.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace packrill {

class BucketBits {
 public:
  static constexpr std::uint64_t kMostBuckets = std::uint64_t{1} << 18;
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  // Throws std::length_error for more than kMostBuckets.
  explicit BucketBits(std::uint64_t buckets);

  static constexpr std::uint64_t BytesFor(std::uint64_t buckets) {
    return (buckets + 63) / 64 * sizeof(std::uint64_t) + sizeof(BucketBits);
  }

  void Insert(std::uint64_t bucket) {
    low_[bucket >> 6] |= Bit(bucket);
    mid_[bucket >> 12] |= Bit(bucket >> 6);
    top_ |= Bit(bucket >> 12);
    if (static_cast<std::int64_t>(bucket) < least_) least_ = static_cast<std::int64_t>(bucket);
  }
  void Erase(std::uint64_t bucket) {
    std::uint64_t& low = low_[bucket >> 6];
    low &= ~Bit(bucket);
    if (low == 0) {
      std::uint64_t& mid = mid_[bucket >> 12];
      mid &= ~Bit(bucket >> 6);
      if (mid == 0) top_ &= ~Bit(bucket >> 12);
    }
    if (static_cast<std::int64_t>(bucket) == least_) least_ = Smallest();
  }
  // The least bucket set, or kNone.
  std::int64_t Least() const { return least_; }
  // The largest bucket set at most `bound` (below the number of buckets), or -1.
  std::int64_t LargestAtMost(std::int64_t bound) const {
    if (bound < 0) return -1;
    const auto bucket = static_cast<std::uint64_t>(bound);
    if (const std::uint64_t low = low_[bucket >> 6] & UpTo(bucket); low != 0) return Join(bucket >> 6, low);
    const std::uint64_t word = bucket >> 6;
    if (const std::uint64_t mid = mid_[word >> 6] & Below(word); mid != 0) return HighestOfLow(Join(word >> 6, mid));
    if (const std::uint64_t top = top_ & Below(word >> 6); top != 0) {
      const auto mid_word = static_cast<std::uint64_t>(63 - std::countl_zero(top));
      return HighestOfLow(Join(mid_word, mid_[mid_word]));
    }
    return -1;
  }

  // Aborts when an invariant does not hold.
  void CheckInvariants() const;

 private:
  static std::uint64_t Bit(std::uint64_t number) { return std::uint64_t{1} << (number & 63); }
  // The bits of a word up to and including `number`'s, and those below it.
  static std::uint64_t UpTo(std::uint64_t number) { return ~std::uint64_t{0} >> (63 - (number & 63)); }
  static std::uint64_t Below(std::uint64_t number) { return Bit(number) - 1; }
  // The number of a word's highest bit set, `bits` not 0, the word being `word`.
  static std::int64_t Join(std::uint64_t word, std::uint64_t bits) {
    return static_cast<std::int64_t>(word * 64 + static_cast<std::uint64_t>(63 - std::countl_zero(bits)));
  }
  std::int64_t HighestOfLow(std::int64_t word) const {
    return Join(static_cast<std::uint64_t>(word), low_[static_cast<std::size_t>(word)]);
  }
  std::int64_t Smallest() const;

  std::vector<std::uint64_t> low_;
  std::array<std::uint64_t, 64> mid_{};
  std::uint64_t top_ = 0;
  std::int64_t least_ = kNone;
};

}  // namespace packrill
