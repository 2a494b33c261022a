/*
 * Builds repeatable vectors of 32-bit values for the packing benchmarks. The family functions
 * describe weighted ranges to Drawn, which does the random picking, and some then sort, reverse or
 * join what it gives. InputFamilies pairs these functions with a name and a bin size, and ValuesOf
 * runs the one asked for and keeps just the latest result.
 */
#include "InputFamilies.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

namespace bench {

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Each value drawn from one of several ranges, by weight.
struct Share {
  int weight;
  std::int64_t lo;
  std::int64_t hi;
};

// The generator is seeded anew on each call, so equal arguments give equal vectors. Bounds are
// 64-bit so that sums like twice the size cannot overflow, but each must still fit 32 bits for the
// cast.
std::vector<std::int32_t> Drawn(std::int64_t count, std::initializer_list<Share> shares) {
  std::mt19937_64 random(42);
  std::vector<int> weights;
  for (const Share& share : shares) weights.push_back(share.weight);
  std::discrete_distribution<std::size_t> which(weights.begin(), weights.end());
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  for (auto& value : values) {
    const Share& share = shares.begin()[shares.size() == 1 ? 0 : which(random)];
    value = static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(share.lo, share.hi)(random));
  }
  return values;
}

std::vector<std::int32_t> Uniform(std::int64_t count, std::int32_t size) { return Drawn(count, {{1, 1, size}}); }
std::vector<std::int32_t> Small(std::int64_t count, std::int32_t) { return Drawn(count, {{1, 1, 1000}}); }
// With size 1000000 the range is -500000 to 1000000, so about a third of the values are negative.
std::vector<std::int32_t> SomeNegative(std::int64_t count, std::int32_t size) {
  return Drawn(count, {{1, -size / 2, size}});
}
std::vector<std::int32_t> Ascending(std::int64_t count, std::int32_t size) {
  auto values = Uniform(count, size);
  std::sort(values.begin(), values.end());
  return values;
}
std::vector<std::int32_t> Descending(std::int64_t count, std::int32_t size) {
  auto values = Ascending(count, size);
  std::reverse(values.begin(), values.end());
  return values;
}
std::vector<std::int32_t> LargeThenSmall(std::int64_t count, std::int32_t size) {
  // Halves split at size / 2: for 1000000, first 500001 to 1000000, then 1 to 500000. An odd count
  // gives its extra value to the small half.
  auto values = Drawn(count / 2, {{1, size / 2 + 1, size}});
  auto small = Drawn(count - count / 2, {{1, 1, size / 2}});
  values.insert(values.end(), small.begin(), small.end());
  return values;
}
std::vector<std::int32_t> MostlyOversized(std::int64_t count, std::int32_t size) {
  return Drawn(count, {{9, std::int64_t{size} + 1, 2 * std::int64_t{size}}, {1, 1, size}});
}
std::vector<std::int32_t> HalfZeros(std::int64_t count, std::int32_t size) {
  return Drawn(count, {{1, 0, 0}, {1, 1, size}});
}
std::vector<std::int32_t> OnePerItem(std::int64_t count, std::int32_t size) {
  // Two such values always exceed the bin: for size 1000000 the least pair is 500001 + 500001 =
  // 1000002.
  return Drawn(count, {{1, size / 2 + 1, size}});
}
std::vector<std::int32_t> Mixed(std::int64_t count, std::int32_t size) {
  // The last range needs a size below kMax, or its lower bound would pass its upper one.
  return Drawn(count, {{7, 1, size}, {1, -size / 2, -1}, {1, 0, 0}, {1, std::int64_t{size} + 1, kMax}});
}

}  // namespace

const std::vector<InputFamily>& InputFamilies() {
  static const std::vector<InputFamily> families = {
      {"uniform_S1e3", 1000, Uniform},
      {"uniform_S1e6", 1'000'000, Uniform},
      {"uniform_S1e9", 1'000'000'000, Uniform},
      {"uniform_S2^31-1", kMax, Uniform},
      {"negative_S1e6", 1'000'000, SomeNegative},
      {"small_S1e6", 1'000'000, Small},
      {"ascending_S1e6", 1'000'000, Ascending},
      {"descending_S1e6", 1'000'000, Descending},
      {"large_then_small_S1e6", 1'000'000, LargeThenSmall},
      {"oversized_S1e6", 1'000'000, MostlyOversized},
      {"zeros_S1e6", 1'000'000, HalfZeros},
      {"one_per_item_S1e6", 1'000'000, OnePerItem},
      {"mixed_S1e9", 1'000'000'000, Mixed},
  };
  return families;
}

const std::vector<std::int32_t>& ValuesOf(const InputFamily& family, std::int64_t count) {
  static const InputFamily* made_family = nullptr;
  static std::int64_t made_count = -1;
  static std::vector<std::int32_t> values;
  // Families are compared by address, so pass the element of InputFamilies() itself, not a copy. A
  // call with another family or count overwrites the vector that earlier references point to.
  if (made_family != &family || made_count != count) {
    values = family.make(count, family.size);
    made_family = &family;
    made_count = count;
  }
  return values;
}

}  // namespace bench
