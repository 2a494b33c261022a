// The fast indexes behind First Fit and Best Fit choose exactly the bins the
// plain linear scans choose, on random cases across the whole 32-bit range.
#include "BestFitIndex.h"
#include "FirstFitIndex.h"
#include "FirstFitRising.h"
#include "ItemList.h"
#include "PackerHarness.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <random>
#include <set>

namespace {

using packrill::BestFitIndex;
using packrill::DenseTotals;
using packrill::FirstFitIndex;
using packrill::PackingPlan;
using packrill::RadixTotals;
using packrill::RisingFirstFit;
using packrill::SplitTotals;
constexpr auto kBaseline = packrill::InstructionSet::kBaseline;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Case {
  std::int32_t size;
  std::vector<std::int32_t> values;
};

// Sizes and values as they come: tiny, typical, at the 32-bit extremes.
class CaseMaker {
 public:
  explicit CaseMaker(unsigned seed) : random_(seed) {}

  Case Make() {
    Case c;
    c.size = Size();
    std::size_t count = Pick(0, 3) == 0 ? Pick(0, 8) : Pick(20, 300);
    int style = Pick(0, 4);
    for (std::size_t i = 0; i < count; ++i) c.values.push_back(Value(c.size, style));
    return c;
  }

 private:
  std::size_t Pick(std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(random_);
  }
  std::int32_t Between(std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(lo, hi)(random_));
  }
  std::int32_t Size() {
    const std::int32_t fixed[] = {0, -1, -1000, 1, 10, 1000, kMax, kMin};
    return Pick(0, 3) == 0 ? Between(kMin, kMax) : fixed[Pick(0, std::size(fixed) - 1)];
  }
  std::int32_t Value(std::int32_t size, int style) {
    std::int64_t span = std::max<std::int64_t>(std::abs(std::int64_t{size}), 8);
    switch (Pick(0, 9) < 7 ? style : Pick(0, 4)) {
      case 0: return Between(1, span);                                       // up to the size
      case 1: return Between(-span / 4, span);                               // some negative
      case 2: return Between(0, 3);                                          // zeros and tiny ones
      case 3: return Between(span, std::min<std::int64_t>(kMax, 2 * span));  // oversized
      default: {
        const std::int32_t extreme[] = {kMin, kMax, kMin + 1, kMax - 1, 0, -1};
        return Pick(0, 1) == 0 ? extreme[Pick(0, std::size(extreme) - 1)] : Between(kMin, kMax);
      }
    }
  }

  std::mt19937_64 random_;
};

PackingPlan PlanFor(const Case& c) {
  packrill::ItemList items;
  for (std::int32_t value : c.values) items.Add(1, "", value);
  PackingPlan plan;
  plan.bin_size = c.size;
  plan.spread = items.Spread();
  plan.items = items.Count();
  plan.new_bins = items.Count();
  return plan;
}

// Debug builds (the sanitizer's) check an index's invariants after every placement.
#ifdef NDEBUG
constexpr bool kCheckInvariants = false;
#else
constexpr bool kCheckInvariants = true;
#endif

template <class Index>
void Place(Index& index, std::int32_t bin, std::int32_t value, bool opened) {
  index.Took(bin, value, opened);
  if constexpr (kCheckInvariants) index.CheckInvariants();
}

// Drives an index as the packing frame does; answers the bin of each item.
template <class Index>
std::vector<std::int32_t> Assign(const Case& c) {
  Index index(PlanFor(c));
  std::vector<std::int32_t> bin_of;
  std::int32_t bins = 0;
  for (std::int32_t value : c.values) {
    std::int32_t bin = index.Choose(value);
    bool opened = bin < 0;
    if (opened) bin = bins++;
    Place(index, bin, value, opened);
    bin_of.push_back(bin);
  }
  return bin_of;
}

// The same, with the index looking at the items ahead (equal neighbours share a run).
template <class Index>
std::vector<std::int32_t> AssignLookingAhead(const Case& c) {
  packrill::ItemList items;
  for (std::int32_t value : c.values) items.Add(1, "", value);
  Index index(PlanFor(c));
  std::vector<std::int32_t> bin_of;
  std::int32_t bins = 0;
  const auto& runs = items.Runs();
  std::int32_t item = 0;
  for (auto run = runs.begin(); run != runs.end(); ++run) {
    for (; item < run->end; ++item) {
      std::int32_t bin = index.Choose(run->value, packrill::ItemList::ItemsAhead(run, runs.end(), item));
      bool opened = bin < 0;
      if (opened) bin = bins++;
      Place(index, bin, run->value, opened);
      bin_of.push_back(bin);
    }
  }
  return bin_of;
}

