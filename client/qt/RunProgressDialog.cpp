#include "RunProgressDialog.h"

#include <QApplication>
#include <QLabel>

namespace packdesk {

namespace {

// Wide enough that the dialog keeps its size while the counts grow.
constexpr int kDialogWidth = 300;

}  // namespace

RunProgressDialog::~RunProgressDialog() = default;

void RunProgressDialog::Open() {
  // The run decides when to show; the dialog's own timer would only add a delay.
  dialog_ = std::make_unique<QProgressDialog>(window_);
  dialog_->setWindowTitle(QStringLiteral("Optimizing"));
  // Its one label shows a strategy's name, never as markup.
  if (auto* label = dialog_->findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setRange(0, RunProgress::kSteps);
  dialog_->setMinimumDuration(0);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumWidth(kDialogWidth);
  dialog_->show();
}

void RunProgressDialog::Show(const std::string& text, int done) {
  if (!dialog_) Open();
  dialog_->setLabelText(QString::fromStdString(text));
  dialog_->setValue(done);
}

bool RunProgressDialog::CancelChosen() {
  QApplication::processEvents();
  return dialog_ && dialog_->wasCanceled();
}

}  // namespace packdesk
