// TForm1, the window of Packdesk: up to ten entries of quantity, description
// and value, a bin size, and the run that packs them with all three
// strategies and shows the one that wastes the least.
#pragma once

#include "BinTreeModel.h"
#include "RunProgress.h"

#include <OneDBin2Ptr.h>

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class TForm1 : public QWidget {
 public:
  static constexpr int kMaxEntries = 10;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, owned by the window through Qt's parent links.
  QGroupBox* grpItems;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* ecQuantity;
  QLineEdit* ecDescription;
  QLineEdit* ecValue;
  QPushButton* btnAdd;
  QLabel* Label1;
  QLineEdit* ecBinSize;
  QPushButton* btnOptimize;
  QLabel* lblAlgorithm;
  QLabel* lblWaste;
  QTreeView* treeBins;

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

  const packdesk::BinTreeModel& BinTree() const { return binTree_; }
  // The clock that times a run's progress; tests put in one of their own.
  void SetRunClock(packdesk::RunProgress::Clock clock) { runClock_ = std::move(clock); }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  void ConnectHandlers();
  bool RunFollowed();
  bool RunStrategies();
  void OptimizeFollowed(OneDBin2Ptr& packer);
  void ShowBestPacker();
  void FillTreeBins();
  std::size_t ItemsAdded() const;

  packdesk::BinTreeModel binTree_;
  bool centred_ = false;
  packdesk::RunProgress::Clock runClock_ = std::chrono::steady_clock::now;
  // The run in progress, or none.
  packdesk::RunProgress* progress_ = nullptr;
};
