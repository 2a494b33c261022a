/*
 * Collects times per iteration while the benchmarks run and prints ratios between them at the end.
 * ReportRuns stores the least and median under each case's name and passes selected runs on to the
 * console reporter. Finalize then looks the names up for the single ratios and the tables, where a
 * case that did not run counts as zero and yields no ratio.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace bench {

namespace {

double PerIteration(const benchmark::BenchmarkReporter::Run& run) {
  return run.real_accumulated_time / static_cast<double>(run.iterations);
}

// Leaves out the suffixes the library adds for settings such as repetitions or real time, so
// lookups need just the function and its arguments.
std::string NameOf(const benchmark::BenchmarkReporter::Run& run) {
  const auto& name = run.run_name;
  return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

std::string Named(const std::string& pattern, const std::string& row) {
  std::string name = pattern;
  if (auto at = name.find("{}"); at != std::string::npos) name.replace(at, 2, row);
  return name;
}

}  // namespace

// A repeated case comes as its runs, then as its statistics: the runs give
// the least, shown among the statistics; a case run once stands for both.
void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown;
  for (const Run& run : runs) {
    // Runs without iterations are shown but not stored, which also keeps PerIteration from
    // dividing by zero.
    if (run.iterations <= 0) {
      shown.push_back(run);
    } else if (run.run_type == Run::RT_Iteration && run.repetitions > 1) {
      if (!least_ || PerIteration(run) < PerIteration(*least_)) least_ = run;
    } else if (run.run_type == Run::RT_Iteration) {
      seconds_[NameOf(run)] = {PerIteration(run), PerIteration(run)};
      shown.push_back(run);
    } else if (run.aggregate_name == "median") {
      // Of the library's statistics just the median is kept; the others are neither stored nor
      // shown.
      seconds_[NameOf(run)].median = PerIteration(run);
      shown.push_back(run);
    }
  }
  if (least_ && runs.front().run_type == Run::RT_Aggregate) {
    // Emptying least_ lets the next repeated case start afresh.
    Run least = *std::exchange(least_, std::nullopt);
    seconds_[NameOf(least)].least = PerIteration(least);
    least.run_type = Run::RT_Aggregate;
    least.aggregate_name = "least";
    shown.push_back(least);
  }
  // A batch of plain repetitions leaves nothing to show until its statistics come.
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

double RatioReporter::CellOf(const Table& table, const std::string& row, std::size_t column) const {
  const Column& cell = table.columns[column];
  // A quotient ignores its case names and divides two other cells: 1.5 over 1.2 gives 1.25. Both
  // indices must point to earlier columns, or the recursion might not end.
  if (cell.over >= 0) {
    const double over = CellOf(table, row, static_cast<std::size_t>(cell.over));
    const double under = CellOf(table, row, static_cast<std::size_t>(cell.under));
    return over > 0 && under > 0 ? over / under : 0;
  }
  const Times a = TimesOf(Named(cell.slow, row));
  const Times b = TimesOf(Named(cell.fast, row));
  return a.least > 0 && b.least > 0 ? a.least / b.least : 0;
}

void RatioReporter::PrintTable(const Table& table) const {
  std::printf("\n%s\n%-24s", table.title.c_str(), "");
  for (const Column& column : table.columns) std::printf(" %14s", column.label.c_str());
  std::vector<double> worst(table.columns.size(), 0);
  for (const std::string& row : table.rows) {
    std::printf("\n%-24s", row.c_str());
    for (std::size_t column = 0; column < table.columns.size(); ++column) {
      const double cell = CellOf(table, row, column);
      // The worst is the largest ratio. Missing cells are 0 and cannot raise it, so a column
      // without data ends in 0.00.
      worst[column] = std::max(worst[column], cell);
      if (cell > 0) {
        std::printf(" %14.2f", cell);
      } else {
        std::printf(" %14s", "-");
      }
    }
  }
  std::printf("\n%-24s", "worst");
  for (double cell : worst) std::printf(" %14.2f", cell);
  std::printf("\n");
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n");
  for (const Ratio& ratio : ratios_) PrintRatio(ratio);
  for (const Table& table : tables_) PrintTable(table);
  std::fflush(stdout);
}

}  // namespace bench
