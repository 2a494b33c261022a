// Best Fit's sets of totals answer as an ordered map does, through series of
// insertions, removals and searches that crowd some ranges (leaves burst and
// empty again) and reach both ends of the span, far below the highest 2^32
// offsets included.
#include "DenseTotals.h"
#include "RadixTotals.h"
#include "SplitTotals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

using packrill::PackingPlan;
using packrill::SpanOf;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Entry {
  std::int32_t lowest;
  std::int32_t rest;
};

PackingPlan PlanOf(std::int32_t size, std::int32_t min, std::int32_t max, std::int32_t items) {
  PackingPlan plan;
  plan.bin_size = size;
  plan.spread = {min, max, min < 0 ? std::int64_t{min} * items : 0};
  plan.items = items;
  plan.new_bins = items;
  return plan;
}

// Totals to work on: clusters of a few hundred (around the span's ends, the
// bin size and a few random places) and lone ones anywhere in the span.
class TotalMaker {
 public:
  TotalMaker(const PackingPlan& plan, unsigned seed) : span_(SpanOf(plan)), random_(seed) {
    const std::int64_t centres[] = {span_.lo, span_.hi, plan.bin_size, Anywhere(), Anywhere(), Anywhere()};
    for (std::int64_t centre : centres) centres_.push_back(centre);
  }
  std::int64_t Make() {
    if (Pick(0, 3) == 0) return Anywhere();
    const std::int64_t centre =
        centres_[static_cast<std::size_t>(Pick(0, static_cast<std::int64_t>(centres_.size()) - 1))];
    return std::clamp(centre + Pick(-300, 300), span_.lo, span_.hi);
  }

 private:
  std::int64_t Pick(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(random_);
  }
  std::int64_t Anywhere() { return Pick(span_.lo, span_.hi); }

  packrill::TotalSpan span_;
  std::mt19937_64 random_;
  std::vector<std::int64_t> centres_;
};

template <class Totals>
void AgreeWithAMap(const PackingPlan& plan, unsigned seed) {
  Totals totals(plan);
  std::map<std::int64_t, Entry> expected;
  TotalMaker maker(plan, seed);
  std::mt19937 random(seed);
  for (int step = 0; step < 40000; ++step) {
    const std::int64_t total = maker.Make();
    const auto at = expected.find(total);
    ASSERT_EQ(totals.Has(total), at != expected.end()) << "step " << step << " total " << total;
    // Insert mostly, so that the set fills up and leaves burst, and remove
    // what is there; in the second half insert seldom, so that it empties.
    const bool filling = step < 20000;
    if (at == expected.end() && (filling ? random() % 3 != 0 : random() % 8 == 0)) {
      const auto bin = static_cast<std::int32_t>(step);
      totals.Occupy(total, bin);
      expected[total] = {bin, packrill::kNoRest};
    } else if (at != expected.end() && random() % (filling ? 2 : 4) != 0) {
      totals.Vacate(total);
      expected.erase(at);
    } else if (at != expected.end()) {
      ASSERT_EQ(totals.Lowest(total), at->second.lowest) << "step " << step;
      ASSERT_EQ(totals.Rest(total), at->second.rest) << "step " << step;
      at->second = {at->second.lowest + 1, step};
      totals.SetLowest(total, at->second.lowest);
      totals.SetRest(total, at->second.rest);
    }
    const std::int64_t limit = maker.Make();
    const auto after = expected.upper_bound(limit);
    const std::int64_t largest = after == expected.begin() ? packrill::kNoTotal : std::prev(after)->first;
    ASSERT_EQ(totals.LargestAtMost(limit), largest) << "step " << step << " limit " << limit;
    if (step % 97 == 0) totals.CheckInvariants();
  }
  totals.CheckInvariants();
}

struct PlanCase {
  const char* name;
  PackingPlan plan;
};

