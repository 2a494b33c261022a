// The window's logic, free of any toolkit: up to ten entries of quantity,
// description and value, a bin size, and the run that packs them with all
// three strategies and shows the one that wastes the least. A view of each
// platform shows it.
#pragma once

#include "DeskView.h"
#include "RunProgress.h"

#include <OneDBin2Ptr.h>
#include <comfw/ComPtr.h>
#include <comrt/Abi.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace packdesk {

class DeskLogic {
 public:
  static constexpr int kMaxEntries = 10;
  // A new object of a class, by its identifier; raises when it cannot be made.
  using PackerMaker = std::function<comfw::ComPtr<comrt::IUnknown>(const comrt::Guid& clsid)>;

  static const char* const kAlgorithmAtStart;
  static const char* const kWasteAtStart;

  explicit DeskLogic(DeskView& view);
  DeskLogic(const DeskLogic&) = delete;
  DeskLogic& operator=(const DeskLogic&) = delete;

  // The entry list; slot k of the user's count is index k - 1.
  std::array<std::int32_t, kMaxEntries> FQuantities{};
  std::array<std::string, kMaxEntries> FDescriptions{};
  std::array<std::int32_t, kMaxEntries> FValues{};
  std::int32_t FItemCount = 0;

  // The result of a run.
  OneDBin2Ptr FBestBin;
  double FBestWaste = 0.0;

  void btnAddClick();
  void btnOptimizeClick();
  void TryAlgorithm(const comrt::Guid& clsid);

  // The clock that times a run's progress; tests put in one of their own.
  void SetRunClock(RunProgress::Clock clock) { run_clock_ = std::move(clock); }
  // Where packers come from: the registry, unless tests say otherwise.
  void SetPackerMaker(PackerMaker maker) { make_packer_ = std::move(maker); }
  bool Running() const { return progress_ != nullptr; }

 private:
  bool RunFollowed();
  bool RunStrategies();
  void OptimizeFollowed(OneDBin2Ptr& packer);
  void ShowBestPacker();
  void FillTreeBins();
  std::int32_t IntegerOf(DeskEdit edit) const;
  std::size_t ItemsAdded() const;

  DeskView& view_;
  RunProgress::Clock run_clock_ = std::chrono::steady_clock::now;
  PackerMaker make_packer_;
  // The name a failure of FBestBin is told by.
  const char* best_name_ = "";
  // The run in progress, or none.
  RunProgress* progress_ = nullptr;
};

}  // namespace packdesk
