// The real TForm1, driven with clicks and keys, against the real Packrill
// registered in a registry of the test's own.
#include "ComApartment.h"
#include "ErrorGuard.h"
#include "MainForm.h"
#include "Notices.h"

#include <BinIntf.h>
#include <OneDBin2Ptr.h>
#include <comfw/ComError.h>
#include <comfw/CreateComObject.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Readable failure output for the Qt values compared below.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// These overloads stand in the global namespace beside the Qt types, where gtest finds them by
// argument-dependent lookup.
void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << 'x' << size.height(); }
void PrintTo(const QPoint& point, std::ostream* os) { *os << '(' << point.x() << ", " << point.y() << ')'; }
void PrintTo(const QRect& rect, std::ostream* os) {
  // Built from the two overloads above, so a rectangle prints as (8, 8)217x145.
  PrintTo(rect.topLeft(), os);
  PrintTo(rect.size(), os);
}

namespace {

// Lets the event loop run until the condition holds; false after two seconds.
template <class Condition>
bool WaitUntil(Condition condition) {
  // The time is counted in steps of 10 ms, 200 at most. The condition is asked once more at the
  // end, so one that comes true during the last wait still counts; it must bear being asked again
  // after it held.
  for (int waited = 0; waited < 2000 && !condition(); waited += 10) QTest::qWait(10);
  return condition();
}

struct Notice {
  packdesk::NoticeKind kind;
  QString text;
  bool overProgress = false;  // a run's progress dialog was open beneath it
};

// Searches all top-level windows, since the sink that asks knows nothing of the form. A dialog
// that exists but is hidden does not count.
bool ProgressDialogOpen() {
  const QWidgetList windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
    return qobject_cast<const QProgressDialog*>(window) && window->isVisible();
  });
}

// What the user would have seen and heard.
class RecordingSink : public packdesk::NoticeSink {
 public:
  // Returns at once, where a real message box would wait for the user, so a click that ends in a
  // notice comes back to the test. The dialog's state is taken now, because it may be gone by the
  // time the test looks.
  void Show(packdesk::NoticeKind kind, const QString& text) override {
    notices.push_back({kind, text, ProgressDialogOpen()});
  }
  void Beep() override { ++beeps; }

  std::vector<Notice> notices;
  int beeps = 0;
};

// Texts as typed into the three edits, so that a test can also enter what is not a number.
struct Entry {
  QString quantity;
  QString description;
  QString value;
};

// The labels' texts before any run; a run that ends without a result has to leave them standing.
const QString kAlgorithmAtStart = "Best Algorithm not yet determined";
const QString kWasteAtStart = "Percent waste not yet calculated";

// Answers what DllCanUnloadNow of the loaded Packrill says; S_OK when it is not loaded.
comrt::HResult PackrillCanUnloadNow() {
  // RTLD_NOLOAD gives a handle only if the library is in the process already, so asking does not
  // load it. The handle still adds a reference, which dlclose below gives back.
  void* library = dlopen(PACKRILL_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return comrt::S_OK;
  auto canUnload = reinterpret_cast<comrt::DllCanUnloadNowFn>(dlsym(library, "DllCanUnloadNow"));
  // A library without the function answers E_FAIL, which matches neither S_OK nor S_FALSE and so
  // fails either expectation.
  const comrt::HResult answer = canUnload ? canUnload() : comrt::E_FAIL;
  dlclose(library);
  return answer;
}

// Answers the tool's exit code, or a negative number when it cannot be started or crashes, so a
// comparison with 0 catches these too. The child process inherits COMRT_REGISTRY and so writes to
// the test's registry.
int RunComreg(const QString& command) { return QProcess::execute(COMREG_PATH, {command, PACKRILL_PATH}); }

// Gives each test a registry in a temporary directory, a recording sink, an apartment and an open
// window. A test types and clicks through Type, AddEntry and Optimize, then checks the form's
// fields and what the sink recorded.
class Packdesk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registry_dir_.isValid());
    // Set before comreg runs and before the window opens, so that both work with this registry.
    qputenv("COMRT_REGISTRY", registry_dir_.filePath("registry.db").toLocal8Bit());
    if (RegisterPackrill()) {
      ASSERT_EQ(RunComreg("register"), 0);
    }
    OpenForm();
  }

  void TearDown() override {
    // The form goes first, because after a completed run it holds the best packer and the library
    // would rightly refuse to unload.
    form_.reset();
    EXPECT_EQ(PackrillCanUnloadNow(), comrt::S_OK) << "a packer outlived the window";
  }

  // Asked from SetUp and not from a constructor, so an override in a derived fixture takes effect.
  virtual bool RegisterPackrill() const { return true; }

  void OpenForm() {
    // Called again within a test, this makes the new window before the old one is destroyed, and
    // the new one starts with no entries and the starting texts.
    form_ = std::make_unique<TForm1>();
    form_->show();
    form_->activateWindow();
    // Focus and accelerator checks need the active window, so the test does not go on before it is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  TForm1& Form() { return *form_; }

  // Replaces an edit's text the way a user does: select all, then type.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // Select all, so that the first character typed replaces the old text.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // With nothing to type, no key would replace the selection, so Delete empties the edit.
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    // One key event a character, so that text beyond Latin-1 is typed too.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Shows that the edit took the whole text. A failed ASSERT leaves this helper, not the test
    // that called it.
    ASSERT_EQ(edit->text(), text);
  }

  // Fills all three edits, so the result does not depend on what an earlier entry left in them.
  void AddEntry(const Entry& entry) {
    Type(Form().ecQuantity, entry.quantity);
    Type(Form().ecDescription, entry.description);
    Type(Form().ecValue, entry.value);
    QTest::mouseClick(Form().btnAdd, Qt::LeftButton);
  }

  // The run takes place within the click, so its outcome can be checked as soon as this returns.
  void Optimize(const QString& binSize = "1000") {
    Type(Form().ecBinSize, binSize);
    QTest::mouseClick(Form().btnOptimize, Qt::LeftButton);
  }

  // The tree as the user would see it, with whether each bin is expanded.
  std::vector<QStringList> TreeNodes() {
    // Reads the rows the model shows; bins it still holds back are not in the answer.
    const QAbstractItemModel* model = Form().treeBins->model();
    std::vector<QStringList> nodes;
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex bin = model->index(row, 0);
      EXPECT_FALSE(Form().treeBins->isExpanded(bin)) << "bin " << row + 1 << " is expanded";
      QStringList node{bin.data().toString()};
      for (int child = 0; child < model->rowCount(bin); ++child) node << model->index(child, 0, bin).data().toString();
      nodes.push_back(node);
    }
    return nodes;
  }

  // Slot k, numbered from 1 as the user counts entries.
  void ExpectSlot(int k, std::int32_t quantity, const std::string& description, std::int32_t value) {
    // The user counts from 1 and the arrays from 0, so slot 1 is index 0.
    SCOPED_TRACE("slot " + std::to_string(k));
    EXPECT_EQ(Form().FQuantities[k - 1], quantity);
    EXPECT_EQ(Form().FDescriptions[k - 1], description);
    EXPECT_EQ(Form().FValues[k - 1], value);
  }

  // Fits a window in which no run has completed yet: a completed run changes the labels and the
  // tree and disables both buttons.
  void ExpectResultUntouched() {
    EXPECT_EQ(Form().lblAlgorithm->text(), kAlgorithmAtStart);
    EXPECT_EQ(Form().lblWaste->text(), kWasteAtStart);
    EXPECT_EQ(Form().treeBins->model()->rowCount(), 0);
    EXPECT_TRUE(Form().btnAdd->isEnabled());
    EXPECT_TRUE(Form().btnOptimize->isEnabled());
  }

  void ExpectOnlyError(const QString& text) {
    // Counts all notices since the start or the last clear, so a test that expects an earlier one
    // clears the sink first. Being an ASSERT, it also guards the access to the first notice.
    ASSERT_EQ(sink_.notices.size(), 1u);
    EXPECT_EQ(sink_.notices[0].kind, packdesk::NoticeKind::Error);
    EXPECT_EQ(sink_.notices[0].text, text);
  }

  // Declared before the scoped sink that refers to it, so it outlives that reference.
  RecordingSink sink_;

 private:
  // Members are destroyed from the last to the first: the form before the apartment its packers
  // live in, then the sink's registration, then the directory with the registry.
  QTemporaryDir registry_dir_;
  packdesk::ScopedNoticeSink scoped_sink_{sink_};
  packdesk::ComApartment apartment_;
  std::unique_ptr<TForm1> form_;
};

