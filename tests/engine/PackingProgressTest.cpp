// A packing followed through IOneDBinProgress, and ended early by its sink.
#include "PackerHarness.h"
#include "ProgressReport.h"

#include <comfw/ComError.h>

#include <string>
#include <vector>

namespace {

using harness::Call;
using harness::FailingAt;
using harness::kStrategies;
using harness::MakePacker;
using harness::PackerTest;
using harness::ReadBins;
using harness::Script;
using harness::ScriptedSink;

// Packs through IOneDBinProgress with scripted sinks and compares the result with what a plain
// Optimize makes of the same items on a second packer. Filled supplies the items, PackFollowed
// runs the packing and reads its failure, and PackedBins gives the bins to expect. The tests cover
// when the sink is called, what a cancel or another failure leaves behind, a null sink, the
// lifetime of the sink, and a sink that calls back into the packer. Call counts are worked out
// from the engine's own interval, so they follow it if it changes.
constexpr std::int32_t kInterval = packrill::ProgressReport::kInterval;

// The halves round so that an odd count gets one more small item: 5 items are two of 60 and three
// of 30. In a bin of 100 a big item leaves room for one small one, and two big ones never share.
OneDBin2Ptr Filled(const comrt::Guid& clsid, std::int32_t items) {
  OneDBin2Ptr packer = MakePacker(clsid);
  packer.SetBinSize(100);
  packer.AddItems(items / 2, comfw::WideString(std::string_view("big")), 60);
  packer.AddItems(items - items / 2, comfw::WideString(std::string_view("small")), 30);
  return packer;
}

// Packs with a sink that follows the script; answers Optimize's status and message.
std::pair<comrt::HResult, std::string> PackFollowed(const OneDBin2Ptr& packer, Script& script) {
  // The message is read right after the status, before another call on the packer can replace the
  // thread's error information.
  const comrt::HResult status = harness::OptimizeFollowed(packer, script);
  return {status, comrt::Failed(status) ? comfw::FailureMessage(status) : std::string()};
}

// Uses a packer of its own, so nothing done to the packer under test can reach the expected bins.
harness::Bins PackedBins(const comrt::Guid& clsid, std::int32_t items) {
  OneDBin2Ptr packer = Filled(clsid, items);
  packer.Optimize();
  return ReadBins(packer);
}

using PackingProgress = PackerTest;

TEST_F(PackingProgress, TheSinkHearsOfEveryIntervalAndOfTheLastPlacement) {
  struct Case {
    std::int32_t items;
    std::vector<std::int32_t> told;
  };
  // The last placement is told once even when it falls on an interval: kInterval items give one
  // call, kInterval + 1 give two. Without items there is no call.
  const Case cases[] = {
      {0, {}},
      {1, {1}},
      {kInterval - 1, {kInterval - 1}},
      {kInterval, {kInterval}},
      {kInterval + 1, {kInterval, kInterval + 1}},
      {3 * kInterval + 5, {kInterval, 2 * kInterval, 3 * kInterval, 3 * kInterval + 5}},
  };
  for (const auto& strategy : kStrategies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(strategy.name) + ", " + std::to_string(c.items) + " items");
      OneDBin2Ptr packer = Filled(strategy.clsid, c.items);
      Script script;
      EXPECT_EQ(PackFollowed(packer, script).first, comrt::S_OK);
      std::vector<Call> expected;
      // Each call carries the number placed so far and the total, which stays the same throughout.
      for (std::int32_t placed : c.told) expected.push_back({placed, c.items});
      EXPECT_EQ(script.calls, expected);
      EXPECT_EQ(ReadBins(packer), PackedBins(strategy.clsid, c.items));
    }
  }
}