// Best Fit on these totals, with the index the plan's newest bin asks for.
template <class Totals>
std::vector<std::int32_t> AssignBestFit(const Case& c) {
  if (packrill::KeepsNewestBin(PlanFor(c))) return Assign<BestFitIndex<Totals, true>>(c);
  return Assign<BestFitIndex<Totals, false>>(c);
}

using Assignments = std::vector<std::pair<const char*, std::vector<std::int32_t>>>;

template <class Index>
void AssignIfSuitsBothWays(Assignments& found, const char* name, const char* looking_ahead, const Case& c) {
  if (!Index::Suits(PlanFor(c))) return;
  found.emplace_back(name, Assign<Index>(c));
  found.emplace_back(looking_ahead, AssignLookingAhead<Index>(c));
}

// Each First Fit index that suits the case, by name, with its assignment,
// choosing item by item and looking ahead.
Assignments FirstFitAssignments(const Case& c) {
  Assignments found;
  AssignIfSuitsBothWays<FirstFitIndex<std::int64_t>>(found, "64-bit keys", "64-bit keys, looking ahead", c);
  AssignIfSuitsBothWays<FirstFitIndex<std::int32_t>>(found, "32-bit keys", "32-bit keys, looking ahead", c);
  AssignIfSuitsBothWays<FirstFitIndex<std::int16_t>>(found, "16-bit keys", "16-bit keys, looking ahead", c);
  // Without negative values, the index that tests for no fall; it does not suit the others.
  AssignIfSuitsBothWays<FirstFitIndex<std::int64_t, kBaseline, false>>(found, "64-bit keys, no fall",
                                                                       "64-bit keys, no fall, looking ahead", c);
  AssignIfSuitsBothWays<FirstFitIndex<std::int32_t, kBaseline, false>>(found, "32-bit keys, no fall",
                                                                       "32-bit keys, no fall, looking ahead", c);
  AssignIfSuitsBothWays<FirstFitIndex<std::int16_t, kBaseline, false>>(found, "16-bit keys, no fall",
                                                                       "16-bit keys, no fall, looking ahead", c);
  if (RisingFirstFit::Suits(PlanFor(c))) found.emplace_back("a cursor on rising values", Assign<RisingFirstFit>(c));
  return found;
}

std::vector<std::int32_t> Expected(reference::Rule rule, const Case& c) {
  return reference::Assignment(reference::Pack(rule, c.size, c.values), c.values.size());
}

// Every First Fit index that suits the case gives the rule's assignment;
// a fatal failure, for ASSERT_NO_FATAL_FAILURE, names the index.
void CheckFirstFitAgrees(const Case& c) {
  const auto expected = Expected(reference::Rule::FirstFit, c);
  for (const auto& [keys, assignment] : FirstFitAssignments(c)) ASSERT_EQ(assignment, expected) << keys;
}

TEST(FitIndexes, GiveExactlyTheAssignmentsOfTheLinearScans) {
  CaseMaker maker(7);
  for (int round = 0; round < 4000; ++round) {
    Case c = maker.Make();
    SCOPED_TRACE(testing::Message() << "round " << round << " size " << c.size);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
    auto best_fit = Expected(reference::Rule::BestFit, c);
    ASSERT_EQ(AssignBestFit<RadixTotals>(c), best_fit) << "round " << round << " size " << c.size;
    if (DenseTotals::Suits(PlanFor(c))) {
      ASSERT_EQ(AssignBestFit<DenseTotals>(c), best_fit) << "round " << round << " size " << c.size;
    }
    if (SplitTotals::Suits(PlanFor(c))) {
      ASSERT_EQ(AssignBestFit<SplitTotals>(c), best_fit) << "round " << round << " size " << c.size;
    }
  }
}

TEST(FitIndexes, NarrowKeysAndDenseTotalsAgreeOnCrowdedSmallRanges) {
  // Many bins sharing few totals stress the heaps of equal totals.
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    Case c{static_cast<std::int32_t>(random() % 12), {}};
    for (int i = 0; i < 400; ++i) c.values.push_back(static_cast<std::int32_t>(random() % 9) - 2);
    ASSERT_TRUE(DenseTotals::Suits(PlanFor(c)));
    ASSERT_TRUE(FirstFitIndex<std::int16_t>::Suits(PlanFor(c)));
    ASSERT_EQ(AssignBestFit<DenseTotals>(c), Expected(reference::Rule::BestFit, c)) << "round " << round;
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
  }
}

