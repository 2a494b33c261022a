/*
 * Turns a packing, told as a run of calls, into text, JSON or CSV on a stream held by reference,
 * which must outlive the writer. Begin comes first, then BeginBin, the Item calls and EndBin for
 * each bin, and End last. JSON is whole only after End, and CSV repeats on each row what Begin and
 * BeginBin left behind. Strings are made printable for people, but only escaped or quoted for
 * programs.
 */
#include "ReportWriter.h"

#include "FixedFormat.h"

#include <PrintableText.h>

#include <charconv>
#include <cstdio>
#include <utility>

namespace packrill_cli {
namespace {

// As the window shows it: 8 significant digits, 2 places.
constexpr int kWastePrecision = 8;
constexpr int kWasteDecimals = 2;

// The cast matters where char is signed: the UTF-8 byte 0xC3 would be negative there and count as
// below 0x20.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::string JsonEscape(char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return hex;
}

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted.push_back('\\');
      quoted.push_back(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (IsControl(c) && c != 0x7F) {
      quoted += JsonEscape(c);
    } else {
      // DEL comes here too, since JSON lets it stand unescaped.
      quoted.push_back(c);
    }
  }
  return quoted + "\"";
}

// Inner quotes are doubled: 5" pipe becomes "5"" pipe". A field without a comma, quote or line
// break stays bare.
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// Strategy: Next Fit
// Waste: 30.00%
// Bins: 2 of size 1000
// Bin 1
//   500  Box
class TextWriter : public ReportWriter {
 public:
  explicit TextWriter(std::ostream& out) : out_(out) {}
  void Begin(const PackingSummary& summary) override {
    out_ << "Strategy: " << PrintableText(summary.strategy) << '\n'
         << "Waste: " << packdesk::FormatFixed(summary.waste, kWastePrecision, kWasteDecimals, ".") << "%\n"
         << "Bins: " << summary.binCount << " of size " << summary.binSize << '\n';
  }
  void BeginBin(std::int32_t number) override { out_ << "Bin " << number << '\n'; }
  void Item(std::string_view description, std::int32_t value) override {
    out_ << "  " << value << "  " << PrintableText(description) << '\n';
  }
  void EndBin(std::int64_t) override {}
  void End() override {}

 private:
  std::ostream& out_;
};

// One object; each bin on a line of its own, its total after its items.
class JsonWriter : public ReportWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  void Begin(const PackingSummary& summary) override {
    out_ << "{\"strategy\": " << JsonString(summary.strategy) << ", \"waste\": " << ExactNumber(summary.waste)
         << ", \"binSize\": " << summary.binSize << ", \"binCount\": " << summary.binCount << ", \"bins\": [";
  }
  void BeginBin(std::int32_t number) override {
    // The comma ends the bin before, so numbers must start at 1 and rise.
    out_ << (number > 1 ? ",\n" : "\n") << "  {\"bin\": " << number << ", \"items\": [";
    first_item_ = true;
    wrote_bins_ = true;
  }
  void Item(std::string_view description, std::int32_t value) override {
    // exchange returns the old flag and clears it, so only the bin's first item goes without a
    // comma.
    out_ << (std::exchange(first_item_, false) ? "" : ", ") << "{\"description\": " << JsonString(description)
         << ", \"value\": " << value << '}';
  }
  void EndBin(std::int64_t total) override { out_ << "], \"total\": " << total << '}'; }
  void End() override { out_ << (wrote_bins_ ? "\n]}\n" : "]}\n"); }

 private:
  std::ostream& out_;
  bool first_item_ = true;
  bool wrote_bins_ = false;
};

// A header, then one row an item.
class CsvWriter : public ReportWriter {
 public:
  explicit CsvWriter(std::ostream& out) : out_(out) {}
  void Begin(const PackingSummary& summary) override {
    // Quoted once here, as each row repeats it; a bin without items leaves no row.
    strategy_ = CsvField(summary.strategy);
    waste_ = ExactNumber(summary.waste);
    out_ << "strategy,waste,bin,description,value\n";
  }
  void BeginBin(std::int32_t number) override { bin_ = number; }
  void Item(std::string_view description, std::int32_t value) override {
    out_ << strategy_ << ',' << waste_ << ',' << bin_ << ',' << CsvField(description) << ',' << value << '\n';
  }
  void EndBin(std::int64_t) override {}
  void End() override {}

 private:
  std::ostream& out_;
  std::string strategy_;
  std::string waste_;
  std::int32_t bin_ = 0;
};

}  // namespace

// Without a precision to_chars gives the shortest exact form, whatever the locale: 30.0 becomes
// 30. A double needs at most 24 characters, so 32 suffice; no terminator is written, hence the end
// from result.ptr.
std::string ExactNumber(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::unique_ptr<ReportWriter> MakeReportWriter(OutputFormat format, std::ostream& out) {
  switch (format) {
    case OutputFormat::Json: return std::make_unique<JsonWriter>(out);
    case OutputFormat::Csv: return std::make_unique<CsvWriter>(out);
    case OutputFormat::Text: break;
  }
  return std::make_unique<TextWriter>(out);
}

}  // namespace packrill_cli
