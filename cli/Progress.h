// A progress line on standard error for long runs: shown only when it is a
// terminal, only once a run has taken a second, rewritten in place at most
// five times a second and wiped at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace packrill_cli {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kDelay = std::chrono::seconds(1);
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(200);
  // Steps between looks at the clock, so that a step costs next to nothing.
  static constexpr std::uint32_t kStride = 256;

  Progress(std::ostream& out, bool enabled, std::function<Clock::time_point()> now = Clock::now);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { Clear(); }

  // One step of a stage: "reading entries: 1200", "writing bins: 5 of 40".
  void Step(std::string_view stage, std::int64_t done, std::int64_t total = 0);
  // A stage without counts, shown at once once the run has taken a second.
  void Stage(std::string_view stage);
  // Wipes the line, if one is shown.
  void Clear();

 private:
  bool Due(bool throttled);
  void Show(const std::string& text);

  std::ostream& out_;
  bool enabled_;
  std::function<Clock::time_point()> now_;
  Clock::time_point start_;
  Clock::time_point shown_{};
  bool showing_ = false;
  std::uint32_t steps_ = 0;
};

}  // namespace packrill_cli