TEST(FitIndexes, BestFitAgreesWhereFewBinsShareTotalsOfAWideSpan) {
  // Few items against a wide span of totals, yet bins crowd on the totals
  // that a few values make: equal totals are listed, then taken from.
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    Case c{100'000, {}};
    for (int i = 0; i < 1000; ++i) {
      auto value = static_cast<std::int32_t>(random() % 12);
      c.values.push_back(value < 10 ? value * 10'000 + static_cast<std::int32_t>(random() % 2)
                                    : -static_cast<std::int32_t>(random() % 3));
    }
    ASSERT_TRUE(DenseTotals::Suits(PlanFor(c)));
    auto best_fit = Expected(reference::Rule::BestFit, c);
    ASSERT_EQ(AssignBestFit<DenseTotals>(c), best_fit) << "round " << round;
    ASSERT_EQ(AssignBestFit<RadixTotals>(c), best_fit) << "round " << round;
  }
}

TEST(FitIndexes, BestFitAgreesWhereTotalsCrowdInAWideSpan) {
  // A wide span (the radix tree's), with totals crowding where bins end
  // nearly full: leaves burst into nodes, nodes several deep, and empty
  // again as bins leave; negatives reach far below.
  struct Shape {
    std::int32_t size;
    std::int32_t large_lo;  // each bin opens with a large value ...
    std::int32_t small_hi;  // ... and small ones follow
    std::int32_t negative_lo;
    int count;
  };
  const Shape shapes[] = {{kMax, kMax - 5000, 2000, 0, 5000},
                          {1'000'000'000, 999'000'000, 300, -50, 6000},
                          {kMax, 1, 3, -kMax, 3000},
                          {kMax, kMax / 2, 100'000, -100'000, 5000}};
  std::mt19937 random(29);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> large(shape.large_lo, shape.size);
    std::uniform_int_distribution<std::int32_t> small(shape.negative_lo, shape.small_hi);
    for (int i = 0; i < shape.count; ++i) c.values.push_back(random() % 3 == 0 ? large(random) : small(random));
    ASSERT_FALSE(DenseTotals::Suits(PlanFor(c))) << "size " << shape.size;
    auto expected = Expected(reference::Rule::BestFit, c);
    ASSERT_EQ(AssignBestFit<RadixTotals>(c), expected) << "size " << shape.size;
    ASSERT_EQ(AssignBestFit<SplitTotals>(c), expected) << "size " << shape.size;
  }
}

TEST(FitIndexes, BestFitAgreesAcrossTheCrowdTheTotalsAboveItAndTheFarBucket) {
  // Values drawn from a few ranges: the crowd of nearly full bins in a flat
  // array, oversized bins above the bin size yet below the full mark, and
  // runs of large negative values that pile into one bin and take totals
  // below the highest 2^32 offsets the tree's directory spans.
  struct Range {
    int weight;
    std::int64_t lo;
    std::int64_t hi;
  };
  struct Shape {
    std::int32_t size;
    std::vector<Range> ranges;
    int count;
  };
  const Shape shapes[] = {
      {1'000'000'000, {{7, 1, 1'000'000'000}, {1, -500'000'000, -1}, {1, 0, 0}, {1, 1'000'000'001, kMax}}, 6000},
      {kMax, {{1, 1, kMax}, {1, kMin, -kMax / 2}}, 4000},
      {kMax, {{6, kMax - 3000, kMax}, {3, 1, 3000}, {1, kMin, kMin / 2}}, 5000},
      {kMax, {{1, kMin, kMin + 100}}, 300},
      {0, {{1, -1000, 1000}, {1, kMin, kMin + 1000}}, 3000},
  };
  std::mt19937_64 random(37);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    // Each range listed as many times as its weight, one drawn at a time.
    std::vector<const Range*> drawn;
    for (const Range& range : shape.ranges) drawn.insert(drawn.end(), static_cast<std::size_t>(range.weight), &range);
    std::uniform_int_distribution<std::size_t> which(0, drawn.size() - 1);
    for (int i = 0; i < shape.count; ++i) {
      const Range& range = *drawn[which(random)];
      c.values.push_back(
          static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(range.lo, range.hi)(random)));
    }
    ASSERT_FALSE(DenseTotals::Suits(PlanFor(c))) << "size " << shape.size;
    auto expected = Expected(reference::Rule::BestFit, c);
    ASSERT_EQ(AssignBestFit<RadixTotals>(c), expected) << "size " << shape.size;
    ASSERT_EQ(AssignBestFit<SplitTotals>(c), expected) << "size " << shape.size;
  }
}

