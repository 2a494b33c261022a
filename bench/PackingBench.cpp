// Packing speed and memory for each family of inputs at 10^5, 10^6 and 10^7
// items. Each packing is timed alone (Optimize), in a fresh packer, as a
// user's call runs; making and filling the packer is not timed.
#include "InputFamilies.h"
#include "Interleaving.h"
#include "OneDBin2Ptr.h"
#include "PeakMemory.h"
#include "RatioReporter.h"
#include "ReferencePacking.h"

#include <comfw/ComServer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Strategy {
  const char* name;
  const comrt::Guid& clsid;
};
const Strategy kStrategies[] = {{"NextFit", Class_NextFit}, {"FirstFit", Class_FirstFit}, {"BestFit", Class_BestFit}};

// Keeps one vector for each pair of count and s. Map nodes stay in place, so a returned reference
// remains valid when later calls add other pairs.
const std::vector<std::int32_t>& Values(std::int64_t count, std::int32_t s) {
  static std::map<std::pair<std::int64_t, std::int32_t>, std::vector<std::int32_t>> made;
  auto& values = made[{count, s}];
  if (values.empty()) {
    std::mt19937 random(42);
    std::uniform_int_distribution<std::int32_t> uniform(1, s);
    values.resize(static_cast<std::size_t>(count));
    for (auto& value : values) value = uniform(random);
  }
  return values;
}

// Gets the class factory straight from the server object, creates a packer from it and adds every
// value as an entry of its own with quantity 1. An empty vector gives a packer with just its bin
// size set, which ReadBack then fills itself.
OneDBin2Ptr FilledPacker(const comrt::Guid& clsid, std::int32_t size, const std::vector<std::int32_t>& values) {
  comfw::ComPtr<comrt::IClassFactory> factory;
  comfw::OleCheck(comfw::ComServer().GetClassObject(clsid, comrt::IID_IClassFactory, factory.Out()));
  comfw::ComPtr<IOneDBin2> packer;
  comfw::OleCheck(factory->CreateInstance(nullptr, IID_IOneDBin2, packer.Out()));
  OneDBin2Ptr filled(std::move(packer));
  filled.SetBinSize(size);
  comfw::WideString description(std::string_view("item"));
  for (std::int32_t value : values) filled.AddItems(1, description, value);
  return filled;
}

void PerItem(benchmark::State& state, std::int64_t items) { state.SetItemsProcessed(state.iterations() * items); }

void Pack(benchmark::State& state, const comrt::Guid& clsid, const bench::InputFamily& family) {
  const std::int32_t size = family.size;
  const auto& values = bench::ValuesOf(family, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    OneDBin2Ptr packer = FilledPacker(clsid, size, values);
    state.ResumeTiming();
    packer.Optimize();
    state.PauseTiming();
    // Using the bin count keeps the result observable. The packer is reset while the clock is
    // stopped, so that letting go of it is not timed, and the clock must run again before the loop
    // goes round.
    benchmark::DoNotOptimize(packer.BinCount());
    packer.Reset();
    state.ResumeTiming();
  }
  PerItem(state, state.range(0));
}

// Reading every bin and item back through the interface, as a client does,
// after packing ten entries of a tenth of the items each.
void ReadBack(benchmark::State& state, const comrt::Guid& clsid) {
  auto size = static_cast<std::int32_t>(state.range(1));
  const std::int64_t items = state.range(0);
  const auto& entries = Values(10, size);
  for (auto _ : state) {
    state.PauseTiming();
    OneDBin2Ptr packer = FilledPacker(clsid, size, {});
    for (std::size_t entry = 0; entry < entries.size(); ++entry) {
      comfw::WideString description(std::string_view("entry " + std::to_string(entry)));
      // 1000000 items make ten entries of 100000. The count should be a multiple of ten, or fewer
      // items are packed than PerItem reports.
      packer.AddItems(static_cast<std::int32_t>(items / 10), description, entries[entry]);
    }
    packer.Optimize();
    state.ResumeTiming();
    comfw::WideString description;
    std::int32_t value = 0;
    // The sum gives the walk a result that the compiler has to keep.
    std::int64_t sum = 0;
    while (packer.NextBin()) {
      while (packer.NextItem(description, value)) sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, items);
}

// Packs with the plain reference code, without the component. Its values are uniform from 1 to the
// bin size, like those of the uniform families it is compared with, though drawn by a different
// generator.
void LinearScan(benchmark::State& state, reference::Rule rule) {
  auto size = static_cast<std::int32_t>(state.range(1));
  const auto& values = Values(state.range(0), size);
  for (auto _ : state) benchmark::DoNotOptimize(reference::Pack(rule, size, values).size());
  PerItem(state, state.range(0));
}

void PeakMemory(benchmark::State& state, const comrt::Guid& clsid, const bench::InputFamily& family) {
  const std::int32_t size = family.size;
  const auto& values = bench::ValuesOf(family, state.range(0));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // The values are made before the measurement and so stay out of it, while filling the packer
    // and optimizing it both count.
    bytes = bench::PeakBytesOf([&] {
      OneDBin2Ptr packer = FilledPacker(clsid, size, values);
      packer.Optimize();
      benchmark::DoNotOptimize(packer.BinCount());
    });
  }
  state.counters["bytes_per_item"] = static_cast<double>(bytes) / static_cast<double>(state.range(0));
}

