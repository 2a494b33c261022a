#include "Progress.h"

#include <PrintableText.h>

#include <utility>

namespace packrill_cli {
namespace {
constexpr std::string_view kWipeLine = "\r\033[K";
}  // namespace

Progress::Progress(std::ostream& out, bool enabled, std::function<Clock::time_point()> now)
    : out_(out), enabled_(enabled), now_(std::move(now)), start_(enabled ? now_() : Clock::time_point{}) {}

void Progress::Step(std::string_view stage, std::int64_t done, std::int64_t total) {
  if (!enabled_ || ++steps_ % kStride != 0 || !Due(true)) return;
  std::string text = std::string(stage) + ": " + std::to_string(done);
  if (total > 0) text += " of " + std::to_string(total);
  Show(text);
}

void Progress::Stage(std::string_view stage) {
  // A new stage replaces the line at once, so that it never shows a stage that is over.
  if (enabled_ && Due(false)) Show(std::string(stage));
}

void Progress::Clear() {
  if (!std::exchange(showing_, false)) return;
  out_ << kWipeLine << std::flush;
}

bool Progress::Due(bool throttled) {
  const Clock::time_point now = now_();
  if (now - start_ < kDelay || (throttled && showing_ && now - shown_ < kInterval)) return false;
  shown_ = now;
  return true;
}

void Progress::Show(const std::string& text) {
  out_ << kWipeLine << "packrill: " << PrintableText(text) << std::flush;  // a strategy names itself
  showing_ = true;
}

}  // namespace packrill_cli
