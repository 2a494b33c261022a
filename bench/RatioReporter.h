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
  // Ratios by row and column, with the worst of each column last. A column
  // is of cases named with "{}" for the row's name, or the quotient of two
  // earlier columns (how much a ratio grows).
  struct Column {
    std::string label;
    std::string slow;
    std::string fast;
    int over = -1;  // the columns of a quotient
    int under = -1;
  };
  struct Table {
    std::string title;
    std::vector<std::string> rows;
    std::vector<Column> columns;
  };
  explicit RatioReporter(std::vector<Ratio> ratios, std::vector<Table> tables = {})
      : ratios_(std::move(ratios)), tables_(std::move(tables)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Times {
    double least = 0;
    double median = 0;
  };
  Times TimesOf(const std::string& name) const;
  void PrintRatio(const Ratio& ratio) const;
  // The least runs' ratio of a table's cell, or 0 when a case is missing.
  double CellOf(const Table& table, const std::string& row, std::size_t column) const;
  void PrintTable(const Table& table) const;

  std::vector<Ratio> ratios_;
  std::vector<Table> tables_;

  std::map<std::string, Times> seconds_;  // per iteration, by run name
  std::optional<Run> least_;              // of the case whose statistics come next
};

}  // namespace bench
