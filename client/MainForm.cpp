#include "MainForm.h"

#include "BinTreeFill.h"
#include "ErrorGuard.h"
#include "FixedFormat.h"
#include "Notices.h"
#include "ProgressSink.h"
#include "RunProgressDialog.h"
#include "StrToInt.h"

#include <comfw/CreateComObject.h>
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
#include <string_view>

namespace {

// Client area at 96 dpi; Qt scales device-independent pixels on high-dpi screens.
constexpr QSize kClientSize{234, 335};
// "MS Sans Serif" of height -11: 11 pixels, so the text keeps to the
// layout's metrics whatever the screen's dpi setting.
constexpr int kFontPixels = 11;
constexpr int kTreeIndent = 19;
constexpr int kWastePrecision = 8;
constexpr int kWasteDecimals = 2;

std::string NarrowText(const QString& text) {
  return comfw::Narrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())));
}

QString FromNarrow(const std::string& text) { return QString::fromStdString(text); }

std::int32_t IntegerOf(const QLineEdit* edit) { return packdesk::StrToInt(NarrowText(edit->text())); }

// Controls belong to their parent widget, which deletes them with itself.
template <class Control, class... Text>
Control* Place(QWidget* parent, QRect geometry, const Text&... text) {
  auto* control = new Control(text..., parent);
  control->setGeometry(geometry);
  return control;
}

// Labels size themselves to their text, as the layout's own did: the given
// size was its font's, and a wider fallback font must not clip the text.
void SetCaption(QLabel* label, const QString& caption) {
  label->ensurePolished();  // the size below is the one the label's final font needs
  label->setText(caption);
  label->resize(label->size().expandedTo(label->sizeHint()));
}

