// Packrill as a client written from the interface table alone drives it:
// each strategy made by class identifier through the runtime, every
// operation of every table it answers called through the raw table in every
// state, and each answer checked for its exact status, values and message.
#include "OutsideClient.h"

#include <comfw/ComObject.h>
#include <comfw/ErrorInfoSupport.h>
#include <comfw/WideString.h>
#include <comrt/Creation.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

namespace {

using comfw::ComPtr;
using comfw::WideString;
using outside::kStrategies;
using outside::Strategy;
using outside::TakeMessage;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
const std::string kNoCapacity = "No bin capacity to measure waste against";

struct Item {
  std::u16string description;
  std::int32_t value;
  friend bool operator==(const Item&, const Item&) = default;
  friend void PrintTo(const Item& item, std::ostream* out) {
    *out << comfw::Narrow(item.description) << "=" << item.value;
  }
};
using Bins = std::vector<std::vector<Item>>;

comrt::HResult Add(IOneDBin2& packer, std::int32_t quantity, std::u16string_view description, std::int32_t value) {
  return packer.AddItems(quantity, WideString(description).Get(), value);
}

// NextBin until it answers 0, NextItem after each 1, every call answering S_OK.
Bins Walk(IOneDBin2& packer) {
  Bins bins;
  for (bool more = false; packer.NextBin(&more) == comrt::S_OK && more;) {
    auto& bin = bins.emplace_back();
    WideString description;
    std::int32_t value = 0;
    for (bool has = false; packer.NextItem(description.Out(), &value, &has) == comrt::S_OK && has;) {
      bin.push_back({std::u16string(description.View()), value});
    }
  }
  return bins;
}

// Bins of items (by their position in values), all with one description.
Bins Described(const reference::Bins& placed, const std::vector<std::int32_t>& values) {
  Bins bins;
  for (const auto& bin : placed) {
    auto& items = bins.emplace_back();
    for (std::int32_t item : bin) items.push_back({u"item", values[item]});
  }
  return bins;
}

// The bins the rule makes of these values.
Bins Expected(reference::Rule rule, std::int32_t size, const std::vector<std::int32_t>& values) {
  return Described(reference::Pack(rule, size, values), values);
}

// The share of the bins' capacity left empty, in 64-bit sums; none without capacity.
std::optional<double> WasteOf(const Bins& bins, std::int32_t size) {
  const std::int64_t capacity = static_cast<std::int64_t>(bins.size()) * size;
  if (capacity == 0) return std::nullopt;
  std::int64_t used = 0;
  for (const auto& bin : bins)
    for (const Item& item : bin) used += item.value;
  return static_cast<double>((1.0L - static_cast<long double>(used) / capacity) * 100.0L);
}

std::int32_t CountOf(IOneDBin2& packer) {
  std::int32_t count = -1;
  EXPECT_EQ(packer.BinCount(&count), comrt::S_OK) << TakeMessage();
  return count;
}

// Checks PercentWaste against the bins: the figure, or the refusal without
// capacity, which writes nothing and leaves its message.
void ExpectWaste(IOneDBin2& packer, const Bins& bins, std::int32_t size) {
  double waste = -12345.0;
  const comrt::HResult status = packer.PercentWaste(&waste);
  if (const std::optional<double> expected = WasteOf(bins, size)) {
    EXPECT_EQ(status, comrt::S_OK) << TakeMessage();
    EXPECT_DOUBLE_EQ(waste, *expected);
  } else {
    EXPECT_EQ(status, comrt::E_UNEXPECTED);
    EXPECT_EQ(TakeMessage(), kNoCapacity);
    EXPECT_EQ(waste, -12345.0) << "a refused call wrote its result";
  }
}

// The packer holds these bins: its count, its walk and its waste agree with them.
void ExpectPacked(IOneDBin2& packer, const Bins& bins, std::int32_t size) {
  EXPECT_EQ(CountOf(packer), static_cast<std::int32_t>(bins.size()));
  EXPECT_EQ(Walk(packer), bins);
  ExpectWaste(packer, bins, size);
}

class Contract : public outside::RegisteredPackrill, public testing::WithParamInterface<Strategy> {
 protected:
  ComPtr<IOneDBin2> New() { return Create(GetParam().clsid); }

