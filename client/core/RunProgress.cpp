/*
 * Turns the counts of a run into a text and a bar position for the view, and brings back the
 * user's cancel. The run is split into equal parts, one for each packing and a last one for
 * filling the tree. BeginPacking and BeginTree open a part, Placed and Filled move it along, and
 * all four end in Report, whose false tells the caller to stop.
 */
#include "RunProgress.h"

#include <algorithm>
#include <utility>

namespace packdesk {

RunProgress::RunProgress(ProgressView& view, int packings, std::int64_t items, Clock clock)
    : view_(view), packings_(packings), items_(items), clock_(std::move(clock)), start_(clock_()) {}

bool RunProgress::BeginPacking(std::string strategy) {
  ++packing_;
  strategy_ = std::move(strategy);
  done_ = 0;
  total_ = items_;
  return Report(Urgency::AtOnce);
}

bool RunProgress::Placed(std::int64_t placed, std::int64_t total) {
  done_ = placed;
  total_ = total;
  return Report(Urgency::Timely);
}

bool RunProgress::BeginTree(std::string strategy) {
  // One past the packings marks the tree part; Text and Done both go by it.
  packing_ = packings_ + 1;
  strategy_ = std::move(strategy);
  done_ = 0;
  total_ = items_;
  return Report(Urgency::AtOnce);
}

bool RunProgress::Filled(std::int64_t items) {
  done_ = items;
  return Report(Urgency::Timely);
}

// Nothing is shown in the quiet time; then at most one update an update
// time, except that a new part shows at once.
bool RunProgress::Report(Urgency urgency) {
  // A cancel sticks: later reports answer false without asking the view again.
  if (cancelled_) return false;
  const auto now = clock_();
  if (!shown_ && now - start_ < kQuietTime) return true;
  if (shown_ && urgency == Urgency::Timely && now - updated_ < kUpdateTime) return true;
  shown_ = true;
  updated_ = now;
  view_.Show(Text(), Done());
  cancelled_ = view_.CancelChosen();
  return !cancelled_;
}

std::string RunProgress::Text() const {
  const std::string counts = GroupedDigits(done_) + " of " + GroupedDigits(total_);
  if (packing_ > packings_) return "Filling the tree with the bins of " + strategy_ + "\n" + counts + " items";
  return strategy_ + ", strategy " + std::to_string(packing_) + " of " + std::to_string(packings_) + "\n" + counts +
         " items placed";
}

int RunProgress::Done() const {
  const double part = total_ > 0 ? static_cast<double>(std::clamp<std::int64_t>(done_, 0, total_)) / total_ : 0.0;
  const double parts = packings_ + 1;
  // Halfway through the second of three packings this is (1 + 0.5) / 4, or 37.5% of kSteps.
  return static_cast<int>((std::max(packing_ - 1, 0) + part) / parts * kSteps);
}

std::string GroupedDigits(std::int64_t number) {
  const std::string digits = std::to_string(number);
  const std::size_t sign = number < 0 ? 1 : 0;
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t left = digits.size() - i;
    // In -123456 six digits are left at index 1, but no comma may follow the sign.
    if (i > sign && left % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace packdesk
