// The window's logic behind a view of the test's own, with the packers of
// the engine made in this process: no toolkit, no registry.
#include "BinWalk.h"
#include "DeskLogic.h"
#include "StrToInt.h"

#include <BinIntf.h>
#include <comfw/ComError.h>
#include <comfw/ComServer.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using packdesk::DeskCaption;
using packdesk::DeskEdit;
using packdesk::DeskLogic;

struct Bin {
  std::vector<std::string> items;
  // Lets EXPECT_EQ compare whole vectors of bins.
  friend bool operator==(const Bin&, const Bin&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the bins when a
// comparison fails.
void PrintTo(const Bin& bin, std::ostream* os) {
  *os << '{';
  for (const std::string& item : bin.items) *os << item << ' ';
  *os << '}';
}

// A tree's batch over the view's bins: appended at the end, taken back on Discard.
class TreeBatch {
 public:
  // Remembers how many bins were there before the batch, so that Discard removes the batch's own
  // bins and no earlier ones.
  explicit TreeBatch(std::vector<Bin>& bins) : bins_(bins), before_(bins.size()) {}
  void Reserve(std::size_t, std::size_t) {}
  void AppendBin() { bins_.emplace_back(); }
  // Needs an AppendBin before it, as back() on an empty vector is undefined.
  void AppendItem(std::u16string_view description) { bins_.back().items.push_back(comfw::Narrow(description)); }
  void Discard() { bins_.resize(before_); }

 private:
  std::vector<Bin>& bins_;
  std::size_t before_;
};

// Cancels at the given show (1 for the first), never at 0; runs a hook at each show.
class FakeProgress : public packdesk::ProgressView {
 public:
  // The list of shown texts belongs to the view and is held by reference, so a test can still read
  // it when this object is gone.
  FakeProgress(std::size_t cancelAt, std::function<void()> onShow, std::vector<std::string>& shown)
      : cancel_at_(cancelAt), on_show_(std::move(onShow)), shown_(shown) {}
  // The text is recorded before the hook runs, so a hook already finds the current show in the
  // list.
  void Show(const std::string& text, int) override {
    shown_.push_back(text);
    if (on_show_) on_show_();
  }
  // Counts the entries of the shared list, not the shows of this object: texts left from an
  // earlier run count too. Once the number is reached the answer stays true, however often it is
  // asked.
  bool CancelChosen() override { return cancel_at_ != 0 && shown_.size() >= cancel_at_; }

 private:
  std::size_t cancel_at_;
  std::function<void()> on_show_;
  std::vector<std::string>& shown_;
};

// What the user would have seen of the window.
class FakeView : public packdesk::DeskView {
 public:
  std::string EditText(DeskEdit edit) const override { return edits.at(edit); }
  void FocusQuantity() override { ++focused; }
  void SetCaption(DeskCaption caption, const std::string& text) override { captions[caption] = text; }
  // Copies the captions at the time of the call; the returned function puts that copy back. It
  // holds a plain pointer to the view and must not outlive it.
  std::function<void()> KeepCaptions() override {
    return [this, kept = captions] { captions = kept; };
  }
  void DisableButtons() override { buttonsEnabled = false; }
  std::string DecimalSeparator() const override { return separator; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Beep() override { ++beeps; }
  std::unique_ptr<packdesk::ProgressView> MakeProgressView() override {
    // cancelAt and onShow are copied here, so a test has to set them before the run makes its
    // progress view.
    return std::make_unique<FakeProgress>(cancelAt, onShow, shown);
  }
  // Runs the program's own WalkBins into the view's bins, so the tests cover that walk and its
  // progress reports, with only the tree replaced.
  void FillTree(OneDBin2Ptr& packer, std::size_t items, packdesk::RunProgress* progress) override {
    TreeBatch batch(bins);
    packdesk::WalkBins(packer, batch, items, progress);
  }

  std::map<DeskEdit, std::string> edits{{DeskEdit::Quantity, "1"},
                                        {DeskEdit::Description, "Description"},
                                        {DeskEdit::Value, "100"},
                                        {DeskEdit::BinSize, "1000"}};
  std::map<DeskCaption, std::string> captions{{DeskCaption::Algorithm, DeskLogic::kAlgorithmAtStart},
                                              {DeskCaption::Waste, DeskLogic::kWasteAtStart}};
  std::string separator = ".";
  std::vector<std::string> messages;
  std::vector<Bin> bins;
  int beeps = 0;
  int focused = 0;
  bool buttonsEnabled = true;
  std::size_t cancelAt = 0;
  std::function<void()> onShow;
  std::vector<std::string> shown;
};

// A packer of the engine in this process, as the registry would give it.
comfw::ComPtr<comrt::IUnknown> EnginePacker(const comrt::Guid& clsid) {
  comfw::ComPtr<comrt::IClassFactory> factory;
  comfw::OleCheck(comfw::ComServer().GetClassObject(clsid, comrt::IID_IClassFactory, factory.Out()));
  comfw::ComPtr<comrt::IUnknown> packer;
  comfw::OleCheck(factory->CreateInstance(nullptr, comrt::IID_IUnknown, packer.Out()));
  return packer;
}

struct Entry {
  std::string quantity;
  std::string description;
  std::string value;
};

class Desk : public ::testing::Test {
 protected:
  Desk() { desk_.SetPackerMaker(EnginePacker); }

  // Types the three fields and clicks Add. The bin size is left alone, so it stays at the view's
  // 1000 unless a test sets it. A conversion error passes through to the caller.
  void Add(const Entry& entry) {
    view_.edits[DeskEdit::Quantity] = entry.quantity;
    view_.edits[DeskEdit::Description] = entry.description;
    view_.edits[DeskEdit::Value] = entry.value;
    desk_.btnAddClick();
  }

  void AddAll(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) Add(entry);
  }

  // Must be declared before desk_, which is constructed with it: members are built in the order of
  // their declaration and destroyed in reverse.
  FakeView view_;
  DeskLogic desk_{view_};
};

TEST_F(Desk, AnEntryIsStoredInTheNextSlotWithABeepAndTheFocusOnQuantity) {
  // The texts mix a blank-padded negative, a plus sign, an empty description, a double space and
  // the least 32-bit value, so the numbers must go through StrToInt while the descriptions stay
  // untouched.
  const std::vector<Entry> entries{{"2", "steel", "600"}, {" -3 ", "", "+7"}, {"50", "Zinc  bar", "-2147483648"}};
  for (std::size_t k = 0; k < entries.size(); ++k) {
    Add(entries[k]);
    EXPECT_EQ(desk_.FItemCount, static_cast<int>(k + 1));
    EXPECT_EQ(desk_.FQuantities[k], packdesk::StrToInt(entries[k].quantity));
    EXPECT_EQ(desk_.FDescriptions[k], entries[k].description) << "the description is taken as typed";
    EXPECT_EQ(desk_.FValues[k], packdesk::StrToInt(entries[k].value));
  }
  EXPECT_EQ(view_.beeps, 3);
  EXPECT_EQ(view_.focused, 3);
  EXPECT_TRUE(view_.messages.empty());
}

TEST_F(Desk, TheEleventhEntryAndEachAfterShowTheLimitAndChangeNothing) {
  for (int k = 1; k <= DeskLogic::kMaxEntries; ++k) Add({std::to_string(k), "item " + std::to_string(k), "10"});
  // These are copies taken while the desk is full, to compare with the slots after the two refused
  // clicks.
  const auto quantities = desk_.FQuantities;
  const auto descriptions = desk_.FDescriptions;
  const auto values = desk_.FValues;
  for (int click = 0; click < 2; ++click) Add({"99", "more", "99"});
  EXPECT_EQ(desk_.FItemCount, DeskLogic::kMaxEntries);
  EXPECT_EQ(desk_.FQuantities, quantities);
  EXPECT_EQ(desk_.FDescriptions, descriptions);
  EXPECT_EQ(desk_.FValues, values);
  EXPECT_EQ(view_.messages, std::vector<std::string>(2, "This demo does not accept more than 10 items."));
  // Ten beeps for the ten stored entries; the refused clicks add none.
  EXPECT_EQ(view_.beeps, DeskLogic::kMaxEntries);
}

struct BadEntry {
  const char* name;
  Entry entry;
  std::int32_t quantity;  // what the slot holds afterwards
  std::string description;
  const char* message;
};

void PrintTo(const BadEntry& bad, std::ostream* os) { *os << bad.name; }

class DeskBadEntry : public Desk, public ::testing::WithParamInterface<BadEntry> {};

// The slot stays in use with what was stored before the error.
TEST_P(DeskBadEntry, EndsAtTheConversionWithTheSlotInUse) {
  const BadEntry& bad = GetParam();
  try {
    Add(bad.entry);
    FAIL() << "no conversion error";
  } catch (const packdesk::EConvertError& error) {
    EXPECT_STREQ(error.what(), bad.message);
  }
  // The count goes up before anything is converted, and the fields are then stored in the order
  // quantity, description, value. So "two" leaves an empty slot, while {"4", "bolt", "1.5"} leaves
  // 4 and "bolt" with the value 0.
  EXPECT_EQ(desk_.FItemCount, 1);
  EXPECT_EQ(desk_.FQuantities[0], bad.quantity);
  EXPECT_EQ(desk_.FDescriptions[0], bad.description);
  EXPECT_EQ(desk_.FValues[0], 0);
  // The beep and the move of the focus belong to a completed entry, so neither may happen here.
  EXPECT_EQ(view_.beeps, 0);
  EXPECT_EQ(view_.focused, 0);
}

// The last argument names the cases in the test output; GoogleTest accepts only letters, digits
// and underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeskBadEntry,
    ::testing::Values(BadEntry{"BadQuantity", {"two", "bolt", "5"}, 0, "", "'two' is not a valid integer value"},
                      BadEntry{"BadValue", {"4", "bolt", "1.5"}, 4, "bolt", "'1.5' is not a valid integer value"},
                      BadEntry{"EmptyValue", {"4", "nut", ""}, 4, "nut", "'' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.name); });

// The input of one run, then what the window must show after it: the winning strategy, its waste
// and its bins in order.
struct WorkedRun {
  const char* name;
  std::vector<Entry> entries;
  std::string binSize;
  std::string separator;
  std::string algorithm;
  std::string waste;
  std::vector<Bin> bins;
};

void PrintTo(const WorkedRun& run, std::ostream* os) { *os << run.name; }

class DeskWorkedRun : public Desk, public ::testing::WithParamInterface<WorkedRun> {};

TEST_P(DeskWorkedRun, ShowsTheBestStrategyItsWasteAndItsBinsAndDisablesBoth) {
  const WorkedRun& run = GetParam();
  AddAll(run.entries);
  view_.edits[DeskEdit::BinSize] = run.binSize;
  view_.separator = run.separator;
  desk_.btnOptimizeClick();
  // The streamed messages[0] is evaluated only when the check fails, that is when there is a
  // message to index.
  EXPECT_TRUE(view_.messages.empty()) << view_.messages[0];
  EXPECT_EQ(view_.captions[DeskCaption::Algorithm], run.algorithm);
  EXPECT_EQ(view_.captions[DeskCaption::Waste], run.waste);
  EXPECT_EQ(view_.bins, run.bins);
  EXPECT_FALSE(view_.buttonsEnabled);
  ASSERT_TRUE(desk_.FBestBin);
  EXPECT_EQ(desk_.FBestBin.AlgorithmName().ToNarrow(), run.algorithm);
  EXPECT_EQ(view_.shown, std::vector<std::string>{}) << "a quick run shows no progress";
}

// Waste is the empty share of all bins used. Values 600, 600 and 500 take three bins of 1000, so
// 1300 of 3000 is empty: 43.33%. With 500, 700, 200 both Next Fit and First Fit use two bins and
// leave 30%, and a tie keeps the earlier strategy. With 600, 500, 400, 300 Next Fit needs three
// bins (40%) and First Fit two (10%), so First Fit wins. A value of 1500 in a bin of 1000
// overfills it, hence -50%.
INSTANTIATE_TEST_SUITE_P(
    Examples, DeskWorkedRun,
    ::testing::Values(
        WorkedRun{"EqualWasteKeepsNextFit",
                  {{"2", "a", "600"}, {"1", "b", "500"}},
                  "1000",
                  ".",
                  "Next Fit",
                  "43.33% waste",
                  {{{"a"}}, {{"a"}}, {{"b"}}}},
        WorkedRun{"FirstFitGroupsOtherwiseButNextFitStays",
                  {{"1", "x", "500"}, {"1", "y", "700"}, {"1", "z", "200"}},
                  "1000",
                  ",",
                  "Next Fit",
                  "30,00% waste",
                  {{{"x"}}, {{"y", "z"}}}},
        WorkedRun{
            "NoRoomLeft", {{"2", "full", "1000"}}, "1000", ".", "Next Fit", "0.00% waste", {{{"full"}}, {{"full"}}}},
        WorkedRun{
            "AnItemLargerThanTheBin", {{"1", "big", "1500"}}, "1000", ".", "Next Fit", "-50.00% waste", {{{"big"}}}},
        WorkedRun{"FirstFitFillsTheGapsAndBestFitDoesNoBetter",
                  {{"1", "p", "600"}, {"1", "q", "500"}, {"1", "r", "400"}, {"1", "s", "300"}},
                  " 1000 ",
                  ".",
                  "First Fit",
                  "10.00% waste",
                  {{{"p", "r"}}, {{"q", "s"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Desk, ARunWhereNoStrategyQualifiesSaysSoAndKeepsTheWindowAsItWas) {
  // Three items of value 0 leave their bin wholly empty. That is 100% waste, and a strategy must
  // stay below 100% to be taken.
  Add({"3", "nothing", "0"});
  desk_.btnOptimizeClick();
  EXPECT_EQ(view_.messages,
            std::vector<std::string>{"No strategy left less than 100% of the bins empty; nothing to show."});
  EXPECT_EQ(view_.captions[DeskCaption::Algorithm], DeskLogic::kAlgorithmAtStart);
  EXPECT_EQ(view_.captions[DeskCaption::Waste], DeskLogic::kWasteAtStart);
  EXPECT_TRUE(view_.bins.empty());
  EXPECT_TRUE(view_.buttonsEnabled);
  EXPECT_FALSE(desk_.FBestBin);
}

TEST_F(Desk, ABadBinSizeEndsTheRunWithTheButtonsEnabledAndALaterRunStartsAgain) {
  Add({"2", "a", "600"});
  // The last two characters are capital letters O, not zeros, so the conversion raises an error.
  view_.edits[DeskEdit::BinSize] = "10OO";
  EXPECT_THROW(desk_.btnOptimizeClick(), packdesk::EConvertError);
  EXPECT_EQ(view_.captions[DeskCaption::Algorithm], DeskLogic::kAlgorithmAtStart);
  EXPECT_TRUE(view_.bins.empty());
  EXPECT_TRUE(view_.buttonsEnabled);
  // A run that ends by an exception must still clear its running state; otherwise the second click
  // below would be ignored as one made during a run.
  EXPECT_FALSE(desk_.Running());

  view_.edits[DeskEdit::BinSize] = "1000";
  desk_.btnOptimizeClick();
  EXPECT_EQ(view_.captions[DeskCaption::Algorithm], "Next Fit");
  EXPECT_EQ(view_.bins.size(), 2u);
}

TEST_F(Desk, AStrategyThatCannotBeMadeEndsTheRunWithTheEarlierOneHeld) {
  Add({"2", "a", "600"});
  const comfw::ComError missing(comrt::REGDB_E_CLASSNOTREG, "Class not registered");
  // Next Fit is tried first and succeeds; the failure comes when First Fit is made. The lambda
  // refers to the local error object, so it may be called only within this test.
  desk_.SetPackerMaker([&](const comrt::Guid& clsid) {
    if (clsid == Class_FirstFit) throw missing;
    return EnginePacker(clsid);
  });
  try {
    desk_.btnOptimizeClick();
    FAIL() << "no error";
  } catch (const comfw::ComError& error) {
    EXPECT_EQ(error.Status(), comrt::REGDB_E_CLASSNOTREG);
  }
  ASSERT_TRUE(desk_.FBestBin);
  // Unlike a cancel, an error leaves the best packer found so far in place, though its results
  // were not shown.
  EXPECT_EQ(desk_.FBestBin.AlgorithmName().ToNarrow(), "Next Fit");
  EXPECT_EQ(view_.captions[DeskCaption::Waste], DeskLogic::kWasteAtStart);
  EXPECT_TRUE(view_.buttonsEnabled);
}

// Enough items for the tree's walk to report, on a clock a second later at each look.
class DeskLongRun : public Desk {
 protected:
  static constexpr int kItems = 3 * static_cast<int>(packdesk::kItemsPerReport);

  DeskLongRun() {
    // Two bricks of 500 fill a bin of 1000, so the tree gets kItems / 2 bins.
    Add({std::to_string(kItems), "brick", "500"});
    // The lambda keeps its own time and moves it on by a second at each call, so progress falls
    // due without any real waiting.
    desk_.SetRunClock(
        [now = std::chrono::steady_clock::time_point{}]() mutable { return now += std::chrono::seconds(1); });
  }
};

TEST_F(DeskLongRun, ShowsEachPartAndASecondClickStartsNoSecondRun) {
  int clicks = 0;
  // Clicks Optimize again from inside the running one, at each show. If that click started a run,
  // its own shows would click again in turn, and the tree would receive more bins than one run
  // makes.
  view_.onShow = [&] {
    ++clicks;
    desk_.btnOptimizeClick();
  };
  desk_.btnOptimizeClick();
  ASSERT_FALSE(view_.shown.empty());
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves the rest of the text open.
  EXPECT_EQ(view_.shown.front().rfind("Next Fit, strategy 1 of 3", 0), 0u) << view_.shown.front();
  EXPECT_EQ(view_.shown.back().rfind("Filling the tree with the bins of Next Fit", 0), 0u) << view_.shown.back();
  EXPECT_GT(clicks, 0);
  EXPECT_EQ(view_.bins.size(), static_cast<std::size_t>(kItems / 2));
  EXPECT_EQ(view_.captions[DeskCaption::Algorithm], "Next Fit");
  EXPECT_FALSE(view_.buttonsEnabled);
  EXPECT_FALSE(desk_.Running());
}

// A cancel anywhere puts back what the run changed, also a caption shown
// before: in each packing, as the tree begins and while it fills.
TEST_F(DeskLongRun, ACancelInAnyPartLeavesTheWindowAsBeforeTheRun) {
  // All rounds use the same desk, so each also shows that a cancelled run lets the next one start.
  for (std::size_t cancelAt : {1u, 3u, 6u, 10u, 13u, 14u, 16u}) {
    SCOPED_TRACE(cancelAt);
    // The fake progress counts the entries of this list; without clearing it, the shows of the
    // round before would trigger the cancel too early.
    view_.shown.clear();
    view_.cancelAt = cancelAt;
    // Differs from the caption at the start, so a run that reset the caption instead of restoring
    // it would fail here.
    view_.captions[DeskCaption::Algorithm] = "shown before";
    desk_.btnOptimizeClick();
    EXPECT_EQ(view_.captions[DeskCaption::Algorithm], "shown before");
    EXPECT_EQ(view_.captions[DeskCaption::Waste], DeskLogic::kWasteAtStart);
    EXPECT_TRUE(view_.bins.empty());
    EXPECT_TRUE(view_.buttonsEnabled);
    EXPECT_FALSE(desk_.FBestBin);
    EXPECT_EQ(desk_.FBestWaste, 0.0);
    EXPECT_TRUE(view_.messages.empty());
    // Proves that the run got as far as the show where it was to be cancelled.
    EXPECT_GE(view_.shown.size(), cancelAt);
  }
}

}  // namespace
