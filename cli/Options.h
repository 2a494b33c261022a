// The command line of packrill: what to read, how to pack, what to print.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace packrill_cli {

enum class InputFormat { Csv, Json };
enum class OutputFormat { Text, Json, Csv };
enum class StrategyChoice { All, NextFit, FirstFit, BestFit };

inline constexpr std::int32_t kDefaultBinSize = 1000;  // as the window starts

struct Options {
  std::string input = "-";            // a file, or "-" for standard input
  std::optional<InputFormat> format;  // unset: by the file's extension
  std::int32_t binSize = kDefaultBinSize;
  StrategyChoice strategy = StrategyChoice::All;
  OutputFormat output = OutputFormat::Text;
  bool help = false;
  bool version = false;

  // The format given, or else .json for JSON and CSV for anything else.
  InputFormat InputFormatToUse() const;
};

// Raises BadInput naming the argument that is wrong.
Options ParseOptions(std::span<const std::string_view> arguments);

extern const std::string_view kUsage;

}  // namespace packrill_cli