TEST(FitIndexes, BestFitAgreesWhereNegativesPushSomeTotalsFarBelowTheLimits) {
  // The values span little, but their negatives together reach far below:
  // totals from the least limit up are in a flat array, the few below in a
  // radix tree, and bins move between the two.
  struct Shape {
    std::int32_t size;
    std::int32_t lo;
    std::int32_t hi;
    std::int32_t far;  // one value in fifty is about this far below zero
    int count;
  };
  const Shape shapes[] = {
      {1000, -100, 1000, 600'000, 6000}, {100, -100, 10, 900'000, 4000}, {0, -3000, 2000, 400'000, 5000}};
  std::mt19937 random(31);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> value(shape.lo, shape.hi);
    std::uniform_int_distribution<std::int32_t> far(-shape.far, -shape.far / 2);
    for (int i = 0; i < shape.count; ++i) c.values.push_back(random() % 50 == 0 ? far(random) : value(random));
    // Made to need both parts: a flat array over every total would be too wide.
    ASSERT_FALSE(DenseTotals::Suits(PlanFor(c))) << "size " << shape.size;
    ASSERT_TRUE(SplitTotals::Suits(PlanFor(c))) << "size " << shape.size;
    ASSERT_EQ(AssignBestFit<SplitTotals>(c), Expected(reference::Rule::BestFit, c)) << "size " << shape.size;
  }
}

TEST(FitIndexes, BestFitAgreesWhereHundredsOfBinsShareATotalAndJoinOutOfOrder) {
  // A few values, so that hundreds of bins share each total: their queues
  // outgrow a line and overflow, bins leave from below and come back in any
  // order, and negatives take totals far below zero and back.
  struct Shape {
    std::int32_t size;
    std::vector<std::int32_t> values;
    int count;
  };
  const Shape shapes[] = {{1000, {600, 400, 200, 1, 0, -200}, 6000},
                          {100, {70, 30, -50, -3000}, 5000},
                          {64, {4, 1, 0, -4, 3}, 6000},
                          {kMax, {kMax / 2 + 1, kMax / 4, 3, -kMax}, 4000}};
  std::mt19937 random(37);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    // The first third opens bins on one total; then values of every kind.
    for (int i = 0; i < shape.count; ++i) {
      c.values.push_back(i < shape.count / 3 ? shape.values.front() : shape.values[random() % shape.values.size()]);
    }
    auto expected = Expected(reference::Rule::BestFit, c);
    ASSERT_EQ(AssignBestFit<RadixTotals>(c), expected) << "size " << shape.size;
    if (DenseTotals::Suits(PlanFor(c))) {
      ASSERT_EQ(AssignBestFit<DenseTotals>(c), expected) << "size " << shape.size;
    }
    if (SplitTotals::Suits(PlanFor(c))) {
      ASSERT_EQ(AssignBestFit<SplitTotals>(c), expected) << "size " << shape.size;
    }
  }
}

TEST(FitIndexes, FirstFitWithoutFallsSuitsExactlyThePackingsWithNoNegativeValue) {
  const Case cases[] = {
      {10, {1, 2, 3}},  {10, {0, 0, 11}}, {kMax, {kMax, 0, 1}},
      {10, {5, -1, 5}}, {10, {kMin}},     {kMax, {kMax, kMin, kMax}},
  };
  using Wide = FirstFitIndex<std::int64_t, kBaseline, false>;
  using Narrow = FirstFitIndex<std::int32_t, kBaseline, false>;
  for (const Case& c : cases) {
    const PackingPlan plan = PlanFor(c);
    const bool negative = std::ranges::any_of(c.values, [](std::int32_t value) { return value < 0; });
    SCOPED_TRACE(testing::Message() << "size " << c.size << ", first value " << c.values.front());
    EXPECT_EQ(Wide::Suits(plan), !negative);
    EXPECT_EQ(Narrow::Suits(plan), !negative && FirstFitIndex<std::int32_t>::Suits(plan));
    EXPECT_TRUE(FirstFitIndex<std::int64_t>::Suits(plan));
  }
}

TEST(FitIndexes, FirstFitAgreesOnTreesSeveralLevelsDeep) {
  // Thousands of bins, values never negative: searches start from where an
  // earlier one ended and climb across nodes of every level.
  struct Shape {
    std::int32_t size;
    std::int32_t lo;
    std::int32_t hi;
  };
  const Shape shapes[] = {{1000, 1, 1000}, {1'000'000, 0, 1'000'000}, {1000, 400, 1000}, {7, 0, 7}, {kMax, 0, kMax}};
  std::mt19937 random(5);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> value(shape.lo, shape.hi);
    for (int i = 0; i < 6000; ++i) c.values.push_back(value(random));
    SCOPED_TRACE(testing::Message() << "size " << shape.size << " from " << shape.lo);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
  }
}

