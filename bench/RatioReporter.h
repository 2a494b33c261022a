// The console report, followed by the ratios a program's targets are stated
// in, each of one case's time per iteration against another's.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A case run several times is shown by its median and its least run. A shared
// machine's noise only ever adds time, so the least is the closest to the
// code's own cost: the ratios are of the least runs, the medians' beside them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Ratio {
    std::string label;
    std::string slow;  // case names: the function's, then "/" and the arguments if any
    std::string fast;
  };
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Times {
    double least = 0;
    double median = 0;
  };
  Times TimesOf(const std::string& name) const;
  void PrintRatio(const Ratio& ratio) const;

  std::vector<Ratio> ratios_;

  std::map<std::string, Times> seconds_;  // per iteration, by run name
  std::optional<Run> least_;               // of the case whose statistics come next
};

}  // namespace bench
