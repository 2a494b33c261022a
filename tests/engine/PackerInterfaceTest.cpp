// The packer as its callers drive it, through IOneDBin2.
#include "MemoryBudget.h"
#include "PackerHarness.h"
#include "SystemMemory.h"

#include <cmath>
#include <limits>
#include <span>
#include <type_traits>

namespace {

using harness::ErrorOf;
using harness::Item;
using harness::kStrategies;
using harness::MakePacker;
using harness::PackerTest;
using harness::ReadBins;
using harness::ValuesOf;
using Values = std::vector<std::vector<std::int32_t>>;

// The largest quantity, value or bin size that the 32-bit parameters can carry.
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// A packer that has already packed the values once, each added by its own call. They share one
// description, so tests built on this tell items apart by value alone.
OneDBin2Ptr Packed(const comrt::Guid& clsid, std::int32_t size, const std::vector<std::int32_t>& values) {
  OneDBin2Ptr packer = MakePacker(clsid);
  packer.SetBinSize(size);
  for (std::int32_t value : values) packer.AddItems(1, comfw::WideString(std::string_view("item")), value);
  packer.Optimize();
  return packer;
}

using PackerInterface = PackerTest;

// Small packings that can be followed by hand. With 500, 700, 200 in bins of 1000, First Fit puts
// the 200 in the first bin that has room, next to 500, while Best Fit prefers the fuller bin, next
// to 700. With 600, 500, 400, 300, Next Fit looks only at its current bin, so 400 joins 500 and
// 300 opens a third bin: 1800 of 3000 is used, a waste of 40 percent.
TEST_F(PackerInterface, WorkedExamplesBinForBin) {
  struct Case {
    const comrt::Guid& clsid;
    std::vector<std::int32_t> values;
    Values bins;
    double waste;
  };
  const Case cases[] = {
      {Class_NextFit, {500, 700, 200}, {{500}, {700, 200}}, 30.0},
      {Class_FirstFit, {500, 700, 200}, {{500, 200}, {700}}, 30.0},
      {Class_BestFit, {500, 700, 200}, {{500}, {700, 200}}, 30.0},
      {Class_NextFit, {600, 500, 400, 300}, {{600}, {500, 400}, {300}}, 40.0},
      {Class_FirstFit, {600, 500, 400, 300}, {{600, 400}, {500, 300}}, 10.0},
      {Class_BestFit, {600, 500, 400, 300}, {{600, 400}, {500, 300}}, 10.0},
  };
  for (const Case& c : cases) {
    OneDBin2Ptr packer = Packed(c.clsid, 1000, c.values);
    EXPECT_EQ(packer.BinCount(), static_cast<std::int32_t>(c.bins.size()));
    EXPECT_DOUBLE_EQ(packer.PercentWaste(), c.waste);
    EXPECT_EQ(ValuesOf(ReadBins(packer)), c.bins);
  }
}

// The names in kStrategies are compared as exact text, blanks included.
TEST_F(PackerInterface, AnswersItsAlgorithmName) {
  for (const auto& strategy : kStrategies) {
    OneDBin2Ptr packer = MakePacker(strategy.clsid);
    EXPECT_EQ(packer.AlgorithmName().ToNarrow(), strategy.name);
  }
}

TEST_F(PackerInterface, AddItemsAddsQuantityEqualItemsInARowAndNothingForZeroOrLess) {
  OneDBin2Ptr packer = MakePacker(Class_NextFit);
  // The five items that count add up to 1 + 6 + 1 = 8, so one bin holds them all and shows their
  // order unbroken.
  packer.SetBinSize(10);
  packer.AddItems(0, comfw::WideString(std::string_view("none")), 1);
  packer.AddItems(1, comfw::WideString(std::string_view("first")), 1);
  packer.AddItems(3, comfw::WideString(std::string_view("triple")), 2);
  packer.AddItems(-2, comfw::WideString(std::string_view("negative")), 1);
  packer.AddItems(1, comfw::WideString(std::string_view("last")), 1);
  packer.Optimize();
  harness::Bins expected{{{"first", 1}, {"triple", 2}, {"triple", 2}, {"triple", 2}, {"last", 1}}};
  EXPECT_EQ(ReadBins(packer), expected);
}

TEST_F(PackerInterface, CursorsBeforePackingAfterTheLastBinAndAfterTheLastItem) {
  OneDBin2Ptr packer = MakePacker(Class_FirstFit);
  comfw::WideString description;
  // A marker that no item has, to show that a NextItem that answers false leaves the caller's
  // value alone.
  std::int32_t value = -7;
  EXPECT_EQ(packer.BinCount(), 0);
  EXPECT_FALSE(packer.NextBin());
  EXPECT_FALSE(packer.NextItem(description, value));

  packer.SetBinSize(10);
  // Two items of 6 exceed 10 together, so each gets its own bin and there is a second bin to step
  // to.
  packer.AddItems(2, comfw::WideString(std::string_view("a")), 6);
  packer.Optimize();
  // Until a NextBin selects a bin there is no item to walk.
  EXPECT_FALSE(packer.NextItem(description, value));
  EXPECT_EQ(value, -7);

  ASSERT_TRUE(packer.NextBin());
  ASSERT_TRUE(packer.NextItem(description, value));
  EXPECT_EQ(value, 6);
  // A finished item walk stays finished: asking again neither starts over nor moves on to the next
  // bin.
  for (int again = 0; again < 3; ++again) EXPECT_FALSE(packer.NextItem(description, value));
  ASSERT_TRUE(packer.NextBin());
  EXPECT_TRUE(packer.NextItem(description, value));
  EXPECT_FALSE(packer.NextItem(description, value));
  for (int again = 0; again < 3; ++again) EXPECT_FALSE(packer.NextBin());
  // Once NextBin has run past the end no bin is selected, so the last bin's items are not offered
  // again.
  EXPECT_FALSE(packer.NextItem(description, value));
  // Walking the bins does not use them up.
  EXPECT_EQ(packer.BinCount(), 2);
}

TEST_F(PackerInterface, PercentWasteIsTheShareOfCapacityLeftEmpty) {
  struct Case {
    std::int32_t size;
    std::vector<std::int32_t> values;
    double waste;
  };
  // Waste is 100 * (capacity - contents) / capacity, with capacity the number of bins times their
  // size. 1000 and 800 need two bins, so 200 of 2000 is empty, or 10 percent. An item larger than
  // the bin still gets a bin of its own, and 150 in a bin of 100 gives -50.
  const Case cases[] = {
      {1000, {750}, 25.0},
      {1000, {1000, 800}, 10.0},
      {1000, {1000}, 0.0},
      {100, {150}, -50.0},
      // 64-bit sums: three bins of 10^9 are more than 32 bits hold.
      {1'000'000'000, {1'000'000'000, 1'000'000'000, 500'000'000}, 100.0 / 6},
      {kMaxInt, {kMaxInt, kMaxInt}, 0.0},
  };
  for (const Case& c : cases) {
    OneDBin2Ptr packer = Packed(Class_NextFit, c.size, c.values);
    // A tolerance, since 100/6 has no exact binary form.
    EXPECT_NEAR(packer.PercentWaste(), c.waste, 1e-9) << "size " << c.size;
  }
}

// Capacity is zero in three ways: nothing packed yet, a packing of no items, and bins of size 0.
// Each must raise the error instead of dividing by zero.
TEST_F(PackerInterface, PercentWasteWithoutCapacityRaisesAClearError) {
  const std::string message = "No bin capacity to measure waste against";
  OneDBin2Ptr fresh = MakePacker(Class_BestFit);
  EXPECT_EQ(ErrorOf([&] { fresh.PercentWaste(); }), message);
  OneDBin2Ptr empty = Packed(Class_BestFit, 1000, {});
  EXPECT_EQ(ErrorOf([&] { empty.PercentWaste(); }), message);
  // Neither 5 nor 6 fits in a bin of size 0, so each opens its own: two bins, but 2 * 0 of
  // capacity.
  OneDBin2Ptr size_zero = Packed(Class_BestFit, 0, {5, 6});
  EXPECT_EQ(ErrorOf([&] { size_zero.PercentWaste(); }), message);
  // The packer goes on answering.
  EXPECT_EQ(size_zero.BinCount(), 2);
}

// Asking for the older interface, the newer one or IUnknown must lead to one and the same pointer,
// so callers of either interface work on the same packer.
TEST_F(PackerInterface, BothInterfaceIdentifiersYieldTheSameReference) {
  for (const auto& strategy : kStrategies) {
    OneDBin2Ptr packer = MakePacker(strategy.clsid);
    comfw::ComPtr<IOneDBin> one;
    comfw::ComPtr<IOneDBin2> two;
    comfw::ComPtr<comrt::IUnknown> unknown;
    ASSERT_EQ(packer.Interface()->QueryInterface(IID_IOneDBin, one.Out()), comrt::S_OK);
    ASSERT_EQ(packer.Interface()->QueryInterface(IID_IOneDBin2, two.Out()), comrt::S_OK);
    ASSERT_EQ(packer.Interface()->QueryInterface(comrt::IID_IUnknown, unknown.Out()), comrt::S_OK);
    // Compared as untyped addresses, because the interface types differ and a conversion between
    // them could adjust the pointer.
    EXPECT_EQ(static_cast<void*>(one.Get()), static_cast<void*>(two.Get()));
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(two.Get()));
  }
}

TEST_F(PackerInterface, DescriptionsComeBackExactlyButWithoutUnpairedSurrogates) {
  // The parcel sign lies beyond the first 65536 code points, so it takes a surrogate pair in
  // UTF-16. A proper pair must survive.
  const std::u16string exact = u"Grüße 📦";
  // A high surrogate with no low one after it. The hex escape ends at the z, which is no hex
  // digit.
  const std::u16string broken = u"a\xD800z";
  OneDBin2Ptr packer = MakePacker(Class_NextFit);
  packer.SetBinSize(10);
  packer.AddItems(1, comfw::WideString(std::u16string_view(exact)), 1);
  packer.AddItems(1, comfw::WideString(std::u16string_view(broken)), 1);
  packer.Optimize();
  ASSERT_TRUE(packer.NextBin());
  comfw::WideString description;
  std::int32_t value = 0;
  ASSERT_TRUE(packer.NextItem(description, value));
  EXPECT_EQ(description.View(), exact);
  ASSERT_TRUE(packer.NextItem(description, value));
  // Only the lone surrogate is dropped; its neighbours close up, so three units come back as two.
  EXPECT_EQ(description.View(), u"az");
}

// The description crosses as a runtime string: a plain UTF-16 buffer, whose
// length would be read from before it, is no argument; the length is the
// string's own, zero units included; a null string is an empty description.
TEST_F(PackerInterface, AddItemsTakesARuntimeStringAndANullOneIsEmpty) {
  // Whether the call would compile is asked as a constant, so a signature that took a plain buffer
  // would show up as a failed expectation.
  constexpr bool takes_plain_buffer =
      std::is_invocable_v<decltype(&IOneDBin::AddItems), IOneDBin&, std::int32_t, const char16_t*, std::int32_t>;
  EXPECT_FALSE(takes_plain_buffer);
  struct Case {
    std::u16string_view text;
    bool null;
    std::u16string_view back;
  };
  // The text with a zero unit is given its length of 3, since a view made from the bare literal
  // would stop at the zero.
  const Case cases[] = {
      {u"", true, u""},
      {u"", false, u""},
      {std::u16string_view(u"a\0b", 3), false, std::u16string_view(u"a\0b", 3)},
      {u"box", false, u"box"},
  };
  for (const Case& c : cases) {
    OneDBin2Ptr packer = MakePacker(Class_NextFit);
    comfw::WideString text(c.text);
    // Called on the interface itself, so that a real null pointer goes in and the status comes
    // back directly. In the null case the text object is made but not passed.
    ASSERT_EQ(packer.Interface()->AddItems(2, c.null ? nullptr : text.Get(), 4), comrt::S_OK);
    // The size is set after the items here: it has to be known by Optimize, not by AddItems. Two
    // items of 4 then share the first bin of 10.
    packer.SetBinSize(10);
    packer.Optimize();
    ASSERT_TRUE(packer.NextBin());
    comfw::WideString description;
    std::int32_t value = 0;
    for (int item = 0; item < 2; ++item) {
      ASSERT_TRUE(packer.NextItem(description, value));
      EXPECT_EQ(description.View(), c.back);
      EXPECT_EQ(value, 4);
    }
  }
}

TEST_F(PackerInterface, FitsAreWorkedOutIn64Bits) {
  // In 32 bits, 2147483647 + 1 wraps negative and would "fit".
  constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();
  // The value 1 does not fit on top of a full bin and opens a second. Next Fit then has only that
  // bin to look at, so the negative value lands there.
  const Values next_fit{{kMaxInt}, {1, kMinInt}};
  // The first bin's total plus the negative value is -1, which fits. It is the first bin in order
  // and also the fullest, so First Fit and Best Fit agree.
  const Values fullest_first{{kMaxInt, kMinInt}, {1}};
  // In the order of kStrategies: Next Fit, First Fit, Best Fit. The loop uses one index for both.
  const Values expected[] = {next_fit, fullest_first, fullest_first};
  for (int i = 0; i < 3; ++i) {
    OneDBin2Ptr packer = Packed(kStrategies[i].clsid, kMaxInt, {kMaxInt, 1, kMinInt});
    EXPECT_EQ(ValuesOf(ReadBins(packer)), expected[i]) << kStrategies[i].name;
  }
}

// Optimize does not start afresh. The earlier bins stay, and every item added so far, the already
// packed ones included, is placed once more.
TEST_F(PackerInterface, ASecondOptimizePlacesTheItemsAgainAfterOrAmongTheFirstBins) {
  const Values expected[] = {
      {{4, 5}, {4, 5, 1}},  // Next Fit starts a packing without a current bin
      {{4, 5, 1}, {4, 5}},
      {{4, 5, 1}, {4, 5}},  // the tie between the two totals of 9 goes to the first
  };
  for (int i = 0; i < 3; ++i) {
    // The first packing leaves one bin with 4 + 5 = 9. In the second, 4 does not fit there and
    // opens a bin, 5 joins it for another 9, and the new 1 fits in either; Next Fit puts it in the
    // newer one.
    OneDBin2Ptr packer = Packed(kStrategies[i].clsid, 10, {4, 5});
    packer.AddItems(1, comfw::WideString(std::string_view("item")), 1);
    packer.Optimize();
    EXPECT_EQ(packer.BinCount(), 2);
    EXPECT_EQ(ValuesOf(ReadBins(packer)), expected[i]) << kStrategies[i].name;
    // Whichever bin gets the 1, two bins of 10 hold 9 + 10 = 19, so 5 percent is empty.
    EXPECT_DOUBLE_EQ(packer.PercentWaste(), 5.0);
  }
}

// Entries whose descriptions and values change at different items: a
// description spans runs of several values, a run of one value several
// descriptions. Each item must come back with its own pair, also when a
// second packing of more items places them all again after a walk of the first,
// and when a bin's items lie many runs apart.
TEST_F(PackerInterface, EachItemComesBackWithItsOwnDescriptionAndValue) {
  // One AddItems call: this many equal items in a row.
  struct Entry {
    std::int32_t quantity;
    const char* description;
    std::int32_t value;
  };
  const Entry first[] = {{3, "a", 300}, {2, "a", 450}, {4, "b", 450}, {1, "c", 450}, {5, "c", 120},
                         {2, "d", 700}, {6, "d", 60},  {3, "a", 60},  {2, "e", 999}, {7, "e", 15}};
  const Entry second[] = {{2, "e", 15}, {3, "f", 15}, {4, "f", 520}, {1, "a", 300}};
  std::vector<Entry> many;
  const char* const kManyDescriptions[] = {"g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
  // Quantities go round 1, 2, 3. Three entries in a row share a description while each entry has
  // its own value, from 50 to 949, so that every item fits in a bin of 1000. The last index, 39 /
  // 3 = 13, is the last of the 14 descriptions.
  for (std::int32_t i = 0; i < 40; ++i) many.push_back({1 + i % 3, kManyDescriptions[i / 3], (i * 37) % 900 + 50});
  constexpr std::int32_t kSize = 1000;
  std::vector<Item> items;
  std::vector<std::int32_t> values;
  // Adds the entries to the packer and, one by one, to both lists, so that a position in the lists
  // is the item's position in the packer. The reference needs the values, the comparison the
  // descriptions as well.
  auto add = [&](OneDBin2Ptr& packer, const auto& entries) {
    for (const Entry& e : entries) {
      packer.AddItems(e.quantity, comfw::WideString(std::string_view(e.description)), e.value);
      for (std::int32_t i = 0; i < e.quantity; ++i) {
        items.push_back({e.description, e.value});
        values.push_back(e.value);
      }
    }
  };
  // The reference's bins name items by position; this looks each one up to get the form ReadBins
  // gives.
  auto described = [&](const reference::Bins& bins) {
    harness::Bins out;
    for (const auto& bin : bins) {
      auto& placed = out.emplace_back();
      for (std::int32_t item : bin) placed.push_back(items[static_cast<std::size_t>(item)]);
    }
    return out;
  };
  for (const auto& strategy : kStrategies) {
    // Each strategy starts with a new packer, so the lists of what was added must start empty too.
    items.clear();
    values.clear();
    OneDBin2Ptr packer = MakePacker(strategy.clsid);
    packer.SetBinSize(kSize);
    // Kept over all three packings, like the packer's own bins: the reference adds each packing to
    // what the earlier ones left, while values has grown to hold every item so far.
    reference::Bins bins;
    std::vector<std::int64_t> totals;
    for (std::span<const Entry> entries :
         {std::span<const Entry>(first), std::span<const Entry>(second), std::span<const Entry>(many)}) {
      add(packer, entries);
      packer.Optimize();
      reference::PackInto(strategy.rule, kSize, values, bins, totals);
      // The walk of the round before ended past the last bin, so this also needs Optimize to set
      // the walk back to the first bin.
      EXPECT_EQ(ReadBins(packer), described(bins)) << strategy.name;
    }
  }
}

// The budget stands on a measured figure, within what the process can address.
TEST(SystemMemory, TheSystemSaysHowMuchThisProcessCanStillTake) {
  const std::optional<std::uint64_t> available = packrill::SystemAvailableBytes();
  // The test must stop here without a figure, as the lines below read it.
  ASSERT_TRUE(available.has_value());
  EXPECT_GT(*available, 0u);
  // One is taken off so that a whole address space passes: with 32-bit pointers that is 2^32
  // bytes, one more than the highest address. The check above for more than 0 keeps the
  // subtraction from wrapping.
  EXPECT_LE(*available - 1, std::uint64_t{std::numeric_limits<std::uintptr_t>::max()});
}

using PackerMemory = harness::PackerMemoryTest;

TEST_F(PackerMemory, AQuantityBeyondMemoryIsRefusedAndThePackerGoesOn) {
  // Set before the items are added, because it is AddItems, not Optimize, that must refuse here.
  packrill::OverrideAvailableMemory(std::uint64_t{64} << 20);
  OneDBin2Ptr packer = MakePacker(Class_FirstFit);
  packer.SetBinSize(10);
  EXPECT_EQ(ErrorOf([&] { packer.AddItems(kMaxInt, comfw::WideString(std::string_view("many")), 1); }),
            "Not enough memory for 2147483647 more items");
  packer.AddItems(2, comfw::WideString(std::string_view("few")), 5);
  packer.Optimize();
  // Nothing of the refused call is left: only the two items of 5 are packed, together in one bin.
  EXPECT_EQ(ValuesOf(ReadBins(packer)), (Values{{5, 5}}));
}

TEST_F(PackerMemory, APackingBeyondMemoryIsUndoneWithAClearError) {
  // Packed before the budget is cut, so there is an earlier result to fall back on: two bins with
  // 7 in each.
  OneDBin2Ptr packer = Packed(Class_BestFit, 10, {7, 7});
  packer.AddItems(1000, comfw::WideString(std::string_view("big")), 11);
  // Room for the 1002 placements and some hundreds of bins, not the 1002 needed.
  packrill::OverrideAvailableMemory(12'000);
  EXPECT_EQ(ErrorOf([&] { packer.Optimize(); }), "Not enough memory to pack 1002 items");
  // The failed packing leaves the earlier bins and their waste as they were: 14 of 20 used, 30
  // percent empty.
  EXPECT_EQ(packer.BinCount(), 2);
  EXPECT_DOUBLE_EQ(packer.PercentWaste(), 30.0);
  // Without an override the real memory is measured again, and the same packer can do what it just
  // refused.
  packrill::OverrideAvailableMemory(std::nullopt);
  packer.Optimize();
  // Two bins from the first packing, two more for the sevens placed again, as 7 + 7 is over 10,
  // and one for each of the 1000 items larger than a bin.
  EXPECT_EQ(packer.BinCount(), 2 + 2 + 1000);
  harness::Bins bins = ReadBins(packer);
  // Bins 0 and 1 come from the first packing, 2 and 3 from the second, so a seven in bin 0 and in
  // bin 2 shows one from each.
  EXPECT_EQ(ValuesOf(bins)[0], (std::vector<std::int32_t>{7}));
  EXPECT_EQ(ValuesOf(bins)[2], (std::vector<std::int32_t>{7}));
}

// A first packing with memory to spare, then a second of more items under a
// budget that cannot hold the 501 bins it needs: the second must keep to the
// budget it was planned for and fail whole, not open bins beyond it.
TEST_F(PackerMemory, ASecondPackingUnderASmallerBudgetFailsWholeAndThePackerGoesOn) {
  const std::uint64_t budgets[] = {12'000, 16'000};
  // A thousand ones fill one bin of 1000 exactly, so the first packing wastes nothing and its bin
  // has no room for the items placed later.
  const Values first_bins{std::vector<std::int32_t>(1000, 1)};
  for (const auto& strategy : kStrategies) {
    for (std::uint64_t budget : budgets) {
      OneDBin2Ptr packer = MakePacker(strategy.clsid);
      packer.SetBinSize(1000);
      packer.AddItems(1000, comfw::WideString(std::string_view("one")), 1);
      packer.Optimize();
      // Two items of 600 are over 1000, so each needs its own bin: 500 bins, and one more for the
      // ones placed again.
      packer.AddItems(500, comfw::WideString(std::string_view("big")), 600);
      packrill::OverrideAvailableMemory(budget);
      EXPECT_EQ(ErrorOf([&] { packer.Optimize(); }), "Not enough memory to pack 1500 items")
          << strategy.name << ", budget " << budget;
      EXPECT_EQ(packer.BinCount(), 1) << strategy.name << ", budget " << budget;
      EXPECT_DOUBLE_EQ(packer.PercentWaste(), 0.0);
      // Read back item by item, because the count and the waste alone would not show a first bin
      // that was changed.
      EXPECT_EQ(ValuesOf(ReadBins(packer)), first_bins) << strategy.name << ", budget " << budget;
      // Lifted inside the loop, so that the next packer's first packing again has memory to spare.
      packrill::OverrideAvailableMemory(std::nullopt);
      packer.Optimize();
      EXPECT_EQ(packer.BinCount(), 1 + 1 + 500) << strategy.name << ", budget " << budget;
    }
  }
}

TEST_F(PackerMemory, TheItemCountStaysWithin32Bits) {
  // A budget of 2^40 bytes, so that the refusal below comes from the item count and not from a
  // lack of memory.
  packrill::OverrideAvailableMemory(std::uint64_t{1} << 40);
  OneDBin2Ptr packer = MakePacker(Class_NextFit);
  packer.AddItems(kMaxInt - 1, comfw::WideString(std::string_view("many")), 1);
  // This brings the count to exactly 2147483647, which is still allowed; the next single item is
  // the first one refused.
  packer.AddItems(1, comfw::WideString(std::string_view("one more")), 1);
  std::string error = ErrorOf([&] { packer.AddItems(1, comfw::WideString(std::string_view("too many")), 1); });
  EXPECT_EQ(error, "Too many items: a packer holds at most 2147483647, 2147483647 are already added");
  // Optimize is not called: only the adding is tested, and until a packing there are no bins.
  EXPECT_EQ(packer.BinCount(), 0);
}

}  // namespace
