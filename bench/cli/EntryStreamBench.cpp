// A million entries read from CSV and JSON, and a million items written in
// each output format: the command-line packer's own share of a run.
#include "CsvReader.h"
#include "JsonReader.h"
#include "ReportWriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using namespace packrill_cli;

constexpr int kEntries = 1'000'000;
// Must divide kEntries evenly: 1000000 / 4 gives 250000 bins, so BM_Write writes exactly the items
// it reports.
constexpr int kItemsPerBin = 4;

// Built on the first call and then kept. The call is an argument of ReadEntries, so the building
// is over before the timed loop starts. Values run from 1 to 1000 and start again.
const std::string& CsvText() {
  static const std::string text = [] {
    std::string csv = "quantity,description,value\n";
    for (int i = 0; i < kEntries; ++i) csv += "1,item " + std::to_string(i) + "," + std::to_string(i % 1000 + 1) + "\n";
    return csv;
  }();
  return text;
}

const std::string& JsonText() {
  static const std::string text = [] {
    std::string json = "[";
    for (int i = 0; i < kEntries; ++i) {
      // The comma goes before every object but the first, so none trails at the end of the array.
      json += (i == 0 ? "\n" : ",\n");
      json += R"({"quantity": 1, "description": "item )" + std::to_string(i) + R"(", "value": )" +
              std::to_string(i % 1000 + 1) + "}";
    }
    return json + "\n]\n";
  }();
  return text;
}

// Reads the text to its end with a new reader in each iteration. Setting up the string stream,
// which copies the text, is timed as well.
template <class Reader>
void ReadEntries(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::istringstream in(text);
    Reader reader(in);
    std::int64_t read = 0;
    while (const auto entry = reader.Next()) read += entry->quantity;
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ReadCsv(benchmark::State& state) { ReadEntries<CsvReader>(state, CsvText()); }
void BM_ReadJson(benchmark::State& state) { ReadEntries<JsonReader>(state, JsonText()); }

// Counts what it is given and keeps none of it.
class CountingBuffer : public std::streambuf {
 public:
  std::int64_t Count() const { return count_; }

 protected:
  // No buffer area is ever set, so single characters arrive here one at a time and longer pieces
  // in xsputn. The result must differ from end of file, which would tell the stream that the write
  // failed.
  int_type overflow(int_type c) override {
    ++count_;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count_ += n;
    return n;
  }

 private:
  std::int64_t count_ = 0;
};

void BM_Write(benchmark::State& state) {
  const auto format = static_cast<OutputFormat>(state.range(0));
  CountingBuffer counted;
  for (auto _ : state) {
    std::ostream out(&counted);
    const auto writer = MakeReportWriter(format, out);
    writer->Begin({"Best Fit", 12.5, kEntries / kItemsPerBin, 1000});
    for (int bin = 1; bin <= kEntries / kItemsPerBin; ++bin) {
      writer->BeginBin(bin);
      // Four items of 250 make the 1000 given to EndBin.
      for (int i = 0; i < kItemsPerBin; ++i) writer->Item("item 123456", 250);
      writer->EndBin(1000);
    }
    writer->End();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  // The buffer outlives the loop, so its count already covers all iterations and is not multiplied
  // by them.
  state.SetBytesProcessed(counted.Count());
}

BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)
    ->ArgName("format")
    ->Arg(static_cast<int>(OutputFormat::Text))
    ->Arg(static_cast<int>(OutputFormat::Json))
    ->Arg(static_cast<int>(OutputFormat::Csv))
    ->Unit(benchmark::kMillisecond);

}  // namespace