  // A packer packed from these values, one AddItems each.
  ComPtr<IOneDBin2> Packed(std::int32_t size, const std::vector<std::int32_t>& values) {
    ComPtr<IOneDBin2> packer = New();
    EXPECT_EQ(packer->SetBinSize(size), comrt::S_OK);
    for (std::int32_t value : values) EXPECT_EQ(Add(*packer.Get(), 1, u"item", value), comrt::S_OK) << TakeMessage();
    EXPECT_EQ(packer->Optimize(), comrt::S_OK) << TakeMessage();
    return packer;
  }
};

std::string WithoutBlanks(const testing::TestParamInfo<Strategy>& info) {
  std::string name = info.param.name;
  std::erase(name, ' ');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Packrill, Contract, testing::ValuesIn(kStrategies), WithoutBlanks);

TEST_P(Contract, AFreshPackerAnswersEveryReadAndPacksNothingIntoNoBins) {
  ComPtr<IOneDBin2> packer = New();
  EXPECT_EQ(CountOf(*packer.Get()), 0);
  bool more = true;
  EXPECT_EQ(packer->NextBin(&more), comrt::S_OK);
  EXPECT_FALSE(more);
  WideString kept(std::u16string_view(u"kept"));
  comrt::BStr description = kept.Get();
  std::int32_t value = -7;
  bool has = true;
  EXPECT_EQ(packer->NextItem(&description, &value, &has), comrt::S_OK);
  EXPECT_FALSE(has);
  EXPECT_EQ(description, kept.Get()) << "nothing is written on 0";
  EXPECT_EQ(value, -7);
  ExpectWaste(*packer.Get(), {}, 0);
  WideString name;
  EXPECT_EQ(packer->AlgorithmName(name.Out()), comrt::S_OK);
  EXPECT_EQ(name.ToNarrow(), GetParam().name);

  EXPECT_EQ(packer->Optimize(), comrt::S_OK);
  EXPECT_EQ(CountOf(*packer.Get()), 0);
  EXPECT_EQ(Walk(*packer.Get()), Bins{});
  double waste = 0;
  ASSERT_TRUE(comrt::Failed(packer->PercentWaste(&waste)));
  EXPECT_EQ(CountOf(*packer.Get()), 0);
  EXPECT_EQ(TakeMessage(), "") << "a call that succeeds leaves no earlier failure's message";
}

TEST_P(Contract, PacksWithoutABinSizeAsSizeZeroEachItemInABinOfItsOwn) {
  ComPtr<IOneDBin2> packer = New();
  ASSERT_EQ(Add(*packer.Get(), 3, u"item", 5), comrt::S_OK);
  ASSERT_EQ(packer->Optimize(), comrt::S_OK);
  const Bins bins = Walk(*packer.Get());
  EXPECT_EQ(bins, (Bins{{{u"item", 5}}, {{u"item", 5}}, {{u"item", 5}}}));
  EXPECT_EQ(CountOf(*packer.Get()), 3);
  ExpectWaste(*packer.Get(), bins, 0);
}

// Bin sizes and values from the whole 32-bit range: the rules' bins, fits
// worked out beyond 32 bits, and the waste of whatever capacity results.
TEST_P(Contract, PacksAnySizeAndValuesOfTheWhole32BitRangeByItsRule) {
  const std::int32_t sizes[] = {0, 1, -1, kMax, kMin};
  const std::vector<std::int32_t> values[] = {
      {}, {kMax, kMax, 1, kMin, 0, -1}, {kMin, kMin, kMax, 5}, {0, 0, 0}, {1, -1, 1, -1, kMax, kMin, kMax},
  };
  for (std::int32_t size : sizes) {
    for (const auto& list : values) {
      SCOPED_TRACE("size " + std::to_string(size) + ", " + std::to_string(list.size()) + " values");
      ComPtr<IOneDBin2> packer = Packed(size, list);
      const Bins expected = Expected(GetParam().rule, size, list);
      ExpectPacked(*packer.Get(), expected, size);
    }
  }
}

// A quantity of 0 or less adds nothing; one that would take the count past
// 2^31 - 1 is refused whole, whatever memory there is, and the packer goes on.
TEST_P(Contract, QuantitiesOfZeroOrLessAddNothingAndACountPast32BitsIsRefusedWhole) {
  ComPtr<IOneDBin2> packer = New();
  ASSERT_EQ(packer->SetBinSize(10), comrt::S_OK);
  for (std::int32_t quantity : {0, -1, -2, kMin}) {
    EXPECT_EQ(Add(*packer.Get(), quantity, u"none", 1), comrt::S_OK) << quantity;
  }
  ASSERT_EQ(Add(*packer.Get(), 5, u"item", 4), comrt::S_OK);
  for (std::int32_t quantity : {kMax - 4, kMax}) {
    EXPECT_EQ(Add(*packer.Get(), quantity, u"many", 1), comrt::E_UNEXPECTED) << quantity;
    EXPECT_EQ(TakeMessage(), "Too many items: a packer holds at most 2147483647, 5 are already added");
  }
  ASSERT_EQ(packer->Optimize(), comrt::S_OK);
  EXPECT_EQ(Walk(*packer.Get()), Expected(GetParam().rule, 10, {4, 4, 4, 4, 4}));
}

// Descriptions cross as runtime strings of any length and content; what
// UTF-8 cannot hold (an unpaired surrogate) is dropped, the rest kept exactly.
TEST_P(Contract, DescriptionsOfAnyLengthAndContentComeBackAsStored) {
  struct Case {
    const char* name;
    std::u16string text;
    std::u16string back;
  };
  const std::u16string huge(1 << 20, u'x');
  const Case cases[] = {
      {"empty", u"", u""},
      {"one unit", u"a", u"a"},
      {"a mebi-unit", huge, huge},
      {"zero units inside", std::u16string(u"a\0b\0", 4), std::u16string(u"a\0b\0", 4)},
      {"a pair", u"\U0001F4E6", u"\U0001F4E6"},
      {"a high surrogate alone", u"a\xD800z", u"az"},
      {"a low surrogate first", u"\xDC00z", u"z"},
      {"a high surrogate last", u"a\xDBFF", u"a"},
      {"a pair reversed", u"\xDC00\xD800", u""},
      {"noncharacters and a mark", u"\uFFFF\uFFFE\uFEFF", u"\uFFFF\uFFFE\uFEFF"},
  };
  ComPtr<IOneDBin2> packer = New();
  ASSERT_EQ(packer->SetBinSize(0), comrt::S_OK);
  for (const Case& c : cases) ASSERT_EQ(Add(*packer.Get(), 1, c.text, 1), comrt::S_OK) << c.name;
  ASSERT_EQ(packer->AddItems(1, nullptr, 1), comrt::S_OK) << "null is an empty description";
  ASSERT_EQ(packer->Optimize(), comrt::S_OK);
  const Bins bins = Walk(*packer.Get());
  ASSERT_EQ(bins.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(bins[i], (std::vector<Item>{{cases[i].back, 1}})) << cases[i].name;
  }
  EXPECT_EQ(bins.back(), (std::vector<Item>{{u"", 1}}));
}

// The cursors move forward only: nothing to read before the first NextBin of
// a packing, and 0 for ever past the last bin and past a bin's last item.
TEST_P(Contract, TheWalkAnswersZeroBeforeTheFirstBinAndPastEveryEndAndWritesNothing) {
  ComPtr<IOneDBin2> packer = Packed(10, {6, 6});
  WideString kept(std::u16string_view(u"kept"));
  auto expect_no_item = [&](const char* where) {
    comrt::BStr description = kept.Get();
    std::int32_t value = -7;
    bool has = true;
    EXPECT_EQ(packer->NextItem(&description, &value, &has), comrt::S_OK) << where;
    EXPECT_FALSE(has) << where;
    EXPECT_EQ(description, kept.Get()) << where;
    EXPECT_EQ(value, -7) << where;
  };
  auto next_bin = [&] {
    bool more = false;
    EXPECT_EQ(packer->NextBin(&more), comrt::S_OK);
    return more;
  };
  expect_no_item("before the first bin");
  for (int bin = 0; bin < 2; ++bin) {
    ASSERT_TRUE(next_bin());
    WideString description;
    std::int32_t value = 0;
    bool has = false;
    ASSERT_EQ(packer->NextItem(description.Out(), &value, &has), comrt::S_OK);
    EXPECT_TRUE(has);
    EXPECT_EQ(value, 6);
    for (int again = 0; again < 3; ++again) expect_no_item("past the bin's last item");
  }
  for (int again = 0; again < 3; ++again) {
    EXPECT_FALSE(next_bin());
    expect_no_item("past the last bin");
  }
  EXPECT_EQ(CountOf(*packer.Get()), 2);
}

// A packing after the first places every item again, among the bins there
// already (Next Fit after them); so do items added after a packing.
TEST_P(Contract, EveryOptimizePlacesAllItemsAgainAmongTheBinsThere) {
  const std::vector<std::int32_t> first{4, 5, 7, kMax, -3};
  const std::vector<std::int32_t> added{2, 1};
  ComPtr<IOneDBin2> packer = Packed(10, first);
  ASSERT_EQ(packer->Optimize(), comrt::S_OK);
  for (std::int32_t value : added) ASSERT_EQ(Add(*packer.Get(), 1, u"item", value), comrt::S_OK);
  ASSERT_EQ(packer->Optimize(), comrt::S_OK);

  reference::Bins placed;
  std::vector<std::int64_t> totals;
  std::vector<std::int32_t> all = first;
  reference::PackInto(GetParam().rule, 10, first, placed, totals);
  reference::PackInto(GetParam().rule, 10, first, placed, totals);
  all.insert(all.end(), added.begin(), added.end());
  reference::PackInto(GetParam().rule, 10, all, placed, totals);
  const Bins expected = Described(placed, all);
  ExpectPacked(*packer.Get(), expected, 10);
}

// A call given no place for its result is refused with its own message,
// writes nothing and moves no cursor.
TEST_P(Contract, ACallWithoutAPlaceForItsResultIsRefusedAndChangesNothing) {
  struct Call {
    const char* message;
    std::function<comrt::HResult(IOneDBin2&)> call;
  };
  const Call calls[] = {
      {"NextBin: no place for the result", [](IOneDBin2& p) { return p.NextBin(nullptr); }},
      {"NextItem: no place for the result",
       [](IOneDBin2& p) {
         std::int32_t value = 0;
         bool has = false;
         return p.NextItem(nullptr, &value, &has);
       }},
      {"NextItem: no place for the result",
       [](IOneDBin2& p) {
         comrt::BStr description = nullptr;
         bool has = false;
         return p.NextItem(&description, nullptr, &has);
       }},
      {"NextItem: no place for the result",
       [](IOneDBin2& p) {
         comrt::BStr description = nullptr;
         std::int32_t value = 0;
         return p.NextItem(&description, &value, nullptr);
       }},
      {"AlgorithmName: no place for the result", [](IOneDBin2& p) { return p.AlgorithmName(nullptr); }},
      {"BinCount: no place for the result", [](IOneDBin2& p) { return p.BinCount(nullptr); }},
      {"PercentWaste: no place for the result", [](IOneDBin2& p) { return p.PercentWaste(nullptr); }},
      {"QueryInterface: no place for the result",
       [](IOneDBin2& p) { return p.QueryInterface(IID_IOneDBin2, nullptr); }},
      {"QueryInterface: no place for the result",
       [](IOneDBin2& p) { return p.QueryInterface(comfw::IID_ISupportErrorInfo, nullptr); }},
  };
  const Bins expected = Expected(GetParam().rule, 10, {6, 4, 7});
  for (const Call& c : calls) {
    ComPtr<IOneDBin2> packer = Packed(10, {6, 4, 7});
    Bins bins;
    for (bool more = false;;) {
      EXPECT_EQ(c.call(*packer.Get()), comrt::E_POINTER);
      EXPECT_EQ(TakeMessage(), c.message);
      if (packer->NextBin(&more) != comrt::S_OK || !more) break;
      auto& bin = bins.emplace_back();
      WideString description;
      std::int32_t value = 0;
      for (bool has = false; packer->NextItem(description.Out(), &value, &has) == comrt::S_OK && has;) {
        EXPECT_EQ(c.call(*packer.Get()), comrt::E_POINTER);
        bin.push_back({std::u16string(description.View()), value});
      }
    }
    EXPECT_EQ(bins, expected) << c.message;
    EXPECT_EQ(CountOf(*packer.Get()), static_cast<std::int32_t>(expected.size()));
  }
}

// Every table of the object answers the others and names the object by one
// base interface; what it lacks is refused with a null answer.
TEST_P(Contract, QueriesFromEitherTableAnswerTheObjectsInterfacesAndRefuseTheRest) {
  constexpr comrt::Guid kForeign{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  ComPtr<IOneDBin2> packer = New();
  ComPtr<IOneDBinProgress> progress;
  ASSERT_EQ(packer->QueryInterface(IID_IOneDBinProgress, progress.Out()), comrt::S_OK);
  ComPtr<comrt::IUnknown> identity;
  ASSERT_EQ(packer->QueryInterface(comrt::IID_IUnknown, identity.Out()), comrt::S_OK);
  const std::pair<const char*, comrt::IUnknown*> tables[] = {{"IOneDBin2", packer.Get()},
                                                             {"IOneDBinProgress", progress.Get()}};
  for (const auto& [table, from] : tables) {
    SCOPED_TRACE(table);
    for (const comrt::Guid& iid :
         {comrt::IID_IUnknown, IID_IOneDBin, IID_IOneDBin2, IID_IOneDBinProgress, comfw::IID_ISupportErrorInfo}) {
      ComPtr<comrt::IUnknown> answer;
      ASSERT_EQ(from->QueryInterface(iid, answer.Out()), comrt::S_OK);
      ComPtr<comrt::IUnknown> named;
      ASSERT_EQ(answer->QueryInterface(comrt::IID_IUnknown, named.Out()), comrt::S_OK);
      EXPECT_EQ(named, identity);
    }
    for (const comrt::Guid& iid : {kForeign, comrt::IID_IClassFactory, IID_IPackingProgress}) {
      int stale = 0;
      void* answer = &stale;
      EXPECT_EQ(from->QueryInterface(iid, &answer), comrt::E_NOINTERFACE);
      EXPECT_EQ(answer, nullptr);
    }
    EXPECT_EQ(from->QueryInterface(IID_IOneDBin2, nullptr), comrt::E_POINTER);
    EXPECT_EQ(TakeMessage(), "QueryInterface: no place for the result");
  }
  ComPtr<IOneDBin> one;
  ASSERT_EQ(packer->QueryInterface(IID_IOneDBin, one.Out()), comrt::S_OK);
  EXPECT_EQ(static_cast<void*>(one.Get()), static_cast<void*>(packer.Get())) << "one table serves both";
  ComPtr<comfw::ISupportErrorInfo> support;
  ASSERT_EQ(packer->QueryInterface(comfw::IID_ISupportErrorInfo, support.Out()), comrt::S_OK);
  for (const comrt::Guid& iid : {IID_IOneDBin, IID_IOneDBin2, IID_IOneDBinProgress}) {
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), comrt::S_OK);
  }
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(kForeign), comrt::S_FALSE);
}