// ---- the window ----

struct Placement {
  // One row of the table of controls. The geometry is relative to the parent, which is the group
  // box when inGroup is set and the form otherwise.
  const char* name;
  QWidget* TForm1::*control;
  bool inGroup;
  QRect geometry;
  QString text;
};

// A control of another type, such as the tree, gives an empty string, which is what its row in the
// table expects.
QString TextOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  return {};
}

template <class Control>
QWidget* TForm1::*As(Control* TForm1::*member) {
  // There is no implicit conversion from a pointer to a QLabel* member to a pointer to a QWidget*
  // member, so the cast lets one table name controls of different types.
  return reinterpret_cast<QWidget * TForm1::*>(member);
}

TEST_F(Packdesk, ShowsItsControlsWithTheirPlacesAndStartingTexts) {
  // Positions inside the group count from its corner: grpItems stands at (8, 8), so ecQuantity at
  // (80, 20) is at (88, 28) in the window.
  const Placement placements[] = {
      {"grpItems", As(&TForm1::grpItems), false, {8, 8, 217, 145}, "Raw materials"},
      {"Label4", As(&TForm1::Label4), true, {16, 24, 42, 13}, "&Quantity:"},
      {"Label5", As(&TForm1::Label5), true, {16, 48, 56, 13}, "&Description:"},
      {"Label6", As(&TForm1::Label6), true, {16, 72, 30, 13}, "&Value:"},
      {"ecQuantity", As(&TForm1::ecQuantity), true, {80, 20, 33, 21}, "1"},
      {"ecDescription", As(&TForm1::ecDescription), true, {80, 44, 121, 21}, "Description"},
      {"ecValue", As(&TForm1::ecValue), true, {80, 68, 33, 21}, "100"},
      {"btnAdd", As(&TForm1::btnAdd), true, {71, 112, 75, 25}, "&Add Item"},
      {"Label1", As(&TForm1::Label1), false, {8, 166, 39, 13}, "Bin si&ze:"},
      {"ecBinSize", As(&TForm1::ecBinSize), false, {56, 162, 41, 21}, "1000"},
      {"btnOptimize", As(&TForm1::btnOptimize), false, {152, 160, 75, 25}, "&Optimize!"},
      {"lblAlgorithm", As(&TForm1::lblAlgorithm), false, {8, 192, 157, 13}, kAlgorithmAtStart},
      {"lblWaste", As(&TForm1::lblWaste), false, {8, 208, 155, 13}, kWasteAtStart},
      {"treeBins", As(&TForm1::treeBins), false, {8, 224, 217, 105}, ""},
  };
  for (const Placement& placement : placements) {
    SCOPED_TRACE(placement.name);
    QWidget* control = Form().*placement.control;
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), placement.inGroup ? static_cast<QWidget*>(Form().grpItems) : &Form());
    if (qobject_cast<QLabel*>(control)) {
      // A label grows from its place to fit its text in the font at hand.
      EXPECT_EQ(control->pos(), placement.geometry.topLeft());
      // expandedTo takes the larger width and the larger height separately: 42x13 with a hint of
      // 50x12 gives 50x13.
      EXPECT_EQ(control->size(), placement.geometry.size().expandedTo(control->sizeHint()));
    } else {
      EXPECT_EQ(control->geometry(), placement.geometry);
    }
    EXPECT_EQ(TextOf(control), placement.text);
  }
  EXPECT_EQ(Form().windowTitle(), "Bin-packing Client");
  EXPECT_EQ(Form().size(), QSize(234, 335));
  // Equal limits mean that the user cannot resize the window.
  EXPECT_EQ(Form().minimumSize(), Form().maximumSize());
  const Qt::WindowFlags flags = Form().windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  // The mask joins both hints, so the result is false only when neither button is there.
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(Form().lblAlgorithm->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(Form().lblWaste->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(Form().treeBins->indentation(), 19);
  EXPECT_EQ(Form().treeBins->model()->rowCount(), 0);
  EXPECT_EQ(Form().font().pixelSize(), 11);
  EXPECT_EQ(Form().frameGeometry().center(), Form().screen()->availableGeometry().center());
  EXPECT_EQ(Form().FItemCount, 0);
  EXPECT_FALSE(Form().FBestBin);
}

TEST_F(Packdesk, TabMovesThroughTheControlsInOrderAndWrapsAround) {
  Form().ecQuantity->setFocus();
  const QWidget* expected[] = {Form().ecDescription, Form().ecValue,  Form().btnAdd,    Form().ecBinSize,
                               Form().btnOptimize,   Form().treeBins, Form().ecQuantity};
  for (const QWidget* next : expected) {
    // The key goes to whatever has the focus now, so each step starts where the last one ended.
    // Seven steps lead from ecQuantity through the other controls and back to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
  }
}

TEST_F(Packdesk, AcceleratorsOfTheLabelsMoveTheFocusToTheirEdits) {
  const std::pair<Qt::Key, QWidget*> accelerators[] = {{Qt::Key_Q, Form().ecQuantity},
                                                       {Qt::Key_D, Form().ecDescription},
                                                       {Qt::Key_V, Form().ecValue},
                                                       {Qt::Key_Z, Form().ecBinSize}};
  // Starts at a control that is none of the four targets, so even the first accelerator has to
  // move the focus.
  Form().treeBins->setFocus();
  for (auto [key, edit] : accelerators) {
    QTest::keyClick(&Form(), key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), edit) << QTest::toString(key);
  }
}

