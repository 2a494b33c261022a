// The progress line against a clock the test moves: silent when disabled,
// in the first second and between updates; wiped at the end.
#include "Progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using packrill_cli::Progress;
using namespace std::chrono_literals;

class ProgressLine : public ::testing::Test {
 protected:
  Progress::Clock::time_point now_{};
  std::ostringstream out_;
  auto Clock() {
    return [this] { return now_; };
  }
  // A stride of steps, so that the clock is looked at once.
  void Steps(Progress& progress, std::int64_t last) {
    for (std::int64_t done = last - Progress::kStride + 1; done <= last; ++done) progress.Step("reading entries", done);
  }
};

TEST_F(ProgressLine, NeverShowsWhenStandardErrorIsNoTerminal) {
  {
    Progress progress(out_, false, Clock());
    now_ += 10s;
    Steps(progress, 256);
    progress.Stage("packing with Next Fit");
  }
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ProgressLine, ShowsOnlyAfterTheFirstSecondAndIsWipedAtTheEnd) {
  {
    Progress progress(out_, true, Clock());
    now_ += 900ms;
    Steps(progress, 256);
    progress.Stage("packing with Next Fit");
    EXPECT_EQ(out_.str(), "");
    now_ += 100ms;
    Steps(progress, 512);
    EXPECT_EQ(out_.str(), "\r\033[Kpackrill: reading entries: 512");
  }
  EXPECT_EQ(out_.str(), "\r\033[Kpackrill: reading entries: 512\r\033[K");
}

TEST_F(ProgressLine, StepsAreShownFiveTimesASecondAtMostButANewStageAtOnce) {
  Progress progress(out_, true, Clock());
  now_ += 2s;
  Steps(progress, 256);
  now_ += 100ms;
  Steps(progress, 512);  // too soon after the last
  progress.Stage("packing with First Fit");
  now_ += 200ms;
  progress.Step("writing bins", 7, 40);  // not a stride's end
  for (int i = 0; i < 255; ++i) progress.Step("writing bins", 256, 300);
  progress.Clear();
  progress.Clear();  // nothing shown: nothing to wipe
  EXPECT_EQ(out_.str(),
            "\r\033[Kpackrill: reading entries: 256"
            "\r\033[Kpackrill: packing with First Fit"
            "\r\033[Kpackrill: writing bins: 256 of 300"
            "\r\033[K");
}

}  // namespace