TEST_F(PackingProgress, ACancelUndoesThePackingAndTheNextOneWorks) {
  constexpr std::int32_t kItems = 2 * kInterval + 7;  // told three times
  for (const auto& strategy : kStrategies) {
    // The calls come after kInterval, 2 * kInterval and 2 * kInterval + 7 placements, so the third
    // cancel arrives with every item already placed and must still undo them all.
    for (std::size_t cancel_at : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(strategy.name) + ", cancelled at call " + std::to_string(cancel_at));
      OneDBin2Ptr packer = Filled(strategy.clsid, kItems);
      Script script = FailingAt(cancel_at);
      const auto [status, message] = PackFollowed(packer, script);
      EXPECT_EQ(status, PACKING_E_CANCELLED);
      EXPECT_EQ(message, "Packing cancelled");
      EXPECT_EQ(script.calls.size(), cancel_at) << "the packing went on after the cancel";
      EXPECT_EQ(packer.BinCount(), 0);
      EXPECT_FALSE(packer.NextBin());

      // The items must have survived the cancel, and no bin or total of the cancelled packing may
      // show in the new one.
      packer.Optimize();
      EXPECT_EQ(ReadBins(packer), PackedBins(strategy.clsid, kItems));
    }
  }
}

TEST_F(PackingProgress, ACancelledSecondPackingLeavesTheFirstAsItWas) {
  for (const auto& strategy : kStrategies) {
    SCOPED_TRACE(strategy.name);
    OneDBin2Ptr packer = Filled(strategy.clsid, 5);
    packer.Optimize();
    // Under each strategy the five items fill three bins with 210 of 300, a waste of about 30
    // percent. It is compared exactly below, so the cancel must bring back the very same totals
    // and bin count.
    const double waste = packer.PercentWaste();
    // At least kInterval items to place guarantee the sink a call at which it can cancel.
    packer.AddItems(kInterval, comfw::WideString(std::string_view("more")), 10);
    Script script = FailingAt(1);
    EXPECT_EQ(PackFollowed(packer, script).first, PACKING_E_CANCELLED);
    EXPECT_EQ(packer.PercentWaste(), waste);
    EXPECT_EQ(ReadBins(packer), PackedBins(strategy.clsid, 5));
  }
}

