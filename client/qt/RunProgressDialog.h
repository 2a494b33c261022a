// A run's progress in a progress dialog, modal to the window, opened only
// when the run first shows its progress and closed with this object.
#pragma once

#include "RunProgress.h"

#include <QProgressDialog>

#include <memory>

class QWidget;

namespace packdesk {

class RunProgressDialog final : public ProgressView {
 public:
  explicit RunProgressDialog(QWidget* window) : window_(window) {}
  RunProgressDialog(const RunProgressDialog&) = delete;
  RunProgressDialog& operator=(const RunProgressDialog&) = delete;
  ~RunProgressDialog() override;

  void Show(const std::string& text, int done) override;
  bool CancelChosen() override;

 private:
  void Open();

  QWidget* window_;
  // Owned here, gone before the window: the window is its parent for
  // placing and modality only.
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace packdesk