TEST(FitIndexes, FirstFitAgreesWhereValuesFallInTurn) {
  // Values each at most the one before: limits rise, so most bands are
  // searched before any answer passes them and their searches come down
  // from the root. Then values rise again, or a few negatives and zeros
  // come in, and the same bands are searched from where answers left them.
  struct Shape {
    std::int32_t size;
    std::int32_t lo;
    std::int32_t hi;
    int falls;  // how many times the values fall from hi to lo
    bool some_negative;
  };
  const Shape shapes[] = {{1000, 1, 1000, 1, false},          {1'000'000, 1, 1'000'000, 1, false},
                          {kMax, 1, kMax, 1, false},          {1'000'000, 0, 1'000'000, 3, false},
                          {1'000'000, 1, 1'000'000, 1, true}, {1000, 1, 999, 2, true}};
  std::mt19937 random(11);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> value(shape.lo, shape.hi);
    for (int fall = 0; fall < shape.falls; ++fall) {
      std::vector<std::int32_t> values(6000 / shape.falls);
      for (auto& v : values) v = value(random);
      std::sort(values.begin(), values.end(), std::greater<>());
      if (shape.some_negative) {
        for (std::size_t i = 0; i < values.size(); i += 97) values[i] = i % 2 == 0 ? -shape.size / 3 : 0;
      }
      c.values.insert(c.values.end(), values.begin(), values.end());
    }
    SCOPED_TRACE(testing::Message() << "size " << shape.size << ", " << shape.falls << " falls");
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
  }
}

TEST(FitIndexes, FirstFitAgreesWhereKeysAreTotalsClampedToTheLimits) {
  // Totals spread far wider than the limits the values make: far below
  // (negatives piling up), far above (oversized items), or far from zero
  // (small items against a large bin). Narrow keys then hold the totals
  // clamped to the limits, the exact totals kept apart.
  struct Shape {
    std::int32_t size;
    std::int32_t lo;
    std::int32_t hi;
    int count;
  };
  const Shape shapes[] = {{1000, -1000, 1000, 3000},  {1'000'000, 1, 1000, 6000},      {0, -30'000, 10, 2000},
                          {1000, 1001, 1100, 500},    {kMax, kMax - 1000, kMax, 2000}, {kMin + 5, kMin, kMin + 20, 800},
                          {-5, -20'000, 20'000, 4000}};
  std::mt19937 random(23);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> value(shape.lo, shape.hi);
    for (int i = 0; i < shape.count; ++i) c.values.push_back(value(random));
    ASSERT_TRUE(FirstFitIndex<std::int16_t>::Suits(PlanFor(c))) << "size " << shape.size << " from " << shape.lo;
    SCOPED_TRACE(testing::Message() << "size " << shape.size << " from " << shape.lo);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
  }
}