// Must stay ascending and three long: the growth columns of FamilyTable reach the least count by
// stepping two columns back from the most.
constexpr std::int64_t kCounts[] = {100'000, 1'000'000, 10'000'000};

// Gives names like "FirstFit/uniform_S1e6", to which the library adds the argument, as in
// "/100000". FamilyTable and TargetRatios spell out the same form, so a change here must be made
// there too, or their lookups find nothing.
std::string CaseName(const char* strategy, const bench::InputFamily& family) {
  return std::string(strategy) + "/" + family.name;
}

void Register() {
  for (const bench::InputFamily& family : bench::InputFamilies()) {
    for (const Strategy& strategy : kStrategies) {
      // The family goes by std::cref so that all strategies share one address. ValuesOf compares
      // addresses, and copies would make it build the same values again for each strategy.
      auto* packing = benchmark::RegisterBenchmark(CaseName(strategy.name, family).c_str(), Pack, strategy.clsid,
                                                   std::cref(family));
      // One packing a run, five runs: filling the fresh packers (not timed)
      // is what takes most of the benchmark's time.
      packing->Unit(benchmark::kMillisecond)->UseRealTime();
      for (std::int64_t n : kCounts) packing->Args({n});
      packing->Iterations(1)->Repetitions(5);
    }
  }
  auto* read_back = benchmark::RegisterBenchmark("ReadBack/FirstFit", ReadBack, Class_FirstFit);
  // The arguments are the number of items, then the bin size.
  read_back->Unit(benchmark::kMillisecond)->UseRealTime()->Args({1'000'000, 1000});
  const std::int64_t sizes[] = {1000, 1'000'000};
  const std::pair<const char*, reference::Rule> linear[] = {{"LinearFirstFit", reference::Rule::FirstFit},
                                                            {"LinearBestFit", reference::Rule::BestFit}};
  for (const auto& [name, rule] : linear) {
    auto* scan = benchmark::RegisterBenchmark(name, LinearScan, rule);
    scan->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
    // The bin size becomes part of the name, as in "LinearFirstFit/100000/1000", which
    // TargetRatios looks up.
    for (std::int64_t s : sizes) scan->Args({100'000, s});
  }
  for (const bench::InputFamily& family : bench::InputFamilies()) {
    for (const Strategy& strategy : kStrategies) {
      // The prefix keeps these cases apart from the timed ones in the reporter, which files times
      // by name.
      auto* memory = benchmark::RegisterBenchmark(("PeakMemory/" + CaseName(strategy.name, family)).c_str(), PeakMemory,
                                                  strategy.clsid, std::cref(family));
      memory->Unit(benchmark::kMillisecond)->Iterations(1)->Args({10'000'000});
    }
  }
}

// The targets' table: per family and count, First Fit's and Best Fit's time
// per item against Next Fit's, and how much each grows from the least count
// to the most; then the fast strategies against the plain linear scans.
bench::RatioReporter::Table FamilyTable() {
  bench::RatioReporter::Table table;
  table.title = "Time per item against Next Fit's (least runs)";
  for (const bench::InputFamily& family : bench::InputFamilies()) table.rows.emplace_back(family.name);
  const std::pair<std::string, std::string> strategies[] = {{"FirstFit", "FF"}, {"BestFit", "BF"}};
  for (const auto& [strategy, initials] : strategies) {
    for (std::int64_t count : kCounts) {
      const std::string n = std::to_string(count);
      // The reporter puts the row's name in place of "{}": for row uniform_S1e6,
      // "FirstFit/{}/100000" becomes "FirstFit/uniform_S1e6/100000".
      table.columns.push_back({initials + "/NF " + n, strategy + "/{}/" + n, "NextFit/{}/" + n});
    }
    // Taken before the growth column is added, so it is the index of the ratio at the largest
    // count. First Fit fills columns 0 to 2 and its growth, column 3, is 2 over 0; Best Fit fills
    // 4 to 6 and column 7 is 6 over 4.
    const int most = static_cast<int>(table.columns.size()) - 1;
    table.columns.push_back({initials + " growth", "", "", most, most - 2});
  }
  return table;
}

std::vector<bench::RatioReporter::Ratio> TargetRatios() {
  std::vector<bench::RatioReporter::Ratio> ratios;
  // Pairs the bin size in the linear cases' names with the family that has the same size.
  const std::pair<const char*, const char*> sizes[] = {{"1000", "uniform_S1e3"}, {"1000000", "uniform_S1e6"}};
  for (const auto& [s, family] : sizes) {
    const std::string where = std::string(" (100000 items, S=") + s + ")";
    const std::string at = std::string("/") + family + "/100000";
    // The linear scan takes the slow place, so a result above 1 means that the strategy is faster.
    ratios.push_back(
        {"FF speedup over linear scan" + where, std::string("LinearFirstFit/100000/") + s, "FirstFit" + at});
    ratios.push_back({"BF speedup over linear scan" + where, std::string("LinearBestFit/100000/") + s, "BestFit" + at});
  }
  return ratios;
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  // Takes the library's own flags out of the arguments. Whatever is left beyond the program's name
  // is reported as unrecognized and ends the run with status 1.
  std::vector<char*> left = bench::InitializeWithRandomInterleaving(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(static_cast<int>(left.size()), left.data())) return 1;
  bench::RatioReporter reporter(TargetRatios(), {FamilyTable()});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
