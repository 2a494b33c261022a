#include "RatioReporter.h"

#include <cstdio>
#include <utility>

namespace bench {

namespace {

double PerIteration(const benchmark::BenchmarkReporter::Run& run) {
  return run.real_accumulated_time / static_cast<double>(run.iterations);
}

std::string NameOf(const benchmark::BenchmarkReporter::Run& run) {
  const auto& name = run.run_name;
  return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

}  // namespace

// A repeated case comes as its runs, then as its statistics: the runs give
// the least, shown among the statistics; a case run once stands for both.
void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown;
  for (const Run& run : runs) {
    if (run.iterations <= 0) {
      shown.push_back(run);
    } else if (run.run_type == Run::RT_Iteration && run.repetitions > 1) {
      if (!least_ || PerIteration(run) < PerIteration(*least_)) least_ = run;
    } else if (run.run_type == Run::RT_Iteration) {
      seconds_[NameOf(run)] = {PerIteration(run), PerIteration(run)};
      shown.push_back(run);
    } else if (run.aggregate_name == "median") {
      seconds_[NameOf(run)].median = PerIteration(run);
      shown.push_back(run);
    }
  }
  if (least_ && runs.front().run_type == Run::RT_Aggregate) {
    Run least = *std::exchange(least_, std::nullopt);
    seconds_[NameOf(least)].least = PerIteration(least);
    least.run_type = Run::RT_Aggregate;
    least.aggregate_name = "least";
    shown.push_back(least);
  }
  if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

RatioReporter::Times RatioReporter::TimesOf(const std::string& name) const {
  auto found = seconds_.find(name);
  return found == seconds_.end() ? Times{} : found->second;
}

void RatioReporter::PrintRatio(const Ratio& ratio) const {
  const Times a = TimesOf(ratio.slow);
  const Times b = TimesOf(ratio.fast);
  if (a.least > 0 && b.least > 0 && a.median > 0 && b.median > 0)
    std::printf("%s = %.2f (medians: %.2f)\n", ratio.label.c_str(), a.least / b.least, a.median / b.median);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n");
  for (const Ratio& ratio : ratios_) PrintRatio(ratio);
  std::fflush(stdout);
}

}  // namespace bench
