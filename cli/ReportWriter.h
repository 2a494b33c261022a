// The printed packing: the strategy, the waste and the bins with their items,
// as text for people or as JSON or CSV for programs. Items are written as
// they come, so that a bin of any size takes no memory here.
#pragma once

#include "Options.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace packrill_cli {

struct PackingSummary {
  std::string strategy;
  double waste = 0;  // percent
  std::int32_t binCount = 0;
  std::int32_t binSize = 0;
};

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  virtual void Begin(const PackingSummary& summary) = 0;
  // Bins are numbered from 1, their items come in the order they were placed.
  virtual void BeginBin(std::int32_t number) = 0;
  virtual void Item(std::string_view description, std::int32_t value) = 0;
  // total: the sum of the bin's values.
  virtual void EndBin(std::int64_t total) = 0;
  virtual void End() = 0;
};

std::unique_ptr<ReportWriter> MakeReportWriter(OutputFormat format, std::ostream& out);

// The waste for programs: the shortest text that reads back as the same double.
std::string ExactNumber(double value);

}  // namespace packrill_cli
