#include "DeskLogic.h"

#include "ErrorText.h"
#include "FixedFormat.h"
#include "ProgressSink.h"
#include "StrToInt.h"

#include <comfw/CreateComObject.h>
#include <comfw/WideString.h>

#include <BinIntf.h>
#include <StrategyCheck.h>

#include <algorithm>

namespace packdesk {

namespace {

constexpr int kWastePrecision = 8;
constexpr int kWasteDecimals = 2;
constexpr int kStrategyCount = 3;

// Points a pointer at a value while it lives.
template <class T>
class PointedAt {
 public:
  PointedAt(T*& pointer, T& value) : pointer_(pointer) { pointer_ = &value; }
  PointedAt(const PointedAt&) = delete;
  PointedAt& operator=(const PointedAt&) = delete;
  ~PointedAt() { pointer_ = nullptr; }

 private:
  T*& pointer_;
};

// A strategy names itself, and may be anyone's: its name shows on one line
// of a label, of some hundred characters at most.
constexpr std::size_t kLongestName = 200;

std::string ShownName(OneDBin2Ptr& packer) { return ShownText(packer.AlgorithmName().ToNarrow(), kLongestName); }

}  // namespace

const char* const DeskLogic::kAlgorithmAtStart = "Best Algorithm not yet determined";
const char* const DeskLogic::kWasteAtStart = "Percent waste not yet calculated";

DeskLogic::DeskLogic(DeskView& view) : view_(view), make_packer_(comfw::CreateComObject) {}

std::int32_t DeskLogic::IntegerOf(DeskEdit edit) const { return StrToInt(view_.EditText(edit)); }

void DeskLogic::btnAddClick() {
  if (FItemCount == kMaxEntries) {
    view_.ShowMessage("This demo does not accept more than " + std::to_string(kMaxEntries) + " items.");
    return;
  }
  const std::size_t slot = static_cast<std::size_t>(FItemCount++);
  FQuantities[slot] = IntegerOf(DeskEdit::Quantity);
  FDescriptions[slot] = view_.EditText(DeskEdit::Description);
  FValues[slot] = IntegerOf(DeskEdit::Value);
  view_.Beep();
  view_.FocusQuantity();
}

// A class that cannot be made fails with the runtime's message, which names it.
void DeskLogic::TryAlgorithm(const comrt::Guid& clsid) {
  const comfw::ComPtr<comrt::IUnknown> made = make_packer_(clsid);
  AsStrategy(StrategyName(clsid), [&] {
    OneDBin2Ptr packer = OneDBin2Ptr::Cast(made);
    packer.SetBinSize(IntegerOf(DeskEdit::BinSize));
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(FItemCount); ++slot)
      packer.AddItems(FQuantities[slot], comfw::WideString(FDescriptions[slot]), FValues[slot]);
    OptimizeFollowed(packer);
    const double waste = packer.PercentWaste();
    if (waste < FBestWaste) {
      FBestWaste = waste;
      FBestBin = std::move(packer);
      best_name_ = StrategyName(clsid);
    }
  });
}

void DeskLogic::OptimizeFollowed(OneDBin2Ptr& packer) {
  if (progress_ == nullptr) {
    packer.Optimize();
    return;
  }
  if (!progress_->BeginPacking(ShownName(packer))) throw RunCancelled();
  packdesk::OptimizeFollowed(packer, *progress_);
}

void DeskLogic::btnOptimizeClick() {
  if (progress_ != nullptr) return;  // one run at a time
  if (!RunFollowed()) view_.ShowMessage("No strategy left less than 100% of the bins empty; nothing to show.");
}

// A run that lasts shows its progress, gone again before any message of the
// run; a cancel there puts back what the run changed, as if it had not been
// asked for. False when no strategy qualified.
bool DeskLogic::RunFollowed() {
  const OneDBin2Ptr bestBefore = FBestBin;
  const double wasteBefore = FBestWaste;
  const std::function<void()> restoreCaptions = view_.KeepCaptions();
  const std::unique_ptr<ProgressView> progressView = view_.MakeProgressView();
  RunProgress progress(*progressView, kStrategyCount, static_cast<std::int64_t>(ItemsAdded()), run_clock_);
  const PointedAt<RunProgress> running(progress_, progress);
  try {
    return RunStrategies();
  } catch (const RunCancelled&) {
    FBestBin = bestBefore;
    FBestWaste = wasteBefore;
    restoreCaptions();
    return true;
  }
}

bool DeskLogic::RunStrategies() {
  // A packer left from an interrupted run must not stand in for this one.
  FBestBin.Reset();
  FBestWaste = 100.0;
  TryAlgorithm(Class_NextFit);
  TryAlgorithm(Class_FirstFit);
  TryAlgorithm(Class_BestFit);
  if (!FBestBin) return false;
  AsStrategy(best_name_, [&] {
    ShowBestPacker();
    FillTreeBins();
  });
  view_.DisableButtons();
  return true;
}

void DeskLogic::ShowBestPacker() {
  view_.SetCaption(DeskCaption::Algorithm, ShownName(FBestBin));
  const std::string waste =
      FormatFixed(FBestBin.PercentWaste(), kWastePrecision, kWasteDecimals, view_.DecimalSeparator());
  view_.SetCaption(DeskCaption::Waste, waste + "% waste");
}

// What the entries handed to each packer: a quantity of 0 or less adds none.
std::size_t DeskLogic::ItemsAdded() const {
  std::size_t items = 0;
  for (std::size_t slot = 0; slot < static_cast<std::size_t>(FItemCount); ++slot)
    items += static_cast<std::size_t>(std::max(FQuantities[slot], 0));
  return items;
}

void DeskLogic::FillTreeBins() {
  if (progress_ != nullptr && !progress_->BeginTree(ShownName(FBestBin))) throw RunCancelled();
  view_.FillTree(FBestBin, ItemsAdded(), progress_);
}

}  // namespace packdesk
