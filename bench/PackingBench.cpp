// Packing speed and memory at 10^4..10^7 items, values uniform in [1, S],
// bin size S, fixed seed. Packing is timed alone (Optimize); filling is not.
#include "Interleaving.h"
#include "OneDBin2Ptr.h"
#include "PeakMemory.h"
#include "RatioReporter.h"
#include "ReferencePacking.h"

#include <comfw/ComServer.h>

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Strategy {
  const char* name;
  const comrt::Guid& clsid;
};
const Strategy kStrategies[] = {
    {"NextFit", Class_NextFit}, {"FirstFit", Class_FirstFit}, {"BestFit", Class_BestFit}};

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

void PerItem(benchmark::State& state, std::int64_t items) {
  state.SetItemsProcessed(state.iterations() * items);
}

void Pack(benchmark::State& state, const comrt::Guid& clsid) {
  auto size = static_cast<std::int32_t>(state.range(1));
  const auto& values = Values(state.range(0), size);
  for (auto _ : state) {
    state.PauseTiming();
    OneDBin2Ptr packer = FilledPacker(clsid, size, values);
    state.ResumeTiming();
    packer.Optimize();
    state.PauseTiming();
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
      packer.AddItems(static_cast<std::int32_t>(items / 10), description, entries[entry]);
    }
    packer.Optimize();
    state.ResumeTiming();
    comfw::WideString description;
    std::int32_t value = 0;
    std::int64_t sum = 0;
    while (packer.NextBin()) {
      while (packer.NextItem(description, value)) sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, items);
}

void LinearScan(benchmark::State& state, reference::Rule rule) {
  auto size = static_cast<std::int32_t>(state.range(1));
  const auto& values = Values(state.range(0), size);
  for (auto _ : state) benchmark::DoNotOptimize(reference::Pack(rule, size, values).size());
  PerItem(state, state.range(0));
}

void PeakMemory(benchmark::State& state, const comrt::Guid& clsid) {
  auto size = static_cast<std::int32_t>(state.range(1));
  const auto& values = Values(state.range(0), size);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes = bench::PeakBytesOf([&] {
      OneDBin2Ptr packer = FilledPacker(clsid, size, values);
      packer.Optimize();
      benchmark::DoNotOptimize(packer.BinCount());
    });
  }
  state.counters["bytes_per_item"] = static_cast<double>(bytes) / static_cast<double>(state.range(0));
}

void Register() {
  const std::int64_t sizes[] = {1000, 1'000'000};
  for (const Strategy& strategy : kStrategies) {
    auto* packing = benchmark::RegisterBenchmark(strategy.name, Pack, strategy.clsid);
    // Several packings even at 10^7 items, so that one run's ratios do not
    // hang on one packing's luck with the machine.
    packing->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5);
    for (std::int64_t n = 10'000; n <= 10'000'000; n *= 10) {
      for (std::int64_t s : sizes) packing->Args({n, s});
    }
  }
  auto* read_back = benchmark::RegisterBenchmark("ReadBack/FirstFit", ReadBack, Class_FirstFit);
  read_back->Unit(benchmark::kMillisecond)->UseRealTime()->Args({1'000'000, 1000});
  const std::pair<const char*, reference::Rule> linear[] = {{"LinearFirstFit", reference::Rule::FirstFit},
                                                            {"LinearBestFit", reference::Rule::BestFit}};
  for (const auto& [name, rule] : linear) {
    auto* scan = benchmark::RegisterBenchmark(name, LinearScan, rule);
    scan->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
    for (std::int64_t n : {10'000, 100'000}) {
      for (std::int64_t s : sizes) scan->Args({n, s});
    }
  }
  for (const Strategy& strategy : kStrategies) {
    auto* memory = benchmark::RegisterBenchmark((std::string("PeakMemory/") + strategy.name).c_str(), PeakMemory, strategy.clsid);
    memory->Unit(benchmark::kMillisecond)->Iterations(1);
    for (std::int64_t s : sizes) memory->Args({10'000'000, s});
  }
}

// The targets' ratios: First Fit and Best Fit time per item against Next
// Fit's, and the fast strategies against the plain linear scans.
std::vector<bench::RatioReporter::Ratio> TargetRatios() {
  std::vector<bench::RatioReporter::Ratio> ratios;
  for (const char* s : {"1000", "1000000"}) {
    const std::string at = std::string("/10000000/") + s;
    ratios.push_back({std::string("FF/NF (10^7 items, S=") + s + ")", "FirstFit" + at, "NextFit" + at});
    ratios.push_back({std::string("BF/NF (10^7 items, S=") + s + ")", "BestFit" + at, "NextFit" + at});
  }
  for (const char* n : {"10000", "100000"}) {
    for (const char* s : {"1000", "1000000"}) {
      const std::string at = std::string("/") + n + "/" + s;
      const std::string where = std::string(" (") + n + " items, S=" + s + ")";
      ratios.push_back({"FF speedup over linear scan" + where, "LinearFirstFit" + at, "FirstFit" + at});
      ratios.push_back({"BF speedup over linear scan" + where, "LinearBestFit" + at, "BestFit" + at});
    }
  }
  return ratios;
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  std::vector<char*> left = bench::InitializeWithRandomInterleaving(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(static_cast<int>(left.size()), left.data())) return 1;
  bench::RatioReporter reporter(TargetRatios());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
