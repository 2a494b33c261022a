/*
 * Sizes the lowest of three bitset levels, finds the smallest set bucket by one descent from the
 * top word, and checks the levels against each other.
 */
#include "BucketBits.h"

#include "Invariant.h"

#include <stdexcept>
#include <string>

namespace packrill {

BucketBits::BucketBits(std::uint64_t buckets) {
  if (buckets > kMostBuckets) {
    throw std::length_error("a bucket bitset holds at most " + std::to_string(kMostBuckets) + " buckets, not " +
                            std::to_string(buckets));
  }
  // Rounds up, so 65 buckets take two words; zero buckets still take one.
  low_.assign(buckets == 0 ? 1 : (buckets + 63) / 64, 0);
}

std::int64_t BucketBits::Smallest() const {
  if (top_ == 0) return kNone;
  // Invariant 1 keeps the words read below nonzero. With 4160 the least bucket, top bit 1 leads to
  // word 64 + 1 = 65, then 65 * 64 + 0.
  const auto mid_word = static_cast<std::size_t>(std::countr_zero(top_));
  const std::size_t word = mid_word * 64 + static_cast<std::size_t>(std::countr_zero(mid_[mid_word]));
  return static_cast<std::int64_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(low_[word])));
}

void BucketBits::CheckInvariants() const {
  // Mid bits for words past the end of low_ must be clear.
  for (std::size_t word = 0; word < 64 * mid_.size(); ++word) {
    const bool set = word < low_.size() && low_[word] != 0;
    Invariant(((mid_[word >> 6] >> (word & 63) & 1) != 0) == set, "a mid word's bit says whether its low word has one");
  }
  for (std::size_t word = 0; word < mid_.size(); ++word) {
    Invariant(((top_ >> word & 1) != 0) == (mid_[word] != 0), "the top's bit says whether its mid word has one");
  }
  Invariant(least_ == Smallest(), "the least bucket is the smallest set");
}

}  // namespace packrill
