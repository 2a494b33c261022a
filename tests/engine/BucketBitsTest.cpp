// The radix directory's bitset of occupied buckets answers as an ordered set
// does, through insertions and removals that empty and refill whole words,
// at each size where a level gains a word.
#include "BucketBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>

namespace {

using packrill::BucketBits;

std::int64_t LargestAtMost(const std::set<std::int64_t>& set, std::int64_t bound) {
  const auto after = set.upper_bound(bound);
  return after == set.begin() ? -1 : *std::prev(after);
}

TEST(BucketBits, AgreesWithAnOrderedSet) {
  const std::uint64_t sizes[] = {1, 63, 64, 65, 4096, 4097, 65538, BucketBits::kMostBuckets};
  std::mt19937_64 random(59);
  for (std::uint64_t size : sizes) {
    SCOPED_TRACE(size);
    BucketBits bits(size);
    std::set<std::int64_t> expected;
    const auto last = static_cast<std::int64_t>(size) - 1;
    // Buckets from a few narrow places (so that words fill and empty) and anywhere.
    auto pick = [&] {
      std::uniform_int_distribution<std::int64_t> anywhere(0, last);
      const std::int64_t places[] = {0, last, last / 2, anywhere(random)};
      const std::int64_t near = places[random() % 4] + static_cast<std::int64_t>(random() % 130) - 65;
      return random() % 4 == 0 ? anywhere(random) : std::clamp<std::int64_t>(near, 0, last);
    };
    for (int step = 0; step < 20000; ++step) {
      const std::int64_t bucket = pick();
      // Fill in the first half, empty in the second.
      const bool filling = step < 10000;
      if (expected.count(bucket) == 0 && random() % (filling ? 2 : 8) == 0) {
        bits.Insert(static_cast<std::uint64_t>(bucket));
        expected.insert(bucket);
      } else if (expected.count(bucket) != 0 && random() % (filling ? 4 : 1) == 0) {
        bits.Erase(static_cast<std::uint64_t>(bucket));
        expected.erase(bucket);
      }
      ASSERT_EQ(bits.Least(), expected.empty() ? BucketBits::kNone : *expected.begin()) << "step " << step;
      for (std::int64_t bound : {bucket - 1, bucket, bucket + 1, pick(), last, std::int64_t{0}, std::int64_t{-1}}) {
        if (bound > last) continue;
        ASSERT_EQ(bits.LargestAtMost(bound), LargestAtMost(expected, bound)) << "step " << step << " bound " << bound;
      }
      if (step % 251 == 0) bits.CheckInvariants();
    }
    bits.CheckInvariants();
  }
}

TEST(BucketBits, RefusesMoreBucketsThanItsLevelsHold) {
  EXPECT_THROW(BucketBits(BucketBits::kMostBuckets + 1), std::length_error);
}

}  // namespace
