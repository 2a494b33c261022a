#include "RatioReporter.h"

#include <cstdio>

namespace bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.iterations > 0) seconds_[run.run_name.function_name + "/" + run.run_name.args] = run.real_accumulated_time / static_cast<double>(run.iterations);
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::Time(const std::string& name) const {
  auto found = seconds_.find(name);
  return found == seconds_.end() ? 0 : found->second;
}

void RatioReporter::PrintRatio(const std::string& label, const std::string& slow, const std::string& fast) const {
  double a = Time(slow);
  double b = Time(fast);
  if (a > 0 && b > 0) std::printf("%s = %.2f\n", label.c_str(), a / b);
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n");
  for (const char* s : {"1000", "1000000"}) {
    std::string at = std::string("/10000000/") + s;
    PrintRatio(std::string("FF/NF (10^7 items, S=") + s + ")", "FirstFit" + at, "NextFit" + at);
    PrintRatio(std::string("BF/NF (10^7 items, S=") + s + ")", "BestFit" + at, "NextFit" + at);
  }
  for (const char* n : {"10000", "100000"}) {
    for (const char* s : {"1000", "1000000"}) {
      std::string at = std::string("/") + n + "/" + s;
      std::string where = std::string(" (") + n + " items, S=" + s + ")";
      PrintRatio("FF speedup over linear scan" + where, "LinearFirstFit" + at, "FirstFit" + at);
      PrintRatio("BF speedup over linear scan" + where, "LinearBestFit" + at, "BestFit" + at);
    }
  }
  std::fflush(stdout);
}

}  // namespace bench
