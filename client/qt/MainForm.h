// TForm1, the window of Packdesk in Qt: the controls over the window's
// logic, which keeps the entries and runs the strategies.
#pragma once

#include "BinTreeModel.h"
#include "DeskLogic.h"
#include "DeskView.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class TForm1 : public QWidget, private packdesk::DeskView, public packdesk::DeskLogic {
 public:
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

  const packdesk::BinTreeModel& BinTree() const { return bin_tree_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  void ConnectHandlers();

  // What the logic asks of the window.
  std::string EditText(packdesk::DeskEdit edit) const override;
  void FocusQuantity() override;
  void SetCaption(packdesk::DeskCaption caption, const std::string& text) override;
  std::function<void()> KeepCaptions() override;
  void DisableButtons() override;
  std::string DecimalSeparator() const override;
  void ShowMessage(const std::string& text) override;
  void Beep() override;
  std::unique_ptr<packdesk::ProgressView> MakeProgressView() override;
  void FillTree(OneDBin2Ptr& packer, std::size_t items, packdesk::RunProgress* progress) override;
  QLabel* LabelOf(packdesk::DeskCaption caption) const;

  packdesk::BinTreeModel bin_tree_;
  bool centred_ = false;
};