// The tables share one count; the last release frees the packer, and with it
// the server's last object, so that the runtime unloads the server.
TEST_P(Contract, ReferencesOfEveryTableShareOneCountAndTheLastReleaseFreesThePacker) {
  void* raw = nullptr;
  ASSERT_EQ(comrt::CoCreateInstance(GetParam().clsid, nullptr, IID_IOneDBin2, &raw), comrt::S_OK);
  auto* packer = static_cast<IOneDBin2*>(raw);
  EXPECT_EQ(packer->AddRef(), 2u);
  void* progress = nullptr;
  ASSERT_EQ(packer->QueryInterface(IID_IOneDBinProgress, &progress), comrt::S_OK);
  auto* followed = static_cast<IOneDBinProgress*>(progress);
  EXPECT_EQ(followed->AddRef(), 4u);
  EXPECT_EQ(followed->Release(), 3u);
  EXPECT_EQ(packer->Release(), 2u);
  EXPECT_EQ(followed->Release(), 1u);
  comrt::CoFreeUnusedLibraries();
  EXPECT_TRUE(outside::IsLoaded(outside::kPackrill)) << "unloaded under a live packer";
  EXPECT_EQ(packer->Release(), 0u);
  comrt::CoFreeUnusedLibraries();
  EXPECT_FALSE(outside::IsLoaded(outside::kPackrill));
}

