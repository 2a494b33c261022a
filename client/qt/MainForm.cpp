#include "MainForm.h"

#include "BinTreeFill.h"
#include "ErrorGuard.h"
#include "Notices.h"
#include "RunProgressDialog.h"

#include <comfw/WideString.h>

#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

// Client area at 96 dpi; Qt scales device-independent pixels on high-dpi screens.
constexpr QSize kClientSize{234, 335};
// "MS Sans Serif" of height -11: 11 pixels, so the text keeps to the
// layout's metrics whatever the screen's dpi setting.
constexpr int kFontPixels = 11;
constexpr int kTreeIndent = 19;
constexpr int kLongestEntry = std::numeric_limits<int>::max();

std::string NarrowText(const QString& text) {
  return comfw::Narrow(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString FromNarrow(const std::string& text) { return QString::fromStdString(text); }

// Controls belong to their parent widget, which deletes them with itself.
template <class Control, class... Text>
Control* Place(QWidget* parent, QRect geometry, const Text&... text) {
  auto* control = new Control(text..., parent);
  control->setGeometry(geometry);
  return control;
}

// Labels size themselves to their text, as the layout's own did: the given
// size was its font's, and a wider fallback font must not clip the text.
void PutCaption(QLabel* label, const QString& caption) {
  label->ensurePolished();  // the size below is the one the label's final font needs
  label->setText(caption);
  label->resize(label->size().expandedTo(label->sizeHint()));
}

QLabel* PlaceLabel(QWidget* parent, QRect geometry, const QString& caption, QWidget* focus = nullptr) {
  auto* label = Place<QLabel>(parent, geometry);
  label->setTextFormat(Qt::PlainText);  // a strategy's name shows as written, never as markup
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setBuddy(focus);  // first: only a label with a buddy hides the '&' of its accelerator
  PutCaption(label, caption);
  label->lower();  // a widened label stays under the edit beside it
  return label;
}

void ShowInBlue(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(palette);
}

// Where "MS Sans Serif" is missing, a sans-serif of about its width (the
// Helvetica-like families) keeps the captions inside the layout; failing
// those, the platform's sans-serif.
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Helvetica"), QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kFontPixels);
  return font;
}

// Keeps a widget from repainting while it lives, also when an error leaves early.
class UpdatesSuspended {
 public:
  explicit UpdatesSuspended(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
  UpdatesSuspended(const UpdatesSuspended&) = delete;
  UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;
  ~UpdatesSuspended() { widget_->setUpdatesEnabled(true); }

 private:
  QWidget* widget_;
};

// A label's caption as a run found it, to be put back when the run is cancelled.
class CaptionKept {
 public:
  explicit CaptionKept(QLabel* label) : label_(label), text_(label->text()), size_(label->size()) {}
  void Restore() const {
    label_->setText(text_);
    label_->resize(size_);
  }

 private:
  QLabel* label_;
  QString text_;
  QSize size_;
};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      DeskLogic(static_cast<DeskView&>(*this)) {
  setWindowTitle(QStringLiteral("Bin-packing Client"));
  setFont(WindowFont());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setFixedSize(kClientSize);
  CreateControls();
  SetTabOrder();
  ConnectHandlers();
}

// Centred once, when first shown: only then is the size of the frame known.
// On a screen smaller than the window the top left stays on it, so that the
// title bar can still be taken to move the window.
void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  const QRect available = screen()->availableGeometry();
  QRect frame = frameGeometry();
  frame.moveCenter(available.center());
  move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  grpItems = Place<QGroupBox>(this, {8, 8, 217, 145}, QStringLiteral("Raw materials"));
  ecQuantity = Place<QLineEdit>(grpItems, {80, 20, 33, 21}, QStringLiteral("1"));
  ecDescription = Place<QLineEdit>(grpItems, {80, 44, 121, 21}, QStringLiteral("Description"));
  ecValue = Place<QLineEdit>(grpItems, {80, 68, 33, 21}, QStringLiteral("100"));
  // A pasted text is taken whole, never cut short at Qt's 32767 characters:
  // a number with many leading zeros would become another.
  for (QLineEdit* edit : {ecQuantity, ecDescription, ecValue}) edit->setMaxLength(kLongestEntry);
  Label4 = PlaceLabel(grpItems, {16, 24, 42, 13}, QStringLiteral("&Quantity:"), ecQuantity);
  Label5 = PlaceLabel(grpItems, {16, 48, 56, 13}, QStringLiteral("&Description:"), ecDescription);
  Label6 = PlaceLabel(grpItems, {16, 72, 30, 13}, QStringLiteral("&Value:"), ecValue);
  btnAdd = Place<QPushButton>(grpItems, {71, 112, 75, 25}, QStringLiteral("&Add Item"));

  ecBinSize = Place<QLineEdit>(this, {56, 162, 41, 21}, QStringLiteral("1000"));
  ecBinSize->setMaxLength(kLongestEntry);
  Label1 = PlaceLabel(this, {8, 166, 39, 13}, QStringLiteral("Bin si&ze:"), ecBinSize);
  btnOptimize = Place<QPushButton>(this, {152, 160, 75, 25}, QStringLiteral("&Optimize!"));
  lblAlgorithm = PlaceLabel(this, {8, 192, 157, 13}, FromNarrow(kAlgorithmAtStart));
  lblWaste = PlaceLabel(this, {8, 208, 155, 13}, FromNarrow(kWasteAtStart));
  ShowInBlue(lblAlgorithm);
  ShowInBlue(lblWaste);

  treeBins = Place<QTreeView>(this, {8, 224, 217, 105});
  treeBins->setHeaderHidden(true);
  treeBins->setIndentation(kTreeIndent);
  treeBins->setUniformRowHeights(true);  // lets the view lay out a million rows quickly
  treeBins->setEditTriggers(QAbstractItemView::NoEditTriggers);
  treeBins->setModel(&bin_tree_);
}

void TForm1::SetTabOrder() {
  QWidget* const order[] = {ecQuantity, ecDescription, ecValue, btnAdd, ecBinSize, btnOptimize, treeBins};
  for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::ConnectHandlers() {
  connect(btnAdd, &QPushButton::clicked, this, [this] { packdesk::RunGuarded([this] { btnAddClick(); }); });
  connect(btnOptimize, &QPushButton::clicked, this, [this] { packdesk::RunGuarded([this] { btnOptimizeClick(); }); });
  QScrollBar* binsBar = treeBins->verticalScrollBar();
  connect(binsBar, &QScrollBar::valueChanged, this, [this, binsBar](int value) {
    if (value == binsBar->maximum()) bin_tree_.ShowAllBins();
  });
  treeBins->installEventFilter(this);
}

// End goes to the last bin of all, not of the ones shown so far.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == treeBins && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_End)
    bin_tree_.ShowAllBins();
  return QWidget::eventFilter(watched, event);
}

std::string TForm1::EditText(packdesk::DeskEdit edit) const {
  switch (edit) {
    case packdesk::DeskEdit::Quantity: return NarrowText(ecQuantity->text());
    case packdesk::DeskEdit::Description: return NarrowText(ecDescription->text());
    case packdesk::DeskEdit::Value: return NarrowText(ecValue->text());
    case packdesk::DeskEdit::BinSize: break;
  }
  return NarrowText(ecBinSize->text());
}

void TForm1::FocusQuantity() { ecQuantity->setFocus(); }

QLabel* TForm1::LabelOf(packdesk::DeskCaption caption) const {
  return caption == packdesk::DeskCaption::Algorithm ? lblAlgorithm : lblWaste;
}

void TForm1::SetCaption(packdesk::DeskCaption caption, const std::string& text) {
  PutCaption(LabelOf(caption), FromNarrow(text));
}

std::function<void()> TForm1::KeepCaptions() {
  return [algorithm = CaptionKept(lblAlgorithm), waste = CaptionKept(lblWaste)] {
    algorithm.Restore();
    waste.Restore();
  };
}

void TForm1::DisableButtons() {
  btnAdd->setEnabled(false);
  btnOptimize->setEnabled(false);
}

std::string TForm1::DecimalSeparator() const { return QLocale::system().decimalPoint().toStdString(); }

void TForm1::ShowMessage(const std::string& text) { packdesk::ShowMessage(FromNarrow(text)); }

void TForm1::Beep() { packdesk::Beep(); }

// Modal to the window while the run lasts.
std::unique_ptr<packdesk::ProgressView> TForm1::MakeProgressView() {
  return std::make_unique<packdesk::RunProgressDialog>(this);
}

void TForm1::FillTree(OneDBin2Ptr& packer, std::size_t items, packdesk::RunProgress* progress) {
  UpdatesSuspended suspended(treeBins);
  packdesk::FillBinTree(packer, bin_tree_, items, progress);
}
