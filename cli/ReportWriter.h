// The printed packing: the strategy, the waste and the bins with their items,
// as text for people or as JSON or CSV for programs. Bins are written as
// they come, so that a packing of any size needs the memory of one bin.
#pragma once

#include "Options.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>

namespace packrill_cli {

struct PackingSummary {
  std::string strategy;
  double waste = 0;  // percent
  std::int32_t binCount = 0;
  std::int32_t binSize = 0;
};

struct PackedItem {
  std::string description;  // UTF-8
  std::int32_t value = 0;
};

class ReportWriter {
 public:
  virtual ~ReportWriter() = default;
  virtual void Begin(const PackingSummary& summary) = 0;
  // Bins are numbered from 1, their items in the order they were placed.
  virtual void Bin(std::int32_t number, std::span<const PackedItem> items) = 0;
  virtual void End() = 0;
};

std::unique_ptr<ReportWriter> MakeReportWriter(OutputFormat format, std::ostream& out);

// The waste for programs: the shortest text that reads back as the same double.
std::string ExactNumber(double value);

}  // namespace packrill_cli