TEST(FitIndexes, FirstFitAgreesWhereFallsGoToOneBinAndThenToSeveral) {
  // A negative value fits the first bin that is not oversized by more than
  // it, so falls come to one bin for long stretches (searches then look at
  // that bin apart from the fingers) and, where the first bins are a little
  // oversized, to several in turn (the fingers are then held back).
  struct Shape {
    std::int32_t size;
    std::int32_t oversized_by;  // the first items, each a bin of its own
    int negative_in;            // one value in this many is negative
    int count;
  };
  const Shape shapes[] = {
      {1000, 0, 3, 6000}, {1000, 300, 4, 6000}, {1'000'000, 200'000, 5, 8000}, {kMax, 1000, 3, 4000}};
  std::mt19937 random(37);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    for (std::int32_t first = 1; shape.oversized_by > 0 && first <= 3; ++first) {
      c.values.push_back(static_cast<std::int32_t>(
          std::min<std::int64_t>(kMax, std::int64_t{shape.size} + shape.oversized_by / first)));
    }
    std::uniform_int_distribution<std::int32_t> positive(1, shape.size);
    std::uniform_int_distribution<std::int32_t> negative(-shape.size / 2, -1);
    for (int i = 0; i < shape.count; ++i) {
      c.values.push_back(random() % shape.negative_in == 0 ? negative(random) : positive(random));
    }
    SCOPED_TRACE(testing::Message() << "size " << shape.size << " oversized by " << shape.oversized_by);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
  }
}

TEST(FitIndexes, FirstFitAgreesWhereMostBinsAreSpentAtOnce) {
  // Where the least value is large, a bin that opens above the bin size
  // less it is spent at once: no value fits it, so its entry is never
  // written, and a node of such bins only is never made. Runs of them
  // between runs of bins that still take items.
  struct Shape {
    std::int32_t size;
    std::int32_t live_lo, live_hi;    // these open bins that take more
    std::int32_t spent_lo, spent_hi;  // these open spent bins
    int longest_run;
  };
  const Shape shapes[] = {{1000, 400, 600, 601, 2000, 40},
                          {kMax, kMax / 4, kMax / 2, kMax / 2 + 1, kMax, 100},
                          {1000, 501, 1000, 501, 1000, 1},
                          {100'000, 30'000, 50'000, 70'001, 200'000, 300},
                          // keys clamped to the limits: fingers come to spent bins
                          {1'000'000, 480'000, 520'000, 520'001, 540'000, 80}};
  std::mt19937 random(41);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> live(shape.live_lo, shape.live_hi);
    std::uniform_int_distribution<std::int32_t> spent(shape.spent_lo, shape.spent_hi);
    std::uniform_int_distribution<int> run(1, shape.longest_run);
    while (c.values.size() < 6000) {
      bool spending = random() % 2 == 0;
      for (int i = run(random); i > 0; --i) c.values.push_back(spending ? spent(random) : live(random));
    }
    SCOPED_TRACE(testing::Message() << "size " << shape.size << " spent from " << shape.spent_lo);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
  }
}

TEST(FitIndexes, FirstFitAgreesWhereValuesAreSmallAndTheNewestBinTakesMost) {
  // Many values to a bin: most go to the newest bin, which is taken at once
  // while a bound says that no bin before it fits; some still go back to
  // an earlier bin, and each such search raises the bound it finds wrong.
  struct Shape {
    std::int32_t size;
    std::int32_t lo;
    std::int32_t hi;
    int count;
  };
  const Shape shapes[] = {
      {1'000'000, 1, 1000, 20000}, {1000, 0, 125, 6000}, {kMax, 1, kMax / 8, 3000}, {800, 90, 100, 3000}};
  std::mt19937 random(53);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> value(shape.lo, shape.hi);
    for (int i = 0; i < shape.count; ++i) c.values.push_back(value(random));
    SCOPED_TRACE(testing::Message() << "size " << shape.size << " from " << shape.lo);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
  }
}

TEST(FitIndexes, FirstFitAgreesWhereZerosTakeTheLowestBinNotAboveTheSize) {
  // Half the values zero: each goes to the lowest bin not above the bin
  // size, which a zero finds once and keeps. Bins of oversized values stand
  // before it; a negative value (where there are any) may bring one of them
  // back below the size, and then a kept place would be wrong.
  struct Shape {
    std::int32_t size;
    std::int32_t lo;  // of the values that are not zero
    std::int32_t hi;
    std::int32_t negative;  // one value in this many is -size (none: 0)
  };
  const Shape shapes[] = {{1'000'000, 1, 1'000'000, 0}, {1000, 900, 1000, 0}, {1000, 1, 3000, 0},    {kMax, 1, kMax, 0},
                          {1000, 1, 3000, 50},          {0, 0, 2, 0},         {1000, 1001, 2000, 7}, {10, 1, 40, 0}};
  std::mt19937 random(59);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> value(shape.lo, shape.hi);
    for (int i = 0; i < 4000; ++i) {
      const bool negative = shape.negative > 0 && static_cast<std::int32_t>(random() % shape.negative) == 0;
      c.values.push_back(random() % 2 == 0 ? 0 : negative ? -shape.size : value(random));
    }
    SCOPED_TRACE(testing::Message() << "size " << shape.size << " from " << shape.lo << " to " << shape.hi);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
  }
}

TEST(FitIndexes, FirstFitAgreesWhereValuesOnlyRise) {
  // Values sorted rising (some equal, zeros first, some above the bin size):
  // each limit is at most the one before, so the cursor only moves on.
  struct Shape {
    std::int32_t size;
    std::int32_t lo;
    std::int32_t hi;
  };
  const Shape shapes[] = {{1000, 0, 1000}, {1000, 1, 10},   {1'000'000, 0, 3'000'000},
                          {7, 0, 7},       {kMax, 0, kMax}, {0, 0, 5}};
  std::mt19937 random(43);
  for (const Shape& shape : shapes) {
    Case c{shape.size, {}};
    std::uniform_int_distribution<std::int32_t> value(shape.lo, shape.hi);
    for (int i = 0; i < 5000; ++i) c.values.push_back(value(random));
    std::sort(c.values.begin(), c.values.end());
    ASSERT_TRUE(RisingFirstFit::Suits(PlanFor(c)));
    SCOPED_TRACE(testing::Message() << "size " << shape.size << " from " << shape.lo);
    ASSERT_NO_FATAL_FAILURE(CheckFirstFitAgrees(c));
    // A value below the one before, or a negative one, and the cursor may not serve.
    Case falling = c;
    falling.values.push_back(c.values.back() - 1);
    EXPECT_FALSE(RisingFirstFit::Suits(PlanFor(falling)));
    c.values.front() = -1;
    EXPECT_FALSE(RisingFirstFit::Suits(PlanFor(c)));
  }
}

