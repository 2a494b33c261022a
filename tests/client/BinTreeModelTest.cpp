/*
 * Fills a two-level tree model of bins and their items through its batch writer, then reads it
 * back through the calls a view would make. Append opens a batch, adds the bins and lets the batch
 * end as it returns; Read turns the shown rows into lists that compare with an expected tree.
 * Signal spies count the row ranges the view was told of, and Qt's model tester, where attached,
 * watches that signals and rows agree. A batch's rows show when it ends, so the scope a batch
 * lives in decides what a test sees.
 */
#include "BinTreeModel.h"

#include <PrintableText.h>
#include <comfw/WideString.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using packdesk::BinTreeModel;
using Bins = std::vector<std::vector<std::u16string>>;

void Append(BinTreeModel& model, const Bins& bins) {
  // An item goes into the bin opened last, so AppendBin comes before its items. The batch ends as
  // the function returns, and the model shows the bins then.
  BinTreeModel::Batch batch(model);
  for (const auto& bin : bins) {
    batch.AppendBin();
    for (const auto& item : bin) batch.AppendItem(item);
  }
}

// The tree as the view reads it: each top node's text and its children's.
std::vector<QStringList> Read(const BinTreeModel& model) {
  std::vector<QStringList> nodes;
  for (int row = 0; row < model.rowCount(); ++row) {
    const QModelIndex bin = model.index(row, 0);
    // The bin's own text comes first, so a bin without items gives a list of one.
    QStringList node{bin.data().toString()};
    for (int child = 0; child < model.rowCount(bin); ++child) node << model.index(child, 0, bin).data().toString();
    nodes.push_back(node);
  }
  return nodes;
}

TEST(BinTreeModel, ShowsBinsWithTheirItemsInOrder) {
  BinTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The repeated a must stay two rows, and the empty list must still give a bin, Bin 2.
  Append(model, {{u"a", u"b", u"a"}, {}, {u"K\u00e4se \u2713"}});
  const std::vector<QStringList> expected{
      {"Bin 1", "a", "b", "a"}, {"Bin 2"}, {"Bin 3", QString::fromUtf8("K\u00e4se \u2713")}};
  EXPECT_EQ(Read(model), expected);
  EXPECT_FALSE(model.hasChildren(model.index(1, 0)));
  EXPECT_TRUE(model.hasChildren(model.index(0, 0)));
  // An item is a leaf, and its parent is the index of its bin.
  EXPECT_FALSE(model.hasChildren(model.index(0, 0, model.index(0, 0))));
  EXPECT_EQ(model.parent(model.index(2, 0, model.index(0, 0))), model.index(0, 0));
}

TEST(BinTreeModel, ShowsABatchOnlyWhenItEnds) {
  BinTreeModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  {
    BinTreeModel::Batch batch(model);
    batch.AppendBin();
    batch.AppendItem(u"x");
    batch.AppendBin();
    EXPECT_EQ(model.rowCount(), 0);
  }
  EXPECT_EQ(model.rowCount(), 2);
  ASSERT_EQ(inserted.count(), 1);
  // rowsInserted carries the parent, the first row and the last row, so one signal covers rows 0
  // and 1.
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 1);
}

TEST(BinTreeModel, ShowsTheFirstBinsOfABatchAndTheRestWhenAsked) {
  constexpr int kFirst = BinTreeModel::kBinsShownFirst;
  BinTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  // Of these kFirst + 2 bins two are held back: BinNodeCount counts them, rowCount does not.
  Append(model, Bins(kFirst + 2, {u"x"}));
  EXPECT_EQ(model.rowCount(), kFirst);
  EXPECT_EQ(model.BinNodeCount(), kFirst + 2);
  model.ShowAllBins();
  // The second call finds nothing held back and must send no signal, or the count of 2 below
  // fails.
  model.ShowAllBins();
  ASSERT_EQ(model.rowCount(), kFirst + 2);
  ASSERT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted[1][1].toInt(), kFirst);
  EXPECT_EQ(inserted[1][2].toInt(), kFirst + 1);
  EXPECT_EQ(model.index(kFirst + 1, 0).data().toString(), QString("Bin %1").arg(kFirst + 2));
  // A later batch shows its bins after all that were held before it.
  Append(model, {{u"y"}});
  ASSERT_EQ(model.rowCount(), kFirst + 3);
  EXPECT_EQ(model.index(kFirst + 2, 0).data().toString(), "Bin 1");
}

TEST(BinTreeModel, ShowsWhatABatchLeftByAnErrorHolds) {
  BinTreeModel model;
  try {
    BinTreeModel::Batch batch(model);
    batch.AppendBin();
    batch.AppendItem(u"kept");
    // Unwinding destroys the batch, which ends it as a normal return would.
    throw std::runtime_error("walk failed");
  } catch (const std::runtime_error&) {
  }
  const std::vector<QStringList> expected{{"Bin 1", "kept"}};
  EXPECT_EQ(Read(model), expected);
}

TEST(BinTreeModel, ALaterBatchAppendsAndNumbersItsBinsFromOne) {
  BinTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Append(model, {{u"a"}, {u"b"}});
  // An empty batch adds no rows and must not disturb the numbering of the next one.
  Append(model, {});
  Append(model, {{u"c"}, {u"a"}, {u"d"}});
  const std::vector<QStringList> expected{
      {"Bin 1", "a"}, {"Bin 2", "b"}, {"Bin 1", "c"}, {"Bin 2", "a"}, {"Bin 3", "d"}};
  EXPECT_EQ(Read(model), expected);
}