TEST_F(Packdesk, AcceleratorsOfTheButtonsClickThem) {
  // A button's accelerator animates its press; the click follows a moment later.
  QTest::keyClick(&Form(), Qt::Key_A, Qt::AltModifier);
  // The starting texts make a valid entry, 1 item of 100, and a bin size of 1000. The run below
  // therefore completes, with Next Fit at 90% waste.
  EXPECT_TRUE(WaitUntil([&] { return Form().FItemCount == 1; }));
  QTest::keyClick(&Form(), Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(WaitUntil([&] { return Form().lblAlgorithm->text() == "Next Fit"; }));
  EXPECT_TRUE(sink_.notices.empty());
}

// ---- the entry list ----

TEST_F(Packdesk, AddItemStoresTheEntryBeepsAndFocusesQuantity) {
  // A negative value is an integer like any other and is stored as it is.
  AddEntry({"50", "Steel rod", "-7"});
  EXPECT_EQ(Form().FItemCount, 1);
  ExpectSlot(1, 50, "Steel rod", -7);
  EXPECT_EQ(sink_.beeps, 1);
  EXPECT_EQ(QApplication::focusWidget(), Form().ecQuantity);
  EXPECT_TRUE(sink_.notices.empty());

  // The edits keep their text: a second click adds the same entry again.
  QTest::mouseClick(Form().btnAdd, Qt::LeftButton);
  EXPECT_EQ(Form().FItemCount, 2);
  ExpectSlot(2, 50, "Steel rod", -7);
  EXPECT_EQ(sink_.beeps, 2);
}

TEST_F(Packdesk, KeepsTheDescriptionAsUtf8AndTakesQuantitiesOfZeroOrLess) {
  // Quantities of zero or less are not refused here, and each entry still takes a slot; it is the
  // run that makes no items of them.
  AddEntry({"0", QString::fromUtf8("K\u00e4se \u2713"), "1"});
  AddEntry({"-3", "", "2"});
  EXPECT_EQ(Form().FItemCount, 2);
  ExpectSlot(1, 0, "K\u00e4se \u2713", 1);
  ExpectSlot(2, -3, "", 2);
  EXPECT_EQ(sink_.beeps, 2);
}

TEST_F(Packdesk, TheEleventhAddShowsTheLimitAndChangesNothing) {
  // Quantities and values differ from slot to slot, so a write to the wrong slot would show in the
  // comparisons below.
  for (int i = 1; i <= 10; ++i) AddEntry({QString::number(i), QString("entry %1").arg(i), QString::number(10 * i)});
  ASSERT_EQ(Form().FItemCount, 10);
  ASSERT_TRUE(sink_.notices.empty());
  // These are copies, not references, so they keep the state from before the refused clicks.
  const auto quantities = Form().FQuantities;
  const auto descriptions = Form().FDescriptions;
  const auto values = Form().FValues;

  // Moves the focus away from ecQuantity, where the tenth add left it; otherwise the last check
  // could not tell whether a refused add moves it there.
  Form().ecDescription->setFocus();
  // Two clicks show that a refusal does not raise the count either, and that it is repeated for
  // each try.
  for (int click = 0; click < 2; ++click) QTest::mouseClick(Form().btnAdd, Qt::LeftButton);

  ASSERT_EQ(sink_.notices.size(), 2u);
  for (const Notice& notice : sink_.notices) {
    EXPECT_EQ(notice.kind, packdesk::NoticeKind::Message);
    EXPECT_EQ(notice.text, "This demo does not accept more than 10 items.");
  }
  EXPECT_EQ(Form().FItemCount, 10);
  EXPECT_EQ(Form().FQuantities, quantities);
  EXPECT_EQ(Form().FDescriptions, descriptions);
  EXPECT_EQ(Form().FValues, values);
  // Ten beeps for ten stored entries; the refused clicks add none.
  EXPECT_EQ(sink_.beeps, 10);
  EXPECT_NE(QApplication::focusWidget(), Form().ecQuantity);
}

TEST_F(Packdesk, ABadQuantityLeavesItsSlotInUseWithNothingStored) {
  AddEntry({"12abc", "Beam", "300"});
  ExpectOnlyError("'12abc' is not a valid integer value");
  // The slot is counted before the quantity is converted, so the failed entry still uses it up and
  // leaves it at 0, empty and 0.
  EXPECT_EQ(Form().FItemCount, 1);
  ExpectSlot(1, 0, "", 0);
  EXPECT_EQ(sink_.beeps, 0);

  // The program goes on: the next entry takes the next slot, and the slot
  // with quantity 0 yields no items in the run.
  AddEntry({"2", "Beam", "300"});
  EXPECT_EQ(Form().FItemCount, 2);
  EXPECT_EQ(Form().FQuantities[1], 2);
  Optimize();
  // Two beams of 300 make 600 and share one bin of 1000; nothing of slot 1 appears.
  const std::vector<QStringList> expected{{"Bin 1", "Beam", "Beam"}};
  EXPECT_EQ(TreeNodes(), expected);
}

TEST_F(Packdesk, ABadValueKeepsQuantityAndDescriptionWithValueZero) {
  AddEntry({"3", "Plank", "1.5"});
  ExpectOnlyError("'1.5' is not a valid integer value");
  EXPECT_EQ(Form().FItemCount, 1);
  // The fields are stored in the order quantity, description, value, so the two before the bad one
  // are kept.
  ExpectSlot(1, 3, "Plank", 0);
  EXPECT_EQ(sink_.beeps, 0);
}

// ---- bad numbers in each numeric edit ----

enum class Field { Quantity, Value, BinSize };

void PrintTo(Field field, std::ostream* os) {
  *os << (field == Field::Quantity ? "Quantity" : field == Field::Value ? "Value" : "BinSize");
}

// A text typed into a numeric edit, with the number it must be taken for.
struct NumberText {
  QString text;
  std::optional<std::int32_t> number;  // none: a conversion error
};

// Some texts run to about 300 characters, so a test's printed parameter stops after 20.
void PrintTo(const NumberText& c, std::ostream* os) {
  *os << '"' << c.text.left(20).toStdString() << (c.text.size() > 20 ? "...\"" : "\"");
}

class BadNumbers : public Packdesk, public ::testing::WithParamInterface<std::tuple<Field, NumberText>> {
 protected:
  // The run's outcome as the user sees it.
  QStringList RunOutcome() {
    // Gathers labels, row count, button state and notices into one list, so the outcomes of two
    // runs compare in one step whether they completed or failed.
    QStringList outcome{Form().lblAlgorithm->text(), Form().lblWaste->text(),
                        QString::number(Form().treeBins->model()->rowCount()),
                        Form().btnOptimize->isEnabled() ? "enabled" : "disabled"};
    for (const Notice& notice : sink_.notices) outcome << notice.text;
    return outcome;
  }
};

TEST_P(BadNumbers, GiveTheConversionMessageOrAreTakenAsTheNumber) {
  const auto& [field, input] = GetParam();
  // The message quotes at most 40 characters: 300 ones appear as 40 of them and three dots.
  const QString message = QString("'%1' is not a valid integer value")
                              .arg(input.text.size() > 40 ? input.text.left(40) + "..." : input.text);
  switch (field) {
    case Field::Quantity:
    case Field::Value: {
      const bool quantity = field == Field::Quantity;
      // The text goes into the field under test and the other number is a good one, so a message
      // can come from that field alone.
      AddEntry({quantity ? input.text : "2", "Bolt", quantity ? "300" : input.text});
      ASSERT_EQ(Form().FItemCount, 1);
      if (input.number) {
        EXPECT_TRUE(sink_.notices.empty());
        ExpectSlot(1, quantity ? *input.number : 2, "Bolt", quantity ? 300 : *input.number);
        EXPECT_EQ(sink_.beeps, 1);
      } else {
        ExpectOnlyError(message);
        // A bad quantity stops the entry before anything is stored; a bad value leaves the
        // quantity 2 and the description in place.
        ExpectSlot(1, quantity ? 0 : 2, quantity ? "" : "Bolt", 0);
        EXPECT_EQ(sink_.beeps, 0);
      }
      // Goes on: a good entry lands in the next slot.
      AddEntry({"1", "Nut", "5"});
      EXPECT_EQ(Form().FItemCount, 2);
      EXPECT_EQ(Form().FValues[1], 5);
      break;
    }
    case Field::BinSize: {
      AddEntry({"2", "Bolt", "300"});
      // Some of the accepted numbers are odd bin sizes, such as 0 or 5, whose outcome may itself
      // be an error. The test therefore compares outcomes and does not spell out the result.
      Optimize(input.text);
      if (input.number) {
        // Taken as the number: the same outcome as a fresh window given it in digits.
        const QStringList outcome = RunOutcome();
        // Cleared so that the second outcome lists the notices of its own run; the first is
        // already copied.
        sink_.notices.clear();
        // A new window, because a completed run disables the buttons of the old one.
        OpenForm();
        AddEntry({"2", "Bolt", "300"});
        Optimize(QString::number(*input.number));
        EXPECT_EQ(outcome, RunOutcome());
      } else {
        ExpectOnlyError(message);
        ExpectResultUntouched();
        EXPECT_FALSE(Form().FBestBin);
        // Goes on: a good size completes the run.
        sink_.notices.clear();
        // Two bolts of 300 fill 600 of one bin of 1000, which is below 100% waste, so the run has
        // a result to show.
        Optimize("1000");
        EXPECT_EQ(Form().lblAlgorithm->text(), "Next Fit");
        EXPECT_TRUE(sink_.notices.empty());
      }
      break;
    }
  }
}

// Spaces around digits are accepted, but spaces alone are not. The limits are those of a 32-bit
// integer: 2147483647 passes and one more fails. Length does not matter by itself: 300 zeros and a
// 9 are 9, while 300 ones are out of range.
const NumberText kNumberTexts[] = {
    {"", std::nullopt},
    {"   ", std::nullopt},
    {" 7 ", 7},
    {"12abc", std::nullopt},
    {"0x10", std::nullopt},
    {"+5", 5},
    {"-0", 0},
    {"2147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {QString(300, '1'), std::nullopt},
    {QString(300, '0') + "9", 9},
    {QString::fromUtf8("\u0661\u0662"), std::nullopt},  // Arabic-Indic digits
    {QString::fromUtf8("\uff13"), std::nullopt},        // full-width 3
};

// Three fields with 14 texts each give 42 tests.
INSTANTIATE_TEST_SUITE_P(EachNumericEdit, BadNumbers,
                         ::testing::Combine(::testing::Values(Field::Quantity, Field::Value, Field::BinSize),
                                            ::testing::ValuesIn(kNumberTexts)));

// Pasted as a whole, however long: a number with many leading zeros is still
// that number, and a long description is kept whole.
TEST_F(Packdesk, TakesPastedEntriesOfAnyLengthWhole) {
  const auto paste = [](QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);  // what a paste does
  };
  // QLineEdit cuts its text at 32,767 characters unless told otherwise, so the 40,000 and more
  // used here show that the form raised that limit. A cut would lose the digits at the end of the
  // numbers and the word at the end of the description.
  const QString description = QString(40'000, 'd') + "end";
  paste(Form().ecQuantity, QString(40'000, '0') + "2");
  paste(Form().ecDescription, description);
  paste(Form().ecValue, " " + QString(50'000, '0') + "600 ");
  QTest::mouseClick(Form().btnAdd, Qt::LeftButton);
  ASSERT_TRUE(sink_.notices.empty()) << sink_.notices[0].text.left(80).toStdString();
  EXPECT_EQ(Form().FQuantities[0], 2);
  EXPECT_EQ(Form().FValues[0], 600);
  // EXPECT_TRUE on the comparison, so that a failure prints the length and not 40,000 characters.
  EXPECT_TRUE(Form().FDescriptions[0] == description.toStdString()) << Form().FDescriptions[0].size() << " characters";
  paste(Form().ecBinSize, QString(40'000, '0') + "1000");
  QTest::mouseClick(Form().btnOptimize, Qt::LeftButton);
  ASSERT_TRUE(sink_.notices.empty()) << sink_.notices[0].text.left(80).toStdString();
  // Two items of 600 do not share a bin of 1000, so 1200 of 2000 is used and 40% is empty.
  EXPECT_EQ(Form().lblWaste->text(), "40" + QLocale::system().decimalPoint() + "00% waste");
}

// ---- the run ----

struct WorkedRun {
  // Entries with the result worked out by hand, for a bin size of 1000.
  const char* name;
  std::vector<Entry> entries;
  QString algorithm;
  QString waste;  // with '.' for the decimal separator
  std::vector<QStringList> tree;
};

void PrintTo(const WorkedRun& run, std::ostream* os) { *os << run.name; }

class WorkedRuns : public Packdesk, public ::testing::WithParamInterface<WorkedRun> {};

TEST_P(WorkedRuns, ShowTheLeastWastefulStrategyAndItsBins) {
  // When the environment names a decimal point, the system locale must really use it; otherwise a
  // run meant for a comma could pass with a dot unnoticed.
  if (const QString point = qEnvironmentVariable("EXPECT_DECIMAL_POINT"); !point.isEmpty()) {
    ASSERT_EQ(QLocale::system().decimalPoint(), point);
  }
  for (const Entry& entry : GetParam().entries) AddEntry(entry);
  Optimize();
  EXPECT_TRUE(sink_.notices.empty()) << sink_.notices[0].text.toStdString();
  // Where strategies tie, the first one tried keeps its place, so First Fit or Best Fit appears
  // only with strictly less waste than those before it.
  EXPECT_EQ(Form().lblAlgorithm->text(), GetParam().algorithm);
  // A copy, since replace changes the string in place and the parameter is const.
  QString waste = GetParam().waste;
  EXPECT_EQ(Form().lblWaste->text(), waste.replace(".", QLocale::system().decimalPoint()));
  EXPECT_EQ(TreeNodes(), GetParam().tree);
  EXPECT_FALSE(Form().btnAdd->isEnabled());
  EXPECT_FALSE(Form().btnOptimize->isEnabled());
  // S_FALSE says that an object of the library is still alive.
  EXPECT_EQ(PackrillCanUnloadNow(), comrt::S_FALSE) << "the window holds the best packer";
}

// In BestFitWins, Next Fit and First Fit both need three bins. First Fit puts c (100) with a
// (200), which leaves no room there for d (800). Best Fit puts c into the fuller bin of b (900),
// so d joins a and two full bins remain. In FirstFitWins, c (500) returns to the bin of a, which
// Next Fit has already left. The huge item gives (1 - 2147483647 / 1000) * 100 = -214748264.7,
// shown with eight significant digits.
INSTANTIATE_TEST_SUITE_P(
    Examples, WorkedRuns,
    ::testing::Values(WorkedRun{"AllTieAtThreeBins",
                                {{"2", "long", "600"}, {"1", "short", "500"}},
                                "Next Fit",
                                "43.33% waste",
                                {{"Bin 1", "long"}, {"Bin 2", "long"}, {"Bin 3", "short"}}},
                      WorkedRun{"FirstFitGroupsDifferentlyButTies",
                                {{"1", "a", "500"}, {"1", "b", "700"}, {"1", "c", "200"}},
                                "Next Fit",
                                "30.00% waste",
                                {{"Bin 1", "a"}, {"Bin 2", "b", "c"}}},
                      WorkedRun{"NextFitLeavesNoRoom",
                                {{"2", "full", "1000"}},
                                "Next Fit",
                                "0.00% waste",
                                {{"Bin 1", "full"}, {"Bin 2", "full"}}},
                      WorkedRun{
                          "OversizedItem", {{"1", "huge", "1500"}}, "Next Fit", "-50.00% waste", {{"Bin 1", "huge"}}},
                      WorkedRun{"FirstFitWins",
                                {{"1", "a", "500"}, {"1", "b", "600"}, {"1", "c", "500"}},
                                "First Fit",
                                "20.00% waste",
                                {{"Bin 1", "a", "c"}, {"Bin 2", "b"}}},
                      WorkedRun{"BestFitWins",
                                {{"1", "a", "200"}, {"1", "b", "900"}, {"1", "c", "100"}, {"1", "d", "800"}},
                                "Best Fit",
                                "0.00% waste",
                                {{"Bin 1", "a", "d"}, {"Bin 2", "b", "c"}}},
                      WorkedRun{"EmptySlotsAndUnicode",
                                {{"0", "none", "1"}, {"-4", "none", "1"}, {"1", QString::fromUtf8("K\u00e4se"), "250"}},
                                "Next Fit",
                                "75.00% waste",
                                {{"Bin 1", QString::fromUtf8("K\u00e4se")}}},
                      WorkedRun{"HugeNegativeWasteInScientificNotation",
                                {{"1", "x", "2147483647"}},
                                "Next Fit",
                                "-2.1474826E8% waste",
                                {{"Bin 1", "x"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Packdesk, FillsTheTreeWithManyBins) {
  // Each item fills a bin of 1000 on its own: 199,999 bricks and one last item make 200,000 bins.
  constexpr int kBins = 200'000;
  AddEntry({QString::number(kBins - 1), "brick", "1000"});
  AddEntry({"1", "last", "1000"});
  Optimize();
  ASSERT_TRUE(sink_.notices.empty()) << sink_.notices[0].text.toStdString();
  const QAbstractItemModel* model = Form().treeBins->model();
  EXPECT_EQ(Form().BinTree().BinNodeCount(), kBins);
  ASSERT_EQ(model->rowCount(), packdesk::BinTreeModel::kBinsShownFirst);
  // Scrolled to the end of the first bins, the view is told of the rest.
  QScrollBar* bar = Form().treeBins->verticalScrollBar();
  // Lets the view lay out its rows, so that the scroll bar's maximum belongs to the bins just
  // shown.
  QApplication::processEvents();
  // One step short of the end must not bring in the rest; only reaching the end does.
  bar->setValue(bar->maximum() - 1);
  EXPECT_EQ(model->rowCount(), packdesk::BinTreeModel::kBinsShownFirst);
  bar->setValue(bar->maximum());
  ASSERT_EQ(model->rowCount(), kBins);
  QApplication::processEvents();
  // The bar's range has to grow with the added rows, or the user could not scroll to them.
  EXPECT_GT(bar->maximum(), kBins / 2);
  const QModelIndex last = model->index(kBins - 1, 0);
  EXPECT_EQ(last.data().toString(), QString("Bin %1").arg(kBins));
  EXPECT_EQ(model->index(0, 0, last).data().toString(), "last");
  EXPECT_EQ(model->index(0, 0, model->index(kBins - 2, 0)).data().toString(), "brick");
  EXPECT_FALSE(Form().treeBins->isExpanded(last));
}

TEST_F(Packdesk, EndGoesToTheLastBinOfAll) {
  // Ten bins more than are shown first, so the last one is still held back when End is pressed.
  // The view has to be told of the rest before it moves there.
  constexpr int kBins = packdesk::BinTreeModel::kBinsShownFirst + 10;
  AddEntry({QString::number(kBins), "brick", "1000"});
  Optimize();
  ASSERT_TRUE(sink_.notices.empty()) << sink_.notices[0].text.toStdString();
  QTest::keyClick(Form().treeBins, Qt::Key_End);
  EXPECT_EQ(Form().treeBins->currentIndex().data().toString(), QString("Bin %1").arg(kBins));
}

// ---- texts that would not show as written ----

// An entry's description stays as typed; its row in the tree shows what
// would break the row or turn it as its bytes.
TEST_F(Packdesk, ShowsADescriptionThatWouldBreakOrTurnItsRowOnOneLine) {
  const QString description = QString::fromUtf8("two\nlines\u202Egpj\u0085");
  Form().ecDescription->setText(description);  // pasted
  // Makes sure that the edit kept the line break and the control characters, without which the
  // rest would show nothing.
  ASSERT_EQ(Form().ecDescription->text(), description);
  QTest::mouseClick(Form().btnAdd, Qt::LeftButton);
  ExpectSlot(1, 1, description.toStdString(), 100);
  Optimize();
  ASSERT_TRUE(sink_.notices.empty()) << sink_.notices[0].text.toStdString();
  // Each byte of the UTF-8 form is written out: the line break is 0A, U+202E is E2 80 AE and
  // U+0085 is C2 85. The letters around them stay readable.
  EXPECT_EQ(TreeNodes(), (std::vector<QStringList>{{"Bin 1", "two\\x0Alines\\xE2\\x80\\xAEgpj\\xC2\\x85"}}));
}

// A strategy's or a registry's words reach the error box through the guard
// that every handler runs in.
TEST_F(Packdesk, AnErrorsControlsShowAsTheirBytes) {
  packdesk::RunGuarded(
      [] { throw comfw::ComError(comrt::E_FAIL, "Next Fit: the rogue\x1B[2J refuses\nOptimize\xE2\x80\xAE"); });
  // Of the escape sequence only the byte 1B is replaced; "[2J" is printable and stays.
  ExpectOnlyError("Next Fit: the rogue\\x1B[2J refuses\\x0AOptimize\\xE2\\x80\\xAE");
}

// A strategy's megabyte of words took the box seconds to lay out, and it
// filled the screen's width: the box shows their start, cut between
// characters.
TEST_F(Packdesk, AStrategysLongMessageShowsItsStartInTheBox) {
  std::string words = "Next Fit: ";
  for (int i = 0; i < 500'000; ++i) words += "\xC3\xA9";  // two bytes each
  // The extra byte shifts each two-byte character by one, from even to odd offsets. Wherever a
  // fixed limit falls, one of the two messages has a character across it.
  for (const std::size_t start : {std::size_t{0}, std::size_t{1}}) {
    sink_.notices.clear();
    const std::string message = std::string(start, 'x') + words;
    packdesk::RunGuarded([&] { throw comfw::ComError(comrt::E_FAIL, message); });
    ASSERT_EQ(sink_.notices.size(), 1u);
    const std::string shown = sink_.notices[0].text.toStdString();
    // 2000 bytes of the message at most, and the three dots.
    EXPECT_LE(shown.size(), 2003u);
    EXPECT_TRUE(shown.ends_with("...")) << shown.size();
    // Half a character would not survive the way through QString, so the comparison with the start
    // of the message would fail on a bad cut.
    EXPECT_EQ(shown.substr(0, shown.size() - 3), message.substr(0, shown.size() - 3));
  }
}

TEST_F(Packdesk, ItsLabelsShowTheirTextsAsWrittenNeverAsMarkup) {
  const QList<QLabel*> labels = Form().findChildren<QLabel*>();
  // The four captions and the two result labels, including those inside the group box. The count
  // makes a new label fail here until it is considered.
  ASSERT_EQ(labels.size(), 6);
  for (const QLabel* label : labels) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  // Their accelerators still work.
  QTest::keyClick(&Form(), Qt::Key_Z, Qt::AltModifier);
  EXPECT_TRUE(Form().ecBinSize->hasFocus());
}

// On a screen smaller than the window, as on a small netbook's or in a
// small virtual display, its top left stays on the screen, where its title
// bar can be taken to move it; on a larger one it is centred.
TEST(PackdeskPlacement, KeepsItsTopLeftOnTheScreenAndCentresWhereItFits) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect screen = form.screen()->availableGeometry();
  const QRect frame = form.frameGeometry();
  EXPECT_GE(frame.left(), screen.left());
  EXPECT_GE(frame.top(), screen.top());
  // Centring is asked only in a direction in which the window fits. The tolerance of 1 allows for
  // the rounding of halves.
  if (frame.width() <= screen.width()) {
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
  }
  if (frame.height() <= screen.height()) {
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
  }
}

// The real message box over a window of its own: a typed entry that looks
// like markup is named in it as typed.
TEST(PackdeskMessageBox, NamesAnEntryThatLooksLikeMarkupAsTyped) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QString shown;
  // Starts as a format other than the expected one, so the check also fails if no box was seen.
  Qt::TextFormat format = Qt::AutoText;
  QTimer look;
  // The box runs an event loop of its own inside the click. The timer fires there, reads the box
  // and accepts it, which lets the click return.
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The timer also fires while no box is open, and then has nothing to do.
    if (box == nullptr) return;
    shown = box->text();
    format = box->textFormat();
    box->accept();
  });
  look.start(0);
  form.ecQuantity->setText("<h1>5</h1>");
  QTest::mouseClick(form.btnAdd, Qt::LeftButton);
  EXPECT_EQ(shown, "'<h1>5</h1>' is not a valid integer value");
  // Shows that the text is one Qt would render as markup if left to guess, so the plain format
  // checked next makes a difference.
  EXPECT_TRUE(Qt::mightBeRichText(shown));
  EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(Packdesk, TheWindowsDestructionReleasesTheBestPacker) {
  AddEntry({"1", "x", "10"});
  Optimize();
  // Without a packer held here, the check at the end of the test would prove nothing.
  ASSERT_TRUE(Form().FBestBin);
  EXPECT_EQ(PackrillCanUnloadNow(), comrt::S_FALSE);
  // TearDown destroys the window and expects no packer left.
}

// ---- runs that cannot complete ----

class PackdeskUnregistered : public Packdesk {
  // Leaves the test's new registry without Packrill's classes, so making a packer fails.
  bool RegisterPackrill() const override { return false; }
};

// Gets the runtime's own message by making the same failing call, so the tests need not repeat its
// words. Answers an empty string when the object can be made.
std::string CreationMessage(const comrt::Guid& clsid) {
  try {
    comfw::CreateComObject(clsid);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

TEST_F(PackdeskUnregistered, ShowsTheRuntimesMessageAndKeepsBothButtons) {
  // The first strategy tried is Next Fit, so its message is the one the user sees.
  const std::string expected = CreationMessage(Class_NextFit);
  ASSERT_FALSE(expected.empty()) << "Packrill is registered";
  AddEntry({"1", "x", "10"});
  Optimize();
  ExpectOnlyError(QString::fromStdString(expected));
  ExpectResultUntouched();
  EXPECT_FALSE(Form().FBestBin);
}

// Asks a packer that was given no items for its waste, which it refuses by throwing, and answers
// those words.
std::string NoCapacityMessage() {
  OneDBin2Ptr packer = OneDBin2Ptr::Cast(comfw::CreateComObject(Class_NextFit));
  packer.Optimize();
  try {
    packer.PercentWaste();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Entries and a bin size that leave a run without any capacity to measure.
struct NothingToMeasure {
  const char* name;
  std::vector<Entry> entries;
  QString binSize;
};

void PrintTo(const NothingToMeasure& run, std::ostream* os) { *os << run.name; }

class NothingToMeasureRuns : public Packdesk, public ::testing::WithParamInterface<NothingToMeasure> {};

TEST_P(NothingToMeasureRuns, ShowThePackersErrorAndKeepBothButtons) {
  const std::string refusal = NoCapacityMessage();
  ASSERT_FALSE(refusal.empty()) << "a packer without bins answered a waste";
  // The window puts the strategy's name before the packer's message.
  const std::string expected = "Next Fit: " + refusal;
  for (const Entry& entry : GetParam().entries) AddEntry(entry);
  // The entry with the bad quantity has already shown its own error; what counts here is the
  // run's.
  sink_.notices.clear();
  Optimize(GetParam().binSize);
  ExpectOnlyError(QString::fromStdString(expected));
  ExpectResultUntouched();
}

INSTANTIATE_TEST_SUITE_P(Runs, NothingToMeasureRuns,
                         ::testing::Values(NothingToMeasure{"NoEntries", {}, "1000"},
                                           NothingToMeasure{"NoItems", {{"0", "a", "5"}, {"-2", "b", "5"}}, "1000"},
                                           NothingToMeasure{"BinSizeZero", {{"3", "a", "5"}}, "0"},
                                           NothingToMeasure{"BadQuantityOnly", {{"x", "a", "5"}}, "1000"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Packdesk, ARunWithNoWasteBelowAHundredShowsAMessageAndChangesNothing) {
  // The values sum to 0, so the waste is 100% whatever the strategy, and a strategy qualifies only
  // below 100%.
  AddEntry({"1", "up", "500"});
  AddEntry({"1", "down", "-500"});
  Optimize();
  ASSERT_EQ(sink_.notices.size(), 1u);
  EXPECT_EQ(sink_.notices[0].kind, packdesk::NoticeKind::Message);
  EXPECT_EQ(sink_.notices[0].text, "No strategy left less than 100% of the bins empty; nothing to show.");
  ExpectResultUntouched();
  EXPECT_FALSE(Form().FBestBin);
}

TEST_F(Packdesk, ARunStartsWithoutThePackerOfAnInterruptedOne) {
  // First Fit cannot be made: the run ends after Next Fit became the best.
  ASSERT_EQ(comrt::RegistryDeleteTrees({"CLSID\\" + comrt::GuidToString(Class_FirstFit)}), comrt::S_OK);
  AddEntry({"1", "up", "500"});
  Optimize();
  ASSERT_EQ(sink_.notices.size(), 1u);
  EXPECT_EQ(sink_.notices[0].text.toStdString(), CreationMessage(Class_FirstFit));
  // The packer is already held, but labels and tree are filled only after all strategies have run,
  // so they still stand as at the start.
  ExpectResultUntouched();
  ASSERT_TRUE(Form().FBestBin) << "Next Fit became the best before the error";

  // The next run measures a total of 0, so none of its strategies qualifies;
  // the packer of the interrupted run must not be shown in their place.
  ASSERT_EQ(RunComreg("register"), 0);
  // Brings the total to 0. Next Fit's 50% from the first run would still beat 100%, so a packer
  // left over would show up as the result.
  AddEntry({"1", "down", "-500"});
  sink_.notices.clear();
  Optimize();
  ASSERT_EQ(sink_.notices.size(), 1u);
  EXPECT_EQ(sink_.notices[0].text, "No strategy left less than 100% of the bins empty; nothing to show.");
  ExpectResultUntouched();
  EXPECT_FALSE(Form().FBestBin);
}

TEST_F(Packdesk, AQuantityTooLargeForMemoryShowsAnErrorAndGoesOn) {
  // Together the two entries ask for 4,294,967,294 items, more than a signed 32-bit count can
  // hold.
  AddEntry({"2147483647", "grain", "1"});
  AddEntry({"2147483647", "grain", "1"});
  Optimize();
  ASSERT_EQ(sink_.notices.size(), 1u);
  EXPECT_EQ(sink_.notices[0].kind, packdesk::NoticeKind::Error);
  EXPECT_FALSE(sink_.notices[0].text.isEmpty());
  ExpectResultUntouched();
}

// ---- a long run: its progress and its cancel ----

// Watches the run's progress dialog whenever the run lets events through:
// records the first line of each text it shows and its values, and clicks
// its Cancel once its text begins with the given one.
class DialogWatch {
 public:
  // How the user cancels: with the dialog's button, or with Escape.
  enum class Cancel { Click, Escape };

  // A timer of 0 ms fires whenever events are processed, so it looks at the dialog each time the
  // run lets events through. The watch has to exist before the run starts.
  DialogWatch(TForm1& form, QString cancelAt, Cancel how = Cancel::Click)
      : form_(form), cancel_at_(std::move(cancelAt)), how_(how) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(0);
  }

  QStringList phases;  // each first line once, in the order shown
  std::vector<int> values;
  int cancelClicks = 0;
  // Called once, before the first phase is recorded.
  std::function<void()> onFirstLook;

 private:
  void Look() {
    auto* dialog = form_.findChild<QProgressDialog*>();
    // Outside a run there is no dialog, and at its start it may exist without being shown yet.
    if (dialog == nullptr || !dialog->isVisible()) return;
    if (phases.isEmpty() && onFirstLook) onFirstLook();
    const QString phase = dialog->labelText().section('\n', 0, 0);
    // Compares with the last phase alone, so a phase that came back after another would be listed
    // again and fail the comparison.
    if (phases.isEmpty() || phases.back() != phase) phases << phase;
    values.push_back(dialog->value());
    // Without a text to wait for, the watch only records. With one it cancels a single time.
    if (cancel_at_.isEmpty() || !dialog->labelText().startsWith(cancel_at_) || cancelClicks > 0) return;
    // Counted before the click, so a look that happens during the click does not cancel again.
    ++cancelClicks;
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    if (how_ == Cancel::Escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      QTest::mouseClick(cancel, Qt::LeftButton);
    }
  }

  TForm1& form_;
  QString cancel_at_;
  Cancel how_;
  QTimer timer_;
};

// What a run may change, and what a cancel must put back.
struct WindowState {
  std::array<std::int32_t, TForm1::kMaxEntries> quantities;
  std::array<std::string, TForm1::kMaxEntries> descriptions;
  std::array<std::int32_t, TForm1::kMaxEntries> values;
  std::int32_t itemCount;
  QString algorithm;
  QSize algorithmSize;
  QString waste;
  QSize wasteSize;
  int treeRows;
  int treeBins;
  bool addEnabled;
  bool optimizeEnabled;
  // The address, so that another packer with equal contents does not pass for the one held before.
  IOneDBin2* bestBin;
  double bestWaste;
  // The default comparison covers all members, so a field added here is compared without further
  // work.
  bool operator==(const WindowState&) const = default;
};

void PrintTo(const WindowState& state, std::ostream* os) {
  *os << state.algorithm.toStdString() << ", " << state.waste.toStdString() << ", " << state.treeRows << " rows of "
      << state.treeBins << " bins, buttons " << state.addEnabled << state.optimizeEnabled << ", best " << state.bestBin
      << " at " << state.bestWaste;
}

// 300000 items of half a bin: each strategy tells of them five times, and the
// tree fills with 150000 bins; Next Fit already leaves no room.
constexpr int kLongRunItems = 300'000;
// Two items of 500 fill a bin of 1000, so 300,000 items give 150,000 bins with no waste.
constexpr int kLongRunBins = kLongRunItems / 2;

// A window whose run is long enough to report its progress several times in each phase.
class PackdeskLongRun : public Packdesk {
 protected:
  void SetUp() override {
    // The form must be open before entries can be added and its clock replaced.
    Packdesk::SetUp();
    // 100,000 bricks and 200,000 tiles.
    AddEntry({QString::number(kLongRunItems / 3), "brick", "500"});
    AddEntry({QString::number(kLongRunItems - kLongRunItems / 3), "tile", "500"});
    // Each look at the clock is a second later: the dialog opens at once and
    // every report shows.
    Form().SetRunClock(
        [now = std::chrono::steady_clock::time_point{}]() mutable { return now += std::chrono::seconds(1); });
  }

  WindowState State() {
    TForm1& form = Form();
    return {form.FQuantities,
            form.FDescriptions,
            form.FValues,
            form.FItemCount,
            form.lblAlgorithm->text(),
            form.lblAlgorithm->size(),
            form.lblWaste->text(),
            form.lblWaste->size(),
            form.treeBins->model()->rowCount(),
            form.BinTree().BinNodeCount(),
            form.btnAdd->isEnabled(),
            form.btnOptimize->isEnabled(),
            form.FBestBin.Interface().Get(),
            form.FBestWaste};
  }

  // Clicks Optimize with a watch over the dialog; answers what it saw.
  QStringList RunWatched(const QString& cancelAt, std::function<void()> onFirstLook = {},
                         DialogWatch::Cancel how = DialogWatch::Cancel::Click) {
    // Lives just as long as this call, so it sees one run and no other.
    DialogWatch watch(Form(), cancelAt, how);
    watch.onFirstLook = std::move(onFirstLook);
    Optimize();
    // Also catches a text that never appeared, in which case the run would have completed without
    // a cancel.
    EXPECT_EQ(watch.cancelClicks, cancelAt.isEmpty() ? 0 : 1) << "no dialog began with " << cancelAt.toStdString();
    // One bar serves the whole run, so its value must not fall back when the next strategy or the
    // tree begins.
    EXPECT_TRUE(std::is_sorted(watch.values.begin(), watch.values.end()));
    EXPECT_EQ(Form().findChild<QProgressDialog*>(), nullptr) << "the dialog outlived the run";
    return watch.phases;
  }
};

const QStringList kLongRunPhases{"Next Fit, strategy 1 of 3", "First Fit, strategy 2 of 3", "Best Fit, strategy 3 of 3",
                                 "Filling the tree with the bins of Next Fit"};

TEST_F(PackdeskLongRun, ShowsEachStrategyAndTheTreeAndStillShowsTheResult) {
  // A second click while the run lasts starts no second run; the strategy's
  // name shows as written, never as markup.
  Qt::TextFormat format = Qt::AutoText;
  const QStringList phases = RunWatched({}, [this, &format] {
    // Had this started another run, its phases would appear in the list compared below.
    Form().btnOptimize->click();
    format = Form().findChild<QProgressDialog*>()->findChild<QLabel*>()->textFormat();
  });
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(phases, kLongRunPhases);
  EXPECT_TRUE(sink_.notices.empty()) << sink_.notices[0].text.toStdString();
  EXPECT_EQ(Form().lblAlgorithm->text(), "Next Fit");
  EXPECT_EQ(Form().lblWaste->text(), "0" + QLocale::system().decimalPoint() + "00% waste");
  EXPECT_EQ(Form().BinTree().BinNodeCount(), kLongRunBins);
  EXPECT_EQ(Form().treeBins->model()->rowCount(), packdesk::BinTreeModel::kBinsShownFirst);
  EXPECT_FALSE(Form().btnAdd->isEnabled());
  EXPECT_FALSE(Form().btnOptimize->isEnabled());
}

// A long run that ends without a result but was not cancelled.
struct EndedRun {
  const char* name;
  bool firstFitRegistered;
  std::vector<Entry> moreEntries;
  packdesk::NoticeKind kind;
  QString message;  // empty: the runtime's message for First Fit
  bool bestHeld;    // FBestBin holds Next Fit's packer afterwards
};

void PrintTo(const EndedRun& run, std::ostream* os) { *os << run.name; }

class EndedRuns : public PackdeskLongRun, public ::testing::WithParamInterface<EndedRun> {};

TEST_P(EndedRuns, ShowTheirMessageOnlyOnceTheDialogIsGone) {
  const EndedRun& run = GetParam();
  if (!run.firstFitRegistered) {
    ASSERT_EQ(comrt::RegistryDeleteTrees({"CLSID\\" + comrt::GuidToString(Class_FirstFit)}), comrt::S_OK);
  }
  // Fetched while the registry is as the run will find it. With First Fit registered it is empty,
  // and the row then brings its own message.
  const std::string creationMessage = CreationMessage(Class_FirstFit);
  for (const Entry& entry : run.moreEntries) AddEntry(entry);
  // Taken after the additional entries, which change the slots and the count themselves.
  const WindowState before = State();

  const QStringList phases = RunWatched({});
  ASSERT_FALSE(phases.isEmpty());
  EXPECT_EQ(phases.front(), "Next Fit, strategy 1 of 3");
  ASSERT_EQ(sink_.notices.size(), 1u);
  EXPECT_EQ(sink_.notices[0].kind, run.kind);
  EXPECT_EQ(sink_.notices[0].text, run.message.isEmpty() ? QString::fromStdString(creationMessage) : run.message);
  // A notice shown over the dialog would leave the user with two windows to close.
  EXPECT_FALSE(sink_.notices[0].overProgress);
  WindowState after = State();
  EXPECT_EQ(after.bestBin != nullptr, run.bestHeld);
  // The packer and its waste may differ after an interrupted run and were judged above, so they
  // are levelled here and the comparison covers the rest.
  after.bestBin = before.bestBin;
  after.bestWaste = before.bestWaste;
  EXPECT_EQ(after, before) << "the labels, the tree or the buttons changed";
}

// 300,000 holes of -500 cancel the 300,000 items of 500, so the total is 0 and the waste 100%.
INSTANTIATE_TEST_SUITE_P(
    Runs, EndedRuns,
    ::testing::Values(EndedRun{"NoStrategyQualifies",
                               true,
                               {{QString::number(kLongRunItems), "hole", "-500"}},
                               packdesk::NoticeKind::Message,
                               "No strategy left less than 100% of the bins empty; nothing to show.",
                               false},
                      EndedRun{"FirstFitCannotBeMade", false, {}, packdesk::NoticeKind::Error, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CancelledRun {
  const char* name;
  QString cancelAt;       // the dialog's text when Cancel is clicked, or its start
  bool afterInterrupted;  // the window holds the packer of an interrupted run
  DialogWatch::Cancel how = DialogWatch::Cancel::Click;
};

void PrintTo(const CancelledRun& run, std::ostream* os) { *os << run.name; }

// Cancels a long run at a chosen text of the dialog, in a new window or in one that still holds a
// packer.
class CancelledRuns : public PackdeskLongRun, public ::testing::WithParamInterface<CancelledRun> {};

TEST_P(CancelledRuns, PutTheWindowBackAsItWasAndALaterRunCompletes) {
  if (GetParam().afterInterrupted) {
    // First Fit cannot be made: the run ends with Next Fit's packer held.
    ASSERT_EQ(comrt::RegistryDeleteTrees({"CLSID\\" + comrt::GuidToString(Class_FirstFit)}), comrt::S_OK);
    // An unwatched run, which ends at First Fit with its error.
    Optimize();
    ASSERT_EQ(sink_.notices.size(), 1u);
    ASSERT_TRUE(Form().FBestBin);
    sink_.notices.clear();
    ASSERT_EQ(RunComreg("register"), 0);
  }
  // In the interrupted case this includes Next Fit's packer, which the cancel must put back.
  const WindowState before = State();

  const QStringList phases = RunWatched(GetParam().cancelAt, {}, GetParam().how);
  ASSERT_FALSE(phases.isEmpty());
  // No phase may follow the one in which the user cancelled.
  EXPECT_EQ(phases.back(), GetParam().cancelAt.section('\n', 0, 0));
  EXPECT_EQ(State(), before);
  EXPECT_TRUE(sink_.notices.empty()) << sink_.notices[0].text.toStdString();
  // The packer of the interrupted run has to be still alive; without one, the cancelled run must
  // have released all of its own.
  EXPECT_EQ(PackrillCanUnloadNow(), GetParam().afterInterrupted ? comrt::S_FALSE : comrt::S_OK)
      << "the cancelled run left a packer";

  // The window goes on: the next run completes as if the first had not been.
  EXPECT_EQ(RunWatched({}), kLongRunPhases);
  EXPECT_TRUE(sink_.notices.empty());
  EXPECT_EQ(Form().lblAlgorithm->text(), "Next Fit");
  EXPECT_EQ(Form().BinTree().BinNodeCount(), kLongRunBins);
  EXPECT_FALSE(Form().btnOptimize->isEnabled());
}

// A cancel can only happen at a count the dialog really shows, so the texts name reported counts:
// 0, 65,536, twice that, or the total. For the tree 131,072 still lies below its 150,000 bins.
INSTANTIATE_TEST_SUITE_P(
    Phases, CancelledRuns,
    ::testing::Values(CancelledRun{"AsNextFitBegins", "Next Fit, strategy 1 of 3\n0 of 300,000", false},
                      CancelledRun{"InFirstFit", "First Fit, strategy 2 of 3\n131,072 of 300,000", false},
                      CancelledRun{"AsBestFitEnds", "Best Fit, strategy 3 of 3\n300,000 of 300,000", false},
                      CancelledRun{"AsTheTreeBegins", "Filling the tree with the bins of Next Fit\n0 of", false},
                      CancelledRun{"InTheTree", "Filling the tree with the bins of Next Fit\n131,072 of", false},
                      CancelledRun{"InTheTreeAfterAnInterruptedRun",
                                   "Filling the tree with the bins of Next Fit\n65,536 of", true},
                      CancelledRun{"InNextFitAfterAnInterruptedRun", "Next Fit, strategy 1 of 3\n65,536 of", true},
                      CancelledRun{"InFirstFitByEscape", "First Fit, strategy 2 of 3\n131,072 of 300,000", false,
                                   DialogWatch::Cancel::Escape},
                      CancelledRun{"InTheTreeByEscape", "Filling the tree with the bins of Next Fit\n131,072 of", false,
                                   DialogWatch::Cancel::Escape}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