TEST_P(Contract, CreationRefusesAnOuterObjectAForeignInterfaceAndANullAnswerPlace) {
  constexpr comrt::Guid kForeign{0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
  ComPtr<IOneDBin2> outer = New();
  void* answer = &answer;
  EXPECT_EQ(comrt::CoCreateInstance(GetParam().clsid, outer.Get(), IID_IOneDBin2, &answer),
            comrt::CLASS_E_NOAGGREGATION);
  EXPECT_EQ(answer, nullptr);
  EXPECT_NE(TakeMessage().find("does not support aggregation"), std::string::npos);
  answer = &answer;
  EXPECT_EQ(comrt::CoCreateInstance(GetParam().clsid, nullptr, kForeign, &answer), comrt::E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  EXPECT_NE(TakeMessage().find("do not provide the interface {01234567-89AB-CDEF-0102-030405060708}"),
            std::string::npos);
  EXPECT_EQ(comrt::CoCreateInstance(GetParam().clsid, nullptr, IID_IOneDBin2, nullptr), comrt::E_POINTER);
  EXPECT_EQ(TakeMessage(), "No place was given for the answer");
}

// ---- The progress interface ----

// A sink that notes every report and answers as it is told.
class Sink : public comfw::ComObjectOf<IPackingProgress> {
 public:
  using Answer = std::function<comrt::HResult(std::int32_t placed, std::int32_t total)>;
  Sink(Answer answer, std::vector<std::pair<std::int32_t, std::int32_t>>& reports)
      : answer_(std::move(answer)), reports_(reports) {}

  comrt::HResult COMRT_CALL Placed(std::int32_t placed, std::int32_t total) override {
    reports_.emplace_back(placed, total);
    return answer_(placed, total);
  }

 private:
  Answer answer_;
  std::vector<std::pair<std::int32_t, std::int32_t>>& reports_;
};

using Reports = std::vector<std::pair<std::int32_t, std::int32_t>>;

ComPtr<IOneDBinProgress> ProgressOf(const ComPtr<IOneDBin2>& packer) {
  ComPtr<IOneDBinProgress> progress;
  EXPECT_EQ(packer->QueryInterface(IID_IOneDBinProgress, progress.Out()), comrt::S_OK);
  return progress;
}

// What a sink answers, and what the packing then answers and leaves.
struct SinkCase {
  const char* name;
  comrt::HResult answer;
  const char* sink_message;  // left as the sink's error information, or none
  comrt::HResult status;
  std::string message;
};

TEST_P(Contract, ASinkIsToldOfEachPackingAndAFailureItAnswersUndoesIt) {
  const SinkCase cases[] = {
      {"goes on", comrt::S_OK, nullptr, comrt::S_OK, ""},
      {"goes on with another success", comrt::S_FALSE, nullptr, comrt::S_OK, ""},
      {"cancels", PACKING_E_CANCELLED, nullptr, PACKING_E_CANCELLED, "Packing cancelled"},
      {"cancels with words", PACKING_E_CANCELLED, "stop!", PACKING_E_CANCELLED, "Packing cancelled"},
      {"fails", comrt::E_ACCESSDENIED, "the sink's own words", comrt::E_ACCESSDENIED, "the sink's own words"},
      {"fails without words", comrt::E_FAIL, nullptr, comrt::E_FAIL, "Unspecified error"},
  };
  for (const SinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IOneDBin2> packer = Packed(10, {6, 4, 7});
    ASSERT_EQ(Add(*packer.Get(), 2, u"item", 9), comrt::S_OK);
    Reports reports;
    auto sink = comfw::MakeComObject<IPackingProgress, Sink>(
        [&](std::int32_t, std::int32_t) {
          return c.sink_message != nullptr ? comrt::FailWith(c.answer, c.sink_message) : c.answer;
        },
        reports);
    EXPECT_EQ(ProgressOf(packer)->OptimizeWithProgress(sink.Get()), c.status);
    EXPECT_EQ(TakeMessage(), c.message);
    EXPECT_EQ(reports, (Reports{{5, 5}}));
    reference::Bins placed;
    std::vector<std::int64_t> totals;
    reference::PackInto(GetParam().rule, 10, {6, 4, 7}, placed, totals);
    if (comrt::Succeeded(c.status)) reference::PackInto(GetParam().rule, 10, {6, 4, 7, 9, 9}, placed, totals);
    const std::vector<std::int32_t> values{6, 4, 7, 9, 9};
    const Bins expected = Described(placed, values);
    ExpectPacked(*packer.Get(), expected, 10);
  }
}

TEST_P(Contract, ASinkHearsNothingOfAPackingWithoutItemsAndNullTellsNoOne) {
  ComPtr<IOneDBin2> packer = New();
  Reports reports;
  auto sink =
      comfw::MakeComObject<IPackingProgress, Sink>([](std::int32_t, std::int32_t) { return comrt::S_OK; }, reports);
  EXPECT_EQ(ProgressOf(packer)->OptimizeWithProgress(sink.Get()), comrt::S_OK);
  EXPECT_EQ(reports, Reports{}) << "a report tells of 0 < placed <= total";
  ASSERT_EQ(packer->SetBinSize(10), comrt::S_OK);
  ASSERT_EQ(Add(*packer.Get(), 3, u"item", 4), comrt::S_OK);
  EXPECT_EQ(ProgressOf(packer)->OptimizeWithProgress(nullptr), comrt::S_OK);
  EXPECT_EQ(Walk(*packer.Get()), Expected(GetParam().rule, 10, {4, 4, 4}));
}

// A sink runs inside the packing: whatever it calls on the packer, the
// packing it then cancels leaves the packer as it was before, cursors and
// bin size included, and the walk afterwards reads only bins that exist.
TEST_P(Contract, ASinkThatWalksOrResizesThePackerAndCancelsLeavesItAsItWas) {
  ComPtr<IOneDBin2> packer = Packed(10, {6, 4, 7});
  ASSERT_EQ(Add(*packer.Get(), 3, u"late", 9), comrt::S_OK);
  Reports reports;
  std::vector<std::pair<comrt::HResult, std::string>> answers;
  auto note = [&](comrt::HResult status) { answers.emplace_back(status, TakeMessage()); };
  auto sink = comfw::MakeComObject<IPackingProgress, Sink>(
      [&](std::int32_t, std::int32_t) {
        // Past the bins there before, into those the packing has opened.
        bool more = true;
        for (int bin = 0; bin < 4; ++bin) note(packer->NextBin(&more));
        WideString description;
        std::int32_t value = 0;
        bool has = false;
        note(packer->NextItem(description.Out(), &value, &has));
        note(packer->SetBinSize(1000));
        return PACKING_E_CANCELLED;
      },
      reports);
  EXPECT_EQ(ProgressOf(packer)->OptimizeWithProgress(sink.Get()), PACKING_E_CANCELLED);
  EXPECT_EQ(TakeMessage(), "Packing cancelled");
  const std::pair<comrt::HResult, std::string> refused{
      comrt::E_UNEXPECTED, "The packer is packing: its bins can be walked and sized once Optimize returns"};
  EXPECT_EQ(answers, decltype(answers)(6, refused));
  const Bins expected = Expected(GetParam().rule, 10, {6, 4, 7});
  ExpectPacked(*packer.Get(), expected, 10);
}

// What a sink reads of the packer is the packer as it stood before the
// packing, which it is again if the sink cancels: its bins, their waste and
// its name agree, however far the packing has come.
TEST_P(Contract, ASinkReadsThePackerAsItStoodBeforeThePacking) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> before;  // packed before the packing the sink follows
  };
  const Case cases[] = {{"after a packing", {6, 4, 7}}, {"before any packing", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IOneDBin2> packer = Packed(10, c.before);
    ASSERT_EQ(Add(*packer.Get(), 3, u"late", 9), comrt::S_OK);
    const Bins before = Expected(GetParam().rule, 10, c.before);
    Reports reports;
    auto sink = comfw::MakeComObject<IPackingProgress, Sink>(
        [&](std::int32_t, std::int32_t) {
          EXPECT_EQ(CountOf(*packer.Get()), static_cast<std::int32_t>(before.size()));
          ExpectWaste(*packer.Get(), before, 10);
          WideString name;
          EXPECT_EQ(packer->AlgorithmName(name.Out()), comrt::S_OK);
          EXPECT_EQ(name.ToNarrow(), GetParam().name);
          return comrt::S_OK;
        },
        reports);
    EXPECT_EQ(ProgressOf(packer)->OptimizeWithProgress(sink.Get()), comrt::S_OK) << TakeMessage();
    EXPECT_EQ(reports.size(), 1u);
    std::vector<std::int32_t> all = c.before;
    all.insert(all.end(), 3, 9);
    reference::Bins placed;
    std::vector<std::int64_t> totals;
    reference::PackInto(GetParam().rule, 10, c.before, placed, totals);
    reference::PackInto(GetParam().rule, 10, all, placed, totals);
    const Bins after = Described(placed, all);
    EXPECT_EQ(CountOf(*packer.Get()), static_cast<std::int32_t>(after.size()));
    ExpectWaste(*packer.Get(), after, 10);
  }
}

// A cancelled packing in the middle of a walk leaves the walk where it stood.
TEST_P(Contract, ACancelledPackingLeavesAWalkWhereItStood) {
  ComPtr<IOneDBin2> packer = Packed(10, {6, 4, 7});
  const Bins expected = Expected(GetParam().rule, 10, {6, 4, 7});
  bool more = false;
  ASSERT_EQ(packer->NextBin(&more), comrt::S_OK);
  WideString description;
  std::int32_t value = 0;
  bool has = false;
  ASSERT_EQ(packer->NextItem(description.Out(), &value, &has), comrt::S_OK);
  ASSERT_TRUE(has);
  ASSERT_EQ(Add(*packer.Get(), 2, u"item", 9), comrt::S_OK);
  Reports reports;
  auto sink = comfw::MakeComObject<IPackingProgress, Sink>(
      [](std::int32_t, std::int32_t) { return PACKING_E_CANCELLED; }, reports);
  ASSERT_EQ(ProgressOf(packer)->OptimizeWithProgress(sink.Get()), PACKING_E_CANCELLED);
  Bins rest{{}};
  for (bool item = false; packer->NextItem(description.Out(), &value, &item) == comrt::S_OK && item;) {
    rest.back().push_back({std::u16string(description.View()), value});
  }
  for (const auto& bin : Walk(*packer.Get())) rest.push_back(bin);
  Bins walked = expected;
  walked.front().erase(walked.front().begin());
  EXPECT_EQ(rest, walked);
}

// ---- Little memory left ----

// A packer is apartment-threaded: it answers on the thread that made it. A
// call from any other thread, started or not, is refused before it touches
// the packer, whatever it asks; the packer goes on where it stood, and a
// reference may still be let go there.
TEST_P(Contract, ACallFromAnotherThreadIsRefusedAndChangesNothing) {
  const std::string kOtherThread = "The packer was made on another thread: call it there";
  ComPtr<IOneDBin2> packer = Packed(10, {6, 4, 7});
  ComPtr<IOneDBinProgress> progress = ProgressOf(packer);
  bool more = false;
  ASSERT_EQ(packer->NextBin(&more), comrt::S_OK);
  ASSERT_TRUE(more);
  const auto calls = std::to_array<std::function<comrt::HResult()>>({
      [&] { return packer->SetBinSize(1); },
      [&] { return Add(*packer.Get(), 1, u"stray", 1); },
      [&] { return packer->Optimize(); },
      [&] { return progress->OptimizeWithProgress(nullptr); },
      [&] {
        bool result = true;
        const comrt::HResult status = packer->NextBin(&result);
        EXPECT_TRUE(result) << "a refused call wrote its result";
        return status;
      },
      [&] {
        comrt::BStr description = nullptr;
        std::int32_t value = -1;
        bool result = true;
        const comrt::HResult status = packer->NextItem(&description, &value, &result);
        EXPECT_EQ(description, nullptr);
        EXPECT_EQ(value, -1);
        return status;
      },
      [&] {
        comrt::BStr name = nullptr;
        const comrt::HResult status = packer->AlgorithmName(&name);
        EXPECT_EQ(name, nullptr);
        return status;
      },
      [&] {
        std::int32_t count = -1;
        const comrt::HResult status = packer->BinCount(&count);
        EXPECT_EQ(count, -1);
        return status;
      },
      [&] {
        double waste = -1.0;
        const comrt::HResult status = packer->PercentWaste(&waste);
        EXPECT_EQ(waste, -1.0);
        return status;
      },
  });
  for (const bool started : {true, false}) {
    std::jthread([&] {
      std::optional<test_support::ApartmentScope> apartment;
      if (started) apartment.emplace();
      for (std::size_t call = 0; call < calls.size(); ++call) {
        EXPECT_EQ(calls[call](), comrt::E_UNEXPECTED) << "call " << call;
        EXPECT_EQ(TakeMessage(), kOtherThread) << "call " << call;
      }
      ComPtr<IOneDBin2> held = packer;
      held.Reset();
    });
  }
  const Bins expected = Expected(GetParam().rule, 10, {6, 4, 7});
  Bins bins(1);
  WideString description;
  std::int32_t value = 0;
  for (bool has = false; packer->NextItem(description.Out(), &value, &has) == comrt::S_OK && has;)
    bins.front().push_back({std::u16string(description.View()), value});
  for (auto& bin : Walk(*packer.Get())) bins.push_back(std::move(bin));
  EXPECT_EQ(bins, expected);
  EXPECT_EQ(CountOf(*packer.Get()), static_cast<std::int32_t>(expected.size()));
  ExpectWaste(*packer.Get(), expected, 10);
}

// The address-space limit lowered to what the process maps now and a little
// more, for one scope: the packers' budget counts it as all there is.
class LittleMemoryLeft {
 public:
  explicit LittleMemoryLeft(std::uint64_t room) {
    getrlimit(RLIMIT_AS, &saved_);
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    rlimit lowered = saved_;
    lowered.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + room;
    lowered_ = saved_.rlim_cur == RLIM_INFINITY || lowered.rlim_cur < saved_.rlim_cur;
    if (lowered_) setrlimit(RLIMIT_AS, &lowered);
  }
  LittleMemoryLeft(const LittleMemoryLeft&) = delete;
  LittleMemoryLeft& operator=(const LittleMemoryLeft&) = delete;
  ~LittleMemoryLeft() { setrlimit(RLIMIT_AS, &saved_); }
  bool Lowered() const { return lowered_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
};

// With 4 MiB left: half a million items fit as items but not packed one to a
// bin, and 2^31 - 1 in all not at all. Each is refused with a clear
// message, the packer unchanged, and it packs once memory is back.
TEST_P(Contract, APackingTooLargeForTheMemoryLeftIsRefusedAndThePackerGoesOn) {
  constexpr std::int32_t kMany = 500'000;
  ComPtr<IOneDBin2> packer = Packed(10, {6, 4, 7});
  const Bins before = Expected(GetParam().rule, 10, {6, 4, 7});
  comrt::HResult too_many = comrt::S_OK, added = comrt::S_OK, packed = comrt::S_OK;
  std::string too_many_message, packed_message;
  {
    LittleMemoryLeft little(std::uint64_t{4} << 20);
    if (!little.Lowered()) GTEST_SKIP() << "the address-space limit is lower already";
    too_many = Add(*packer.Get(), kMax - 3, u"all", 1);
    too_many_message = TakeMessage();
    added = Add(*packer.Get(), kMany, u"big", 9);
    if (comrt::Succeeded(added)) {
      packed = packer->Optimize();
      packed_message = TakeMessage();
    }
  }
  EXPECT_EQ(too_many, comrt::E_UNEXPECTED);
  EXPECT_EQ(too_many_message, "Not enough memory for 2147483644 more items");
  ASSERT_EQ(added, comrt::S_OK) << TakeMessage();
  EXPECT_EQ(packed, comrt::E_UNEXPECTED);
  EXPECT_EQ(packed_message, "Not enough memory to pack 500003 items");
  ExpectPacked(*packer.Get(), before, 10);

  ASSERT_EQ(packer->Optimize(), comrt::S_OK) << TakeMessage();
  EXPECT_GT(CountOf(*packer.Get()), static_cast<std::int32_t>(before.size()) + kMany);
}

}  // namespace