TEST(BinTreeModel, ABatchThatReservesMoreThanItAppendsShowsOnlyWhatItAppended) {
  BinTreeModel model;
  Append(model, {{u"a"}});
  {
    BinTreeModel::Batch batch(model);
    batch.Reserve(10, 100);
    batch.AppendBin();
    batch.AppendItem(u"b");
    batch.AppendBin();
  }
  const std::vector<QStringList> expected{{"Bin 1", "a"}, {"Bin 1", "b"}, {"Bin 2"}};
  EXPECT_EQ(Read(model), expected);
}

TEST(BinTreeModel, KeepsTextsNarrowedDroppingWhatCannotBeEncoded) {
  BinTreeModel model;
  // 0xD800 is the first half of a surrogate pair with no second half after it, so it has no UTF-8
  // form. Dropping it leaves ab, the same text as the second item.
  const std::u16string loneSurrogate{u'a', char16_t(0xD800), u'b'};
  Append(model, {{loneSurrogate, u"ab"}});
  const std::vector<QStringList> expected{{"Bin 1", "ab", "ab"}};
  EXPECT_EQ(Read(model), expected);
}

TEST(BinTreeModel, HoldsManyBinsWithEqualItems) {
  BinTreeModel model;
  constexpr int kBins = 300'000;
  {
    BinTreeModel::Batch batch(model);
    for (int bin = 0; bin < kBins; ++bin) {
      batch.AppendBin();
      batch.AppendItem(bin % 2 ? u"odd" : u"even");
      batch.AppendItem(u"even");
    }
  }
  model.ShowAllBins();
  ASSERT_EQ(model.rowCount(), kBins);
  // The last index, 299,999, is odd, so its first item is "odd"; the bin before it starts with
  // "even".
  const QModelIndex last = model.index(kBins - 1, 0);
  EXPECT_EQ(last.data().toString(), QString("Bin %1").arg(kBins));
  ASSERT_EQ(model.rowCount(last), 2);
  EXPECT_EQ(model.index(0, 0, last).data().toString(), "odd");
  EXPECT_EQ(model.index(1, 0, last).data().toString(), "even");
  EXPECT_EQ(model.index(0, 0, model.index(kBins - 2, 0)).data().toString(), "even");
}

// Texts that share their length, their ends or both, many more than are kept
// as recent hits, each coming back as itself however they alternate.
TEST(BinTreeModel, TellsApartTextsAlikeInLengthAndEnds) {
  std::vector<std::u16string> texts{u"",
                                    u"a",
                                    u"ab",
                                    u"ba",
                                    u"abc",
                                    u"abcd",
                                    u"abce",
                                    u"xbcd",
                                    u"abcdefgh",
                                    u"abcdefgi",
                                    u"abcdXefgh",
                                    u"abcdYefgh",
                                    std::u16string(u"abcd\0efgh", 9)};
  // The digit is n % 10 and the dashes number n / 10, so 42 gives "part 2---- end": ten texts of
  // each length, alike but for one character.
  for (int n = 0; n < 600; ++n)
    texts.push_back(u"part " + std::u16string(1, char16_t(u'0' + n % 10)) +
                    std::u16string(static_cast<std::size_t>(n / 10), u'-') + u" end");
  // Neighbours one after the other, then scattered, then backwards.
  Bins bins(3);
  // Each step adds a text and its successor, so the inner texts come twice in a row.
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) bins[0].insert(bins[0].end(), {texts[i], texts[i + 1]});
  // There are 613 texts and 7 shares no factor with 613, so the steps of seven visit each text
  // once: 0, 7, up to 609, then 3.
  for (std::size_t i = 0; i < texts.size(); ++i) bins[1].push_back(texts[i * 7 % texts.size()]);
  bins[2].assign(texts.rbegin(), texts.rend());
  BinTreeModel model;
  Append(model, bins);
  for (int round = 0; round < 3; ++round) {
    const QModelIndex bin = model.index(round, 0);
    const auto& expected = bins[static_cast<std::size_t>(round)];
    ASSERT_EQ(model.rowCount(bin), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(model.index(static_cast<int>(i), 0, bin).data().toString(),
                QString::fromStdString(PrintableText(comfw::Narrow(expected[i]))))  // the NUL as \x00
          << "bin " << round << " item " << i;
  }
}

TEST(BinTreeModel, ADiscardedBatchLeavesTheModelAsTheViewKnewItBefore) {
  // Whether the view was told of some of the batch's bins before the discard.
  for (const bool toldEarly : {false, true}) {
    SCOPED_TRACE(toldEarly ? "told early" : "not told");
    BinTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Append(model, {{u"a"}, {u"b", u"c"}});
    const std::vector<QStringList> before = Read(model);
    // The spies are made after the first batch, so they count the signals of the discarded one
    // alone.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    {
      BinTreeModel::Batch batch(model);
      batch.Reserve(1000, 1000);
      for (int bin = 0; bin < 3; ++bin) {
        batch.AppendBin();
        batch.AppendItem(u"new");
      }
      // This shows the bins of a batch still open, so the discard has to take rows back from the
      // view with one removal.
      if (toldEarly) model.ShowAllBins();
      batch.Discard();
      // A second discard, and the end of the batch after it, must change nothing more.
      batch.Discard();
    }
    EXPECT_EQ(Read(model), before);
    EXPECT_EQ(model.BinNodeCount(), 2);
    EXPECT_EQ(inserted.count(), toldEarly ? 1 : 0);
    EXPECT_EQ(removed.count(), toldEarly ? 1 : 0);
    // The next batch numbers its bins from 1 after the first batch's.
    Append(model, {{u"d"}});
    const std::vector<QStringList> after{{"Bin 1", "a"}, {"Bin 2", "b", "c"}, {"Bin 1", "d"}};
    EXPECT_EQ(Read(model), after);
  }
}

}  // namespace
