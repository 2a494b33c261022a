// Each strategy's rule, on the edge cases by hand and on random lists against
// the straightforward reading of the rule.
#include "PackerHarness.h"

#include <limits>
#include <random>

namespace {

using harness::kStrategies;
using harness::PackerTest;
using Values = std::vector<std::vector<std::int32_t>>;

using StrategyRules = PackerTest;

// Checks the packing rules bin for bin, first on a table worked out by hand, then on random lists
// against a plain reference packer. Both tests pack through harness::PackNumbered, and both
// include zero, negative and oversized values and bin sizes of 0 and below. A value fits when the
// bin's total with it is at most the bin size, so a negative value can reopen a full bin.
TEST_F(StrategyRules, EdgeCasesBinForBin) {
  struct Case {
    const char* what;
    std::int32_t size;
    std::vector<std::int32_t> values;
    Values next_fit, first_fit, best_fit;
  };
  // In the fullest-bin case, 5 and 7 open two bins of size 10. First Fit puts 2 with the 5 and
  // then 3 as well, reaching 10. Best Fit puts 2 with the 7, making 9, so 3 has to go with the 5.
  const Case cases[] = {
      {"no items", 10, {}, {}, {}, {}},
      {"an exact fill still takes a zero", 10, {10, 0, 3}, {{10, 0}, {3}}, {{10, 0}, {3}}, {{10, 0}, {3}}},
      {"bin size 0: a bin per positive item", 0, {1, 2, 1}, {{1}, {2}, {1}}, {{1}, {2}, {1}}, {{1}, {2}, {1}}},
      {"bin size 0 takes zeros and negatives", 0, {0, 0, -1, 1}, {{0, 0, -1, 1}}, {{0, 0, -1, 1}}, {{0, 0, -1, 1}}},
      {"an oversized item gets an overfull bin, never chosen again for 0 or more",
       10,
       {3, 15, 0, 4},
       {{3}, {15}, {0, 4}},
       {{3, 0, 4}, {15}},
       {{3, 0, 4}, {15}}},
      {"a negative value makes room again", 10, {8, 5, -6, 7}, {{8}, {5, -6, 7}}, {{8, -6, 7}, {5}}, {{8, -6, 7}, {5}}},
      {"a negative value can go into an overfull bin",
       10,
       {12, 9, -3},
       {{12}, {9, -3}},
       {{12, -3}, {9}},
       {{12, -3}, {9}}},
      {"Best Fit ties go to the lower index", 10, {6, 6, 3, 4}, {{6}, {6, 3}, {4}}, {{6, 3}, {6, 4}}, {{6, 3}, {6, 4}}},
      {"Best Fit takes the fullest, not the first",
       10,
       {5, 7, 2, 3},
       {{5}, {7, 2}, {3}},
       {{5, 2, 3}, {7}},
       {{5, 3}, {7, 2}}},
      {"negative bin size: only totals at most the size fit",
       -5,
       {-3, 1, -4, -2},
       {{-3}, {1}, {-4, -2}},
       {{-3, -4, -2}, {1}},
       {{-3, -4, -2}, {1}}},
  };
  for (const Case& c : cases) {
    // The order must match that of kStrategies, as the loop pairs the two by index.
    const Values* expected[] = {&c.next_fit, &c.first_fit, &c.best_fit};
    for (int i = 0; i < 3; ++i) {
      harness::Bins bins = harness::PackNumbered(kStrategies[i], c.size, c.values);
      EXPECT_EQ(harness::ValuesOf(bins), *expected[i]) << kStrategies[i].name << ": " << c.what;
    }
  }
}

// Random lists with negative, zero and oversized values, and sizes of 0 and
// below, are packed item for item as the plain rule reads.
TEST_F(StrategyRules, RandomListsPackAsThePlainRuleReads) {
  // A fixed seed repeats the same lists from run to run, so the round number in a failure is
  // enough to find its list.
  std::mt19937 random(20240611);
  const std::int32_t sizes[] = {0, -20, 1, 10, 100, std::numeric_limits<std::int32_t>::max()};
  for (int round = 0; round < 200; ++round) {
    // Takes the sizes in turn, so 200 rounds use each of the six at least 33 times.
    std::int32_t size = sizes[round % std::size(sizes)];
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<std::int32_t> small(-30, 130);
    std::vector<std::int32_t> values(static_cast<std::size_t>(count(random)));
    // Only the largest size passes 1000. Its values span the whole 32-bit range, so totals can
    // leave that range; the other sizes draw from -30 to 130, which at size 100 still gives some
    // oversized items.
    for (auto& value : values) value = size > 1000 ? static_cast<std::int32_t>(random()) : small(random);
    for (const auto& strategy : kStrategies) {
      EXPECT_EQ(harness::PackNumbered(strategy, size, values),
                harness::Numbered(reference::Pack(strategy.rule, size, values), values))
          << strategy.name << " round " << round;
    }
  }
}

}  // namespace