const PlanCase kWidePlans[] = {
    {"values over the whole 32-bit range", PlanOf(kMax, kMin, kMax, 1'000'000)},
    {"a negative bin size", PlanOf(kMin, kMin, 0, 300)},
    {"up to 2^31 - 1, no negatives", PlanOf(kMax, 1, kMax, 50'000)},
    {"negatives, a small bin size", PlanOf(1000, -1000, 1000, 1'000'000)},
    {"a few values", PlanOf(1'000'000'000, -500'000'000, kMax, 5)},
};

TEST(BestFitTotals, RadixTreeAgreesWithAnOrderedMap) {
  unsigned seed = 41;
  for (const PlanCase& c : kWidePlans) {
    SCOPED_TRACE(c.name);
    AgreeWithAMap<packrill::RadixTotals>(c.plan, ++seed);
  }
}

// Forty totals in a row share one leaf: as they come one by one it moves to
// each larger block and bursts into leaves that fill, as they go each moves
// back down; after each step every total keeps its bin and every search
// answers as a set does. Twice: the second burst makes the node that the
// first left empty again.
TEST(BestFitTotals, RadixLeavesKeepTheirTotalsThroughEverySize) {
  const PackingPlan plan = PlanOf(kMax, 1, kMax, 50'000);
  packrill::RadixTotals totals(plan);
  std::vector<std::int64_t> held;
  for (std::int64_t k = 0; k < 40; ++k) held.push_back(1'000'000 + k);
  std::mt19937 random(53);
  std::shuffle(held.begin(), held.end(), random);
  std::map<std::int64_t, std::int32_t> expected;
  auto agree = [&](const char* when) {
    totals.CheckInvariants();
    for (const auto& [total, bin] : expected) {
      ASSERT_TRUE(totals.Has(total)) << when << " total " << total;
      ASSERT_EQ(totals.Lowest(total), bin) << when << " total " << total;
    }
    for (std::int64_t limit = 999'990; limit <= 1'000'045; ++limit) {
      const auto after = expected.upper_bound(limit);
      const std::int64_t largest = after == expected.begin() ? packrill::kNoTotal : std::prev(after)->first;
      ASSERT_EQ(totals.LargestAtMost(limit), largest) << when << " limit " << limit;
    }
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    for (std::int64_t total : held) {
      const auto bin = static_cast<std::int32_t>(expected.size());
      totals.Occupy(total, bin);
      expected[total] = bin;
      ASSERT_NO_FATAL_FAILURE(agree("growing"));
    }
    std::shuffle(held.begin(), held.end(), random);
    for (std::int64_t total : held) {
      totals.Vacate(total);
      expected.erase(total);
      ASSERT_NO_FATAL_FAILURE(agree("shrinking"));
    }
  }
}

// Two totals close together share a top bucket: the first stands alone,
// the second pairs with it, and whichever stays when the other leaves keeps
// its lowest bin and rest; at the span's ends and far below the highest
// 2^32 offsets, each arriving and leaving first.
TEST(BestFitTotals, RadixBucketKeepsItsTotalsBinsFromOneToTwoAndBack) {
  struct PairCase {
    const char* name;
    PackingPlan plan;
    std::int64_t near;  // the pair's lower total, or, below 0, its distance below the span's top
    std::int64_t apart;
  };
  const PairCase cases[] = {
      {"neighbours", PlanOf(kMax, 1, kMax, 50'000), 1'000'000, 1},
      {"a bucket's width apart at most", PlanOf(kMax, 1, kMax, 50'000), 700'000'000, 40'000},
      {"at the span's low end", PlanOf(kMax, 1, kMax, 50'000), 1, 2},
      {"at the span's top", PlanOf(kMax, 1, kMax, 50'000), -3, 3},
      {"far below the window", PlanOf(kMax, kMin, kMax, 1'000'000), 0, 5},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    const packrill::TotalSpan span = SpanOf(c.plan);
    const std::int64_t low = c.near < 0 ? span.hi + c.near : span.lo + c.near;
    const std::int64_t pair[] = {low, low + c.apart};
    for (int first_in = 0; first_in < 2; ++first_in) {
      for (int first_out = 0; first_out < 2; ++first_out) {
        packrill::RadixTotals totals(c.plan);
        std::map<std::int64_t, Entry> expected;
        auto agree = [&] {
          totals.CheckInvariants();
          for (std::int64_t total : pair) {
            const auto at = expected.find(total);
            ASSERT_EQ(totals.Has(total), at != expected.end()) << "total " << total;
            if (at == expected.end()) continue;
            ASSERT_EQ(totals.Lowest(total), at->second.lowest) << "total " << total;
            ASSERT_EQ(totals.Rest(total), at->second.rest) << "total " << total;
          }
          for (std::int64_t limit = low - 1; limit <= low + c.apart + 1;
               limit += std::max<std::int64_t>(1, c.apart / 8)) {
            const auto after = expected.upper_bound(limit);
            const std::int64_t largest = after == expected.begin() ? packrill::kNoTotal : std::prev(after)->first;
            ASSERT_EQ(totals.LargestAtMost(limit), largest) << "limit " << limit;
          }
        };
        for (int k = 0; k < 2; ++k) {
          const std::int64_t total = pair[(first_in + k) % 2];
          const auto bin = static_cast<std::int32_t>(10 * (k + 1));
          totals.Occupy(total, bin);
          totals.SetRest(total, bin + 1);
          expected[total] = {bin, bin + 1};
          ASSERT_NO_FATAL_FAILURE(agree());
        }
        for (int k = 0; k < 2; ++k) {
          const std::int64_t total = pair[(first_out + k) % 2];
          totals.Vacate(total);
          expected.erase(total);
          ASSERT_NO_FATAL_FAILURE(agree());
        }
      }
    }
  }
}

TEST(BestFitTotals, CrowdAndTreeTogetherAgreeWithAnOrderedMap) {
  unsigned seed = 43;
  for (const PlanCase& c : kWidePlans) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(packrill::SplitTotals::Suits(c.plan));
    AgreeWithAMap<packrill::SplitTotals>(c.plan, ++seed);
  }
}

TEST(BestFitTotals, FlatArrayAgreesWithAnOrderedMap) {
  const PackingPlan plans[] = {PlanOf(1000, 1, 1000, 100), PlanOf(0, -3, 3, 100), PlanOf(kMax, kMax - 50, kMax, 10)};
  unsigned seed = 47;
  for (const PackingPlan& plan : plans) {
    ASSERT_TRUE(packrill::DenseTotals::Suits(plan));
    // Each layout of the entries.
    AgreeWithAMap<packrill::FlatTotals<packrill::EntryLayout::kSideBySide>>(plan, ++seed);
    AgreeWithAMap<packrill::FlatTotals<packrill::EntryLayout::kApart>>(plan, seed);
  }
}

}  // namespace
