// The whole Optimize run of the window, against the three packings alone on
// the same ten entries of 100000 items each: the packings, the walk of the
// best into the tree's model, and the view's layout and paint of the bins it
// is told of first. The window's goal: the run within twice the packings' time.
#include "Application.h"
#include "BinTreeFill.h"
#include "ComApartment.h"
#include "Interleaving.h"
#include "MainForm.h"
#include "RatioReporter.h"

#include <BinIntf.h>
#include <OneDBin2Ptr.h>
#include <comfw/CreateComObject.h>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <cstdio>

namespace {

constexpr std::int32_t kBinSize = 1000;
constexpr std::int32_t kQuantity = 100'000;
constexpr std::array<std::int32_t, TForm1::kMaxEntries> kValues{137, 421, 298, 655, 74, 512, 333, 880, 19, 246};

std::string Description(std::size_t entry) { return "part " + std::to_string(entry + 1); }

OneDBin2Ptr PackedPacker(const comrt::Guid& clsid) {
  OneDBin2Ptr packer = OneDBin2Ptr::Cast(comfw::CreateComObject(clsid));
  packer.SetBinSize(kBinSize);
  for (std::size_t entry = 0; entry < kValues.size(); ++entry)
    packer.AddItems(kQuantity, comfw::WideString(Description(entry)), kValues[entry]);
  packer.Optimize();
  return packer;
}

// A window runs Optimize once, in memory it has not used before. Each timed
// part starts so, with the memory freed by the last iteration handed back to
// the system, so that the packings alone and the whole run both fault in
// what they use rather than one of them reusing the last iteration's.
void ResumeCold(benchmark::State& state) {
  malloc_trim(0);
  state.ResumeTiming();
}

// The process's page faults so far: each first touch of a fresh page is one.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void ThreePackings(benchmark::State& state) {
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResumeCold(state);
    const long before = MinorFaults();
    for (const comrt::Guid* clsid : {&Class_NextFit, &Class_FirstFit, &Class_BestFit})
      benchmark::DoNotOptimize(PackedPacker(*clsid).PercentWaste());
    faults += MinorFaults() - before;
  }
  state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kQuantity * static_cast<std::int64_t>(kValues.size()));
}

// The part of the run's walk that the packer's interface costs, tree aside.
void WalkOfTheBest(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    OneDBin2Ptr packer = PackedPacker(Class_BestFit);
    ResumeCold(state);
    comfw::WideString description;
    std::int32_t value = 0;
    while (packer.NextBin())
      while (packer.NextItem(description, value)) benchmark::DoNotOptimize(value);
    state.PauseTiming();
    packer.Reset();
    state.ResumeTiming();
  }
}

// The window's own walk into its tree model, without the view: what the model adds to the walk.
void WalkIntoModel(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    OneDBin2Ptr packer = PackedPacker(Class_BestFit);
    auto model = std::make_unique<packdesk::BinTreeModel>();
    ResumeCold(state);
    packdesk::FillBinTree(packer, *model, kQuantity * kValues.size());
    state.PauseTiming();
    benchmark::DoNotOptimize(model->BinNodeCount());
    model.reset();
    packer.Reset();
    state.ResumeTiming();
  }
}

std::unique_ptr<TForm1> ShownWindowWithTheEntries() {
  auto form = std::make_unique<TForm1>();
  form->FItemCount = static_cast<std::int32_t>(kValues.size());
  for (std::size_t entry = 0; entry < kValues.size(); ++entry) {
    form->FQuantities[entry] = kQuantity;
    form->FDescriptions[entry] = Description(entry);
    form->FValues[entry] = kValues[entry];
  }
  form->show();
  QApplication::processEvents();
  return form;
}

void PackdeskRun(benchmark::State& state) {
  std::int32_t bins = 0;
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto form = ShownWindowWithTheEntries();
    ResumeCold(state);
    const long before = MinorFaults();

    form->btnOptimize->click();
    QApplication::processEvents();  // the view lays out its rows and paints

    faults += MinorFaults() - before;
    state.PauseTiming();
    bins = form->BinTree().BinNodeCount();
    if (form->btnOptimize->isEnabled()) state.SkipWithError("the run did not complete");
    form.reset();
    state.ResumeTiming();
  }
  state.counters["bins"] = bins;
  state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kQuantity * static_cast<std::int64_t>(kValues.size()));
}

// What the view's layout of every bin costs when the user first scrolls to
// the end of the bins shown after the run.
void ScrollToTheEnd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto form = ShownWindowWithTheEntries();
    form->btnOptimize->click();
    QApplication::processEvents();
    QScrollBar* bar = form->treeBins->verticalScrollBar();
    ResumeCold(state);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    state.PauseTiming();
    if (form->treeBins->model()->rowCount() != form->BinTree().BinNodeCount())
      state.SkipWithError("the view was not told of every bin");
    form.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(ThreePackings)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(WalkOfTheBest)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(WalkIntoModel)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(PackdeskRun)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(ScrollToTheEnd)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  packdesk::TApplication application(argc, argv);
  QTemporaryDir registry;
  qputenv("COMRT_REGISTRY", registry.filePath("registry.db").toLocal8Bit());
  if (QProcess::execute(COMREG_PATH, {"register", PACKRILL_PATH}) != 0) {
    std::fputs("packdesk_run_bench: cannot register Packrill\n", stderr);
    return 1;
  }
  packdesk::ComApartment apartment;
  bench::InitializeWithRandomInterleaving(argc, argv);
  bench::RatioReporter reporter({{"Packdesk run / three packings", "PackdeskRun", "ThreePackings"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