TEST_F(PackingProgress, ASinksOtherFailureEndsThePackingWithItsStatusAndMessage) {
  struct Case {
    comrt::HResult failure;
    std::string message;
    std::string expected;
  };
  // A sink's own message is passed on, and an empty one gives way to the status's standard text. A
  // cancel reads the same whatever the sink said.
  const Case cases[] = {
      {comrt::E_OUTOFMEMORY, "No room for the progress", "No room for the progress"},
      {comrt::E_FAIL, "", comrt::StatusMessage(comrt::E_FAIL)},
      {PACKING_E_CANCELLED, "the sink's own words", "Packing cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    OneDBin2Ptr packer = Filled(Class_BestFit, 10);
    Script script = FailingAt(1, c.failure, c.message);
    EXPECT_EQ(PackFollowed(packer, script), std::make_pair(c.failure, c.expected));
    EXPECT_EQ(packer.BinCount(), 0);
    // The packer goes on.
    EXPECT_NO_THROW(packer.Optimize());
  }
}

TEST_F(PackingProgress, WithoutASinkItPacksAsOptimizeDoes) {
  for (const auto& strategy : kStrategies) {
    OneDBin2Ptr packer = Filled(strategy.clsid, kInterval + 3);
    // A null sink is a valid argument: the packing runs with nobody to tell.
    EXPECT_EQ(harness::ProgressOf(packer)->OptimizeWithProgress(nullptr), comrt::S_OK);
    EXPECT_EQ(ReadBins(packer), PackedBins(strategy.clsid, kInterval + 3)) << strategy.name;
  }
}

TEST_F(PackingProgress, TheInterfaceIsAnsweredBesideTheOthersAndKeepsNoSink) {
  for (const auto& strategy : kStrategies) {
    SCOPED_TRACE(strategy.name);
    OneDBin2Ptr packer = Filled(strategy.clsid, 3);
    comfw::ComPtr<IOneDBinProgress> progress = harness::ProgressOf(packer);
    // Each table names the object by the same base interface and reaches the others.
    comfw::ComPtr<comrt::IUnknown> from_packer;
    comfw::ComPtr<comrt::IUnknown> from_progress;
    comfw::ComPtr<IOneDBin2> back;
    // COM identity: asking for IUnknown through any interface of one object must give the same
    // pointer, which makes the comparison below meaningful.
    ASSERT_EQ(packer.Interface()->QueryInterface(comrt::IID_IUnknown, from_packer.Out()), comrt::S_OK);
    ASSERT_EQ(progress->QueryInterface(comrt::IID_IUnknown, from_progress.Out()), comrt::S_OK);
    ASSERT_EQ(progress->QueryInterface(IID_IOneDBin2, back.Out()), comrt::S_OK);
    EXPECT_EQ(from_packer, from_progress);
    EXPECT_EQ(back, packer.Interface());
    comfw::ComPtr<IPackingProgress> not_a_sink;
    // The packer calls a sink but is not one itself, so it must not answer for the sink's
    // interface.
    EXPECT_EQ(progress->QueryInterface(IID_IPackingProgress, not_a_sink.Out()), comrt::E_NOINTERFACE);

    // Counted before the sink exists. PackFollowed's sink should be gone when it returns, so a
    // higher count means that a reference was kept.
    const std::int32_t live = comfw::ComServer().ObjectCount();
    Script script;
    EXPECT_EQ(PackFollowed(packer, script).first, comrt::S_OK);
    EXPECT_EQ(comfw::ComServer().ObjectCount(), live) << "the packer kept the sink";
    // 60 + 30 makes 90 and the last 30 would make 120, so it opens a second bin under each
    // strategy.
    EXPECT_EQ(packer.BinCount(), 2);
  }
}

// A sink that calls back into the packer being packed.
class ReenteringSink : public comfw::ComObjectOf<IPackingProgress> {
 public:
  // Holds a plain pointer and a reference, so the packer and the answers must outlive the sink;
  // the test declares both before it.
  ReenteringSink(IOneDBin2* packer, std::vector<std::string>& answers) : packer_(packer), answers_(answers) {}

  // Tries the three calls that would change the packing, then one that only reads. It answers S_OK
  // so that the outer packing runs to its end.
  comrt::HResult COMRT_CALL Placed(std::int32_t, std::int32_t) override {
    Note(packer_->AddItems(1, comfw::WideString(std::string_view("late")).Get(), 1));
    Note(packer_->Optimize());
    Note(harness::ProgressOf(OneDBin2Ptr(comfw::ComPtr<IOneDBin2>::Borrow(packer_)))->OptimizeWithProgress(this));
    std::int32_t bins = -1;
    Note(packer_->BinCount(&bins));
    return comrt::S_OK;
  }

 private:
  // Turns a failure into its message at once, before the sink's next call can replace it.
  void Note(comrt::HResult status) {
    answers_.push_back(comrt::Failed(status) ? comfw::FailureMessage(status) : "S_OK");
  }

  IOneDBin2* packer_;
  std::vector<std::string>& answers_;
};

TEST_F(PackingProgress, ASinkCannotAddOrPackWhileThePackingRuns) {
  const std::string refused = "The packer is packing: items can be added and packed once Optimize returns";
  for (const auto& strategy : kStrategies) {
    SCOPED_TRACE(strategy.name);
    // Exactly kInterval items mean one call to the sink, and so exactly four answers.
    OneDBin2Ptr packer = Filled(strategy.clsid, kInterval);
    std::vector<std::string> answers;
    auto sink = comfw::MakeComObject<IPackingProgress, ReenteringSink>(packer.Interface().Get(), answers);
    EXPECT_EQ(harness::ProgressOf(packer)->OptimizeWithProgress(sink.Get()), comrt::S_OK);
    EXPECT_EQ(answers, (std::vector<std::string>{refused, refused, refused, "S_OK"}));
    // A late item of value 1 that slipped in would show here.
    EXPECT_EQ(ReadBins(packer), PackedBins(strategy.clsid, kInterval));
  }
}

}  // namespace