QLabel* PlaceLabel(QWidget* parent, QRect geometry, const QString& caption, QWidget* focus = nullptr) {
  auto* label = Place<QLabel>(parent, geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setBuddy(focus);  // first: only a label with a buddy hides the '&' of its accelerator
  SetCaption(label, caption);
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

constexpr int kStrategyCount = 3;

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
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
void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  QRect frame = frameGeometry();
  frame.moveCenter(screen()->availableGeometry().center());
  move(frame.topLeft());
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  grpItems = Place<QGroupBox>(this, {8, 8, 217, 145}, QStringLiteral("Raw materials"));
  ecQuantity = Place<QLineEdit>(grpItems, {80, 20, 33, 21}, QStringLiteral("1"));
  ecDescription = Place<QLineEdit>(grpItems, {80, 44, 121, 21}, QStringLiteral("Description"));
  ecValue = Place<QLineEdit>(grpItems, {80, 68, 33, 21}, QStringLiteral("100"));
  Label4 = PlaceLabel(grpItems, {16, 24, 42, 13}, QStringLiteral("&Quantity:"), ecQuantity);
  Label5 = PlaceLabel(grpItems, {16, 48, 56, 13}, QStringLiteral("&Description:"), ecDescription);
  Label6 = PlaceLabel(grpItems, {16, 72, 30, 13}, QStringLiteral("&Value:"), ecValue);
  btnAdd = Place<QPushButton>(grpItems, {71, 112, 75, 25}, QStringLiteral("&Add Item"));

  ecBinSize = Place<QLineEdit>(this, {56, 162, 41, 21}, QStringLiteral("1000"));
  Label1 = PlaceLabel(this, {8, 166, 39, 13}, QStringLiteral("Bin si&ze:"), ecBinSize);
  btnOptimize = Place<QPushButton>(this, {152, 160, 75, 25}, QStringLiteral("&Optimize!"));
  lblAlgorithm = PlaceLabel(this, {8, 192, 157, 13}, QStringLiteral("Best Algorithm not yet determined"));
  lblWaste = PlaceLabel(this, {8, 208, 155, 13}, QStringLiteral("Percent waste not yet calculated"));
  ShowInBlue(lblAlgorithm);
  ShowInBlue(lblWaste);

  treeBins = Place<QTreeView>(this, {8, 224, 217, 105});
  treeBins->setHeaderHidden(true);
  treeBins->setIndentation(kTreeIndent);
  treeBins->setUniformRowHeights(true);  // lets the view lay out a million rows quickly
  treeBins->setEditTriggers(QAbstractItemView::NoEditTriggers);
  treeBins->setModel(&binTree_);
}

void TForm1::SetTabOrder() {
  QWidget* const order[] = {ecQuantity, ecDescription, ecValue, btnAdd, ecBinSize, btnOptimize, treeBins};
  for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::ConnectHandlers() {
  connect(btnAdd, &QPushButton::clicked, this, [this] { packdesk::RunGuarded([this] { btnAddClick(); }); });
  connect(btnOptimize, &QPushButton::clicked, this,
          [this] { packdesk::RunGuarded([this] { btnOptimizeClick(); }); });
  QScrollBar* binsBar = treeBins->verticalScrollBar();
  connect(binsBar, &QScrollBar::valueChanged, this, [this, binsBar](int value) {
    if (value == binsBar->maximum()) binTree_.ShowAllBins();
  });
  treeBins->installEventFilter(this);
}

// End goes to the last bin of all, not of the ones shown so far.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == treeBins && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_End)
    binTree_.ShowAllBins();
  return QWidget::eventFilter(watched, event);
}

void TForm1::btnAddClick() {
  if (FItemCount == kMaxEntries) {
    packdesk::ShowMessage(QStringLiteral("This demo does not accept more than %1 items.").arg(kMaxEntries));
    return;
  }
  const std::size_t slot = static_cast<std::size_t>(FItemCount++);
  FQuantities[slot] = IntegerOf(ecQuantity);
  FDescriptions[slot] = NarrowText(ecDescription->text());
  FValues[slot] = IntegerOf(ecValue);
  packdesk::Beep();
  ecQuantity->setFocus();
}

void TForm1::TryAlgorithm(const comrt::Guid& clsid) {
  OneDBin2Ptr packer = OneDBin2Ptr::Cast(comfw::CreateComObject(clsid));
  packer.SetBinSize(IntegerOf(ecBinSize));
  for (std::size_t slot = 0; slot < static_cast<std::size_t>(FItemCount); ++slot)
    packer.AddItems(FQuantities[slot], comfw::WideString(FDescriptions[slot]), FValues[slot]);
  OptimizeFollowed(packer);
  const double waste = packer.PercentWaste();
  if (waste < FBestWaste) {
    FBestWaste = waste;
    FBestBin = std::move(packer);
  }
}

void TForm1::OptimizeFollowed(OneDBin2Ptr& packer) {
  if (progress_ == nullptr) {
    packer.Optimize();
    return;
  }
  if (!progress_->BeginPacking(packer.AlgorithmName().ToNarrow())) throw packdesk::RunCancelled();
  packdesk::OptimizeFollowed(packer, *progress_);
}

void TForm1::btnOptimizeClick() {
  if (progress_ != nullptr) return;  // one run at a time
  if (!RunFollowed())
    packdesk::ShowMessage(QStringLiteral("No strategy left less than 100% of the bins empty; nothing to show."));
}

// A run that lasts shows its progress in a dialog modal to the window, gone
// again before any message of the run; a cancel there puts back what the
// run changed, as if it had not been asked for. False when no strategy
// qualified.
bool TForm1::RunFollowed() {
  const OneDBin2Ptr bestBefore = FBestBin;
  const double wasteBefore = FBestWaste;
  const CaptionKept algorithmBefore(lblAlgorithm);
  const CaptionKept wasteCaptionBefore(lblWaste);
  packdesk::RunProgressDialog dialog(this);
  packdesk::RunProgress progress(dialog, kStrategyCount, static_cast<std::int64_t>(ItemsAdded()), runClock_);
  const PointedAt<packdesk::RunProgress> running(progress_, progress);
  try {
    return RunStrategies();
  } catch (const packdesk::RunCancelled&) {
    FBestBin = bestBefore;
    FBestWaste = wasteBefore;
    algorithmBefore.Restore();
    wasteCaptionBefore.Restore();
    return true;
  }
}

bool TForm1::RunStrategies() {
  // A packer left from an interrupted run must not stand in for this one.
  FBestBin.Reset();
  FBestWaste = 100.0;
  TryAlgorithm(Class_NextFit);
  TryAlgorithm(Class_FirstFit);
  TryAlgorithm(Class_BestFit);
  if (!FBestBin) return false;
  ShowBestPacker();
  FillTreeBins();
  btnAdd->setEnabled(false);
  btnOptimize->setEnabled(false);
  return true;
}

void TForm1::ShowBestPacker() {
  SetCaption(lblAlgorithm, FromNarrow(FBestBin.AlgorithmName().ToNarrow()));
  const std::string separator = QLocale::system().decimalPoint().toStdString();
  const std::string waste = packdesk::FormatFixed(FBestBin.PercentWaste(), kWastePrecision, kWasteDecimals, separator);
  SetCaption(lblWaste, FromNarrow(waste + "% waste"));
}

// What the entries handed to each packer: a quantity of 0 or less adds none.
std::size_t TForm1::ItemsAdded() const {
  std::size_t items = 0;
  for (std::size_t slot = 0; slot < static_cast<std::size_t>(FItemCount); ++slot)
    items += static_cast<std::size_t>(std::max(FQuantities[slot], 0));
  return items;
}

void TForm1::FillTreeBins() {
  if (progress_ != nullptr && !progress_->BeginTree(FBestBin.AlgorithmName().ToNarrow()))
    throw packdesk::RunCancelled();
  UpdatesSuspended suspended(treeBins);
  packdesk::FillBinTree(FBestBin, binTree_, ItemsAdded(), progress_);
}
