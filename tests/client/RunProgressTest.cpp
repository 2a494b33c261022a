// A run's progress on a clock of the test's own, shown in a view that
// records what the user would have seen.
#include "ProgressSink.h"
#include "RunProgress.h"

#include <comfw/ComError.h>
#include <comfw/ComServer.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using packdesk::RunProgress;

struct Shown {
  std::string text;
  int done;
  // Compares both fields, which is what lets whole lists of shows be checked with EXPECT_EQ.
  friend bool operator==(const Shown&, const Shown&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Shown; a failed comparison then prints the text and position.
void PrintTo(const Shown& shown, std::ostream* os) { *os << '"' << shown.text << "\" at " << shown.done; }

// Records what is shown; Cancel is chosen at the given show (1 for the first), never at 0.
class RecordingView : public packdesk::ProgressView {
 public:
  explicit RecordingView(std::size_t cancel_at = 0) : cancel_at_(cancel_at) {}
  void Show(const std::string& text, int done) override { shown.push_back({text, done}); }
  // Answers by how many shows have been recorded, so it must be asked after Show: before the first
  // show the size is 0 and would match the 0 that stands for never. The call is counted before it
  // may throw, and a throw takes precedence over a cancel.
  bool CancelChosen() override {
    ++asked;
    if (throw_at == shown.size()) throw std::runtime_error("the view broke");
    return shown.size() == cancel_at_;
  }

  std::vector<Shown> shown;
  std::size_t asked = 0;
  // The show, counted from 1, after which CancelChosen throws; 0 for never.
  std::size_t throw_at = 0;

 private:
  std::size_t cancel_at_;
};

// A clock that stands still until the test moves it.
struct TestClock {
  std::chrono::steady_clock::time_point now{};
  // The returned function reads this object through its address, so the clock must outlive the
  // progress that uses it and must not be moved. The tests declare the clock first for that
  // reason.
  RunProgress::Clock Reader() {
    return [this] { return now; };
  }
};

// The tree counts as a fourth part beside the three packings, so each part spans 250 of the 1000
// steps of the position, and 4,000 items make one step.
constexpr int kPackings = 3;
constexpr std::int64_t kItems = 1'000'000;

TEST(RunProgress, ARunWithinTheQuietTimeShowsNothing) {
  RecordingView view;
  TestClock clock;
  RunProgress progress(view, kPackings, kItems, clock.Reader());
  for (const char* strategy : {"Next Fit", "First Fit", "Best Fit"}) {
    EXPECT_TRUE(progress.BeginPacking(strategy));
    clock.now += 100ms;
    EXPECT_TRUE(progress.Placed(kItems / 2, kItems));
    EXPECT_TRUE(progress.Placed(kItems, kItems));
  }
  // The three packings took 300ms, so this brings the clock to 1ms short of the quiet time.
  clock.now += RunProgress::kQuietTime - 301ms;
  EXPECT_TRUE(progress.BeginTree("Next Fit"));
  EXPECT_TRUE(progress.Filled(kItems));
  EXPECT_TRUE(view.shown.empty());
  EXPECT_FALSE(progress.Cancelled());
}

TEST(RunProgress, ALongerRunShowsEachPartAtOnceAndUpdatesAtMostOnceAnUpdateTime) {
  // One call on the progress after moving the clock. The count is used by Placed and Filled only,
  // and an empty list of shows means the call must stay silent.
  struct Step {
    std::chrono::milliseconds later;  // after the step before
    enum { Packing, Placed, Tree, Filled } what;
    std::int64_t count;
    std::vector<Shown> shows;  // what this step shows
  };
  const char* const next_fit = "Next Fit";
  // Positions are rounded down: 131,072 items of the first packing give 250 * 0.131072 = 32.768,
  // shown as 32, and 750,000 of the third give 500 + 187.5, shown as 687. A new part is shown even
  // 1ms after the last show, and that show restarts the wait for the next update.
  const Step steps[] = {
      {0ms, Step::Packing, 0, {}},
      {499ms, Step::Placed, 65'536, {}},
      {1ms, Step::Placed, 131'072, {{"Next Fit, strategy 1 of 3\n131,072 of 1,000,000 items placed", 32}}},
      {49ms, Step::Placed, 196'608, {}},
      {1ms, Step::Placed, 262'144, {{"Next Fit, strategy 1 of 3\n262,144 of 1,000,000 items placed", 65}}},
      {1ms, Step::Packing, 0, {{"First Fit, strategy 2 of 3\n0 of 1,000,000 items placed", 250}}},
      {1ms, Step::Placed, 500'000, {}},
      {60ms, Step::Placed, 1'000'000, {{"First Fit, strategy 2 of 3\n1,000,000 of 1,000,000 items placed", 500}}},
      {0ms, Step::Packing, 0, {{"Best Fit, strategy 3 of 3\n0 of 1,000,000 items placed", 500}}},
      {50ms, Step::Placed, 750'000, {{"Best Fit, strategy 3 of 3\n750,000 of 1,000,000 items placed", 687}}},
      {0ms, Step::Tree, 0, {{"Filling the tree with the bins of Next Fit\n0 of 1,000,000 items", 750}}},
      {50ms,
       Step::Filled,
       1'000'000,
       {{"Filling the tree with the bins of Next Fit\n1,000,000 of 1,000,000 items", 1000}}},
  };
  const char* const strategies[] = {"First Fit", "Best Fit"};
  RecordingView view;
  TestClock clock;
  RunProgress progress(view, kPackings, kItems, clock.Reader());
  std::size_t packing = 0;
  std::vector<Shown> expected;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& step = steps[i];
    clock.now += step.later;
    bool go_on = false;
    switch (step.what) {
      case Step::Packing:
        // The first packing takes next_fit and later ones index from packing - 1, so the table can
        // hold at most three Packing steps unless strategies grows too.
        go_on = progress.BeginPacking(packing == 0 ? next_fit : strategies[packing - 1]);
        ++packing;
        break;
      case Step::Placed: go_on = progress.Placed(step.count, kItems); break;
      case Step::Tree: go_on = progress.BeginTree(next_fit); break;
      case Step::Filled: go_on = progress.Filled(step.count); break;
    }
    EXPECT_TRUE(go_on);
    // The expected list grows over the whole run, so a missing, extra or early show fails at the
    // step that caused it.
    expected.insert(expected.end(), step.shows.begin(), step.shows.end());
    EXPECT_EQ(view.shown, expected);
    EXPECT_EQ(view.asked, view.shown.size()) << "each show lets the user act";
  }
}

TEST(RunProgress, ACancelEndsTheRunAndAsksTheViewNoMore) {
  for (std::size_t cancel_at : {1u, 2u}) {
    SCOPED_TRACE("cancelled at show " + std::to_string(cancel_at));
    RecordingView view(cancel_at);
    TestClock clock;
    RunProgress progress(view, kPackings, kItems, clock.Reader());
    clock.now += RunProgress::kQuietTime;
    // With cancel_at 1 the very first show is cancelled and the call returns false; with 2 the run
    // goes on until Placed makes the second show.
    EXPECT_EQ(progress.BeginPacking("Next Fit"), cancel_at != 1);
    clock.now += RunProgress::kUpdateTime;
    EXPECT_FALSE(progress.Placed(10, kItems));
    EXPECT_TRUE(progress.Cancelled());
    // An update is due again after this, so the silence that follows comes from the cancel and not
    // from the wait between updates.
    clock.now += RunProgress::kUpdateTime;
    EXPECT_FALSE(progress.BeginPacking("First Fit"));
    EXPECT_FALSE(progress.BeginTree("Next Fit"));
    EXPECT_FALSE(progress.Filled(10));
    EXPECT_EQ(view.shown.size(), cancel_at);
    EXPECT_EQ(view.asked, cancel_at);
  }
}

// The packer's sink: the user's cancel and a failing view become statuses.
TEST(RunProgress, TheSinkAnswersTheCancelAndTheViewsFailureAsStatuses) {
  struct Case {
    std::size_t cancel_at;
    std::size_t throw_at;
    comrt::HResult first;
    comrt::HResult second;
    std::string message;
  };
  // In the last case the second call succeeds again: a failure of the view is reported for its own
  // call only, whereas a cancel lasts.
  const Case cases[] = {
      {0, 0, comrt::S_OK, comrt::S_OK, ""},
      {2, 0, comrt::S_OK, PACKING_E_CANCELLED, ""},
      {0, 1, comrt::E_UNEXPECTED, comrt::S_OK, "the view broke"},
  };
  for (const Case& c : cases) {
    RecordingView view(c.cancel_at);
    view.throw_at = c.throw_at;
    TestClock clock;
    RunProgress progress(view, kPackings, kItems, clock.Reader());
    auto sink = comfw::MakeComObject<IPackingProgress, packdesk::ProgressSink>(progress);
    clock.now += RunProgress::kQuietTime;
    EXPECT_EQ(sink->Placed(1, 2), c.first);
    if (!c.message.empty()) {
      EXPECT_EQ(comfw::FailureMessage(c.first), c.message);
    }
    clock.now += RunProgress::kUpdateTime;
    EXPECT_EQ(sink->Placed(2, 2), c.second);
  }
  // Each sink is local to one pass of the loop, so a count above zero here means a reference to
  // one was not released.
  EXPECT_EQ(comfw::ComServer().ObjectCount(), 0);
}

TEST(RunProgress, CountsAreGroupedInThrees) {
  // Covers both sides of the first comma, a negative number of exactly three digits, which must
  // not get a comma after its sign, and the largest value, whose 19 digits leave a single one in
  // front.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {65536, "65,536"},
      {1234567, "1,234,567"},
      {-1234567, "-1,234,567"},
      {-100, "-100"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(packdesk::GroupedDigits(number), text) << number;
}

}  // namespace
