// The console report, followed by the ratios the packing targets are stated
// in: First Fit and Best Fit time per item against Next Fit's, and the fast
// strategies against the plain linear scans.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  double Time(const std::string& name) const;
  void PrintRatio(const std::string& label, const std::string& slow, const std::string& fast) const;

  std::map<std::string, double> seconds_;  // per iteration, by run name
};

}  // namespace bench