using PackerDifferential = harness::PackerTest;

TEST_F(PackerDifferential, FirstFitPacksRisingValuesAgainAmongTheBinsOfTheFirstPacking) {
  // The second packing starts from the first one's bins, their totals not
  // in order: the cursor walks past the full ones to the first with room.
  const harness::Strategy& first_fit = harness::kStrategies[1];
  std::mt19937 random(47);
  for (std::int32_t size : {1000, 1'000'000}) {
    std::uniform_int_distribution<std::int32_t> value(0, size);
    std::vector<std::int32_t> values(3000);
    for (auto& v : values) v = value(random);
    std::sort(values.begin(), values.end());
    OneDBin2Ptr packer = harness::MakePacker(first_fit.clsid);
    packer.SetBinSize(size);
    for (std::size_t i = 0; i < values.size(); ++i) packer.AddItems(1, comfw::WideString(std::to_string(i)), values[i]);
    reference::Bins bins;
    std::vector<std::int64_t> totals;
    for (int pass = 0; pass < 2; ++pass) {
      packer.Optimize();
      reference::PackInto(first_fit.rule, size, values, bins, totals);
      ASSERT_EQ(harness::ReadBins(packer), harness::Numbered(bins, values)) << "size " << size << " pass " << pass;
    }
  }
}

TEST_F(PackerDifferential, PackersGiveTheReferenceBinsOnceAndWhenPackedAgain) {
  CaseMaker maker(99);
  for (int round = 0; round < 600; ++round) {
    Case c = maker.Make();
    for (const auto& strategy : harness::kStrategies) {
      OneDBin2Ptr packer = harness::MakePacker(strategy.clsid);
      packer.SetBinSize(c.size);
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        packer.AddItems(1, comfw::WideString(std::to_string(i)), c.values[i]);
      }
      reference::Bins bins;
      std::vector<std::int64_t> totals;
      int passes = round % 5 == 0 ? 2 : 1;
      for (int pass = 0; pass < passes; ++pass) {
        packer.Optimize();
        reference::PackInto(strategy.rule, c.size, c.values, bins, totals);
      }
      ASSERT_EQ(harness::ReadBins(packer), harness::Numbered(bins, c.values))
          << strategy.name << " round " << round << " size " << c.size;
    }
  }
}

TEST(PredecessorBitset, FindsTheLargestMemberAtMostABound) {
  std::mt19937 random(5);
  // One level to four, the top word full and nearly empty; and members far
  // apart (a stride), so that searches climb past level 1 from empty words.
  struct Spread {
    std::uint64_t universe;
    std::uint64_t stride;
  };
  const Spread spreads[] = {{1, 1},      {63, 1},     {64, 1},         {65, 1},           {4096, 1},     {4097, 1},
                            {262144, 1}, {300000, 1}, {1 << 24, 5003}, {1 << 24, 270001}, {300000, 4099}};
  for (const auto [universe, stride] : spreads) {
    packrill::PredecessorBitset bits(universe);
    std::set<std::int64_t> members;
    for (int step = 0; step < 3000; ++step) {
      auto number = static_cast<std::int64_t>(random() % ((universe + stride - 1) / stride) * stride);
      if (random() % 3 == 0) {
        bits.Erase(static_cast<std::uint64_t>(number));
        members.erase(number);
      } else {
        bits.Insert(static_cast<std::uint64_t>(number));
        members.insert(number);
      }
      auto bound = static_cast<std::int64_t>(random() % universe);
      auto above = members.upper_bound(bound);
      std::int64_t expected = above == members.begin() ? -1 : *std::prev(above);
      ASSERT_EQ(bits.LargestAtMost(bound), expected) << "universe " << universe << " step " << step;
      // With no member, the least is above every number.
      const auto least = members.empty() ? static_cast<std::int64_t>(universe) : *members.begin();
      if (members.empty()) {
        ASSERT_GE(bits.Least(), least) << "universe " << universe << " step " << step;
      } else {
        ASSERT_EQ(bits.Least(), least) << "universe " << universe << " step " << step;
      }
      if (step % 101 == 0) bits.CheckInvariants();
    }
    bits.CheckInvariants();
  }
}

// Queues planted with two bins, grown in long stretches and shrunk in long
// stretches (so that they leave their lines for arrays, grow and shrink
// those and come back), against a plain priority queue each; a queue of
// one bin is given up and planted again, as Best Fit does. Bins are taken
// new (rising) or from those popped, anywhere (shuffled) or from near the
// top (ascending, some put below the top and some too deep: heaps).
struct QueueShape {
  const char* what;
  int queues;
  int stretch;               // steps of growth, then as many of shrinking
  std::uint32_t new_in;      // one bin in this many is new, the others popped ones
  std::size_t reach_back;    // popped bins are taken from this far back at most
  std::uint32_t pop_in = 4;  // while growing, one step in this many pops, the others push
  std::uint32_t deepest_insert = packrill::BinQueues::kDeepInsert;
};

void CheckQueues(const QueueShape& shape) {
  SCOPED_TRACE(shape.what);
  std::mt19937 random(41);
  packrill::BinQueues queues(shape.deepest_insert);
  std::vector<std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>>> expected(
      static_cast<std::size_t>(shape.queues));
  std::vector<std::int32_t> named(static_cast<std::size_t>(shape.queues));
  std::int32_t next_bin = 0;
  std::vector<std::int32_t> free_bins;
  auto take_bin = [&] {
    if (free_bins.empty() || random() % shape.new_in == 0) return next_bin++;
    const std::size_t back = std::min(free_bins.size(), static_cast<std::size_t>(random() % shape.reach_back) + 1);
    auto taken = free_bins.end() - static_cast<std::ptrdiff_t>(back);
    std::int32_t bin = *taken;
    free_bins.erase(taken);
    return bin;
  };
  auto plant = [&](std::size_t queue) {
    std::int32_t pair[] = {take_bin(), take_bin()};
    std::sort(std::begin(pair), std::end(pair));
    named[queue] = queues.Plant(pair);
    for (std::int32_t bin : pair) expected[queue].push(bin);
  };
  for (std::size_t queue = 0; queue < named.size(); ++queue) plant(queue);
  for (int step = 0; step < 40000; ++step) {
    auto queue = static_cast<std::size_t>(random() % named.size());
    if ((step / shape.stretch) % 2 == 0 ? random() % shape.pop_in != 0 : random() % 4 == 0) {
      std::int32_t bin = take_bin();
      queues.Push(named[queue], bin);
      expected[queue].push(bin);
    } else {
      std::int32_t lowest = queues.PopLowest(named[queue]);
      ASSERT_EQ(lowest, expected[queue].top()) << "step " << step;
      expected[queue].pop();
      free_bins.push_back(lowest);
      queues.Settle(named[queue]);
      ASSERT_TRUE(queues.Settled(named[queue])) << "step " << step;
      if (queues.Lone(named[queue])) {
        ASSERT_EQ(expected[queue].size(), 1u) << "step " << step;
        free_bins.push_back(queues.PopLowest(named[queue]));
        expected[queue].pop();
        queues.Release(named[queue]);
        plant(queue);
      }
    }
    ASSERT_EQ(queues.Lowest(named[queue]), expected[queue].top()) << "step " << step;
    ASSERT_EQ(queues.Size(named[queue]), expected[queue].size()) << "step " << step;
    if (step % 16 == 0) queues.CheckInvariants();
  }
}

TEST(BinQueues, EachQueueAnswersItsLowestBinPastItsLineAndBack) {
  // Queues a little longer than a line, then a little shorter.
  const QueueShape shapes[] = {{"mostly rising", 4, 500, 4, 1000000}, {"shuffled", 4, 500, 1000000, 1000000}};
  for (const QueueShape& shape : shapes) CheckQueues(shape);
}

TEST(BinQueues, LongQueuesAnswerTheirLowestBinAsArraysAndHeaps) {
  // Queues of thousands, their arrays grown and shrunk many times over.
  // Shuffled and seldom popped: a heap takes many pending bins at a pop.
  const QueueShape shapes[] = {
      {"rising, popped bins back near the top", 3, 8000, 2, 200},
      {"shuffled", 3, 8000, 1000000, 1000000},
      {"rising", 2, 10000, 1, 1},
      {"shuffled, seldom popped", 2, 10000, 1000000, 1000000, 64},
      // Nearly rising, made heaps as soon as a bin goes a little deep.
      {"rising, popped bins back near the top, shallow inserts", 3, 8000, 2, 200, 4,
       packrill::BinQueues::kShallowInsert},
      {"rising, seldom popped, shallow inserts", 2, 10000, 2, 20, 64, packrill::BinQueues::kShallowInsert}};
  for (const QueueShape& shape : shapes) CheckQueues(shape);
}

}  // namespace
