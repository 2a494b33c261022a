/*
 * Serves the view a two-level tree out of BinContents, counting the bins held apart from the bins
 * shown. A batch appends to the contents silently; its end, and ShowAllBins, announce rows through
 * ShowAppended, which alone raises shown_bins_. Top-level row counts come from shown_bins_, so
 * bins not yet announced stay out of the view's reach.
 */
#include "BinTreeModel.h"

#include <PrintableText.h>
#include <comfw/WideString.h>

#include <algorithm>
#include <limits>

namespace packdesk {

BinTreeModel::Batch::Batch(BinTreeModel& model) : model_(model), before_(model.contents_.BeginWalk()) {}

BinTreeModel::Batch::~Batch() {
  // After a discard nothing is announced: bins of earlier batches may still wait unshown, and this
  // call would show more of them.
  if (!discarded_) model_.ShowAppended(kBinsShownFirst);
}

void BinTreeModel::Batch::Discard() {
  if (discarded_) return;
  discarded_ = true;
  model_.TakeBack(before_);
}

void BinTreeModel::TakeBack(const BinContents::Mark& mark) {
  const int kept = static_cast<int>(std::min<std::size_t>(mark.bins, std::numeric_limits<int>::max()));
  const bool shown = shown_bins_ > kept;  // the view was told of some already
  // ShowAllBins can announce bins while the batch still lives; with 3 kept and 5 shown, rows 3 to
  // 4 go.
  if (shown) beginRemoveRows({}, kept, shown_bins_ - 1);
  contents_.Discard(mark);
  if (!shown) return;
  shown_bins_ = kept;
  endRemoveRows();
}

void BinTreeModel::Batch::Reserve(std::size_t bins, std::size_t items) { model_.contents_.Reserve(bins, items); }

int BinTreeModel::ShowableBins() const {
  return static_cast<int>(std::min<std::size_t>(contents_.BinCount(), std::numeric_limits<int>::max()));
}

void BinTreeModel::ShowAppended(int most) {
  // With 10000 bins held and none shown, a batch's end announces rows 0 to 4095, and ShowAllBins
  // later the other 5904.
  const int shown = std::min(ShowableBins() - shown_bins_, most);
  if (shown <= 0) return;
  beginInsertRows({}, shown_bins_, shown_bins_ + shown - 1);
  shown_bins_ += shown;
  endInsertRows();
}

QModelIndex BinTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
  if (!parent.isValid()) return createIndex(row, 0, kBinNode);
  // Items of the bin at row 2 carry id 3, from which parent() gets row 2 back; the added one keeps
  // the first bin's items apart from kBinNode.
  return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex BinTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kBinNode) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kBinNode);
}

int BinTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return shown_bins_;
  if (parent.internalId() != kBinNode) return 0;
  const auto items = ItemCount(parent.row());
  return static_cast<int>(std::min<std::size_t>(items, std::numeric_limits<int>::max()));
}

int BinTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool BinTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return shown_bins_ > 0;
  return parent.internalId() == kBinNode && ItemCount(parent.row()) > 0;
}

Qt::ItemFlags BinTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return {};
  const Qt::ItemFlags selectable = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  return index.internalId() == kBinNode ? selectable : selectable | Qt::ItemNeverHasChildren;
}

QVariant BinTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  if (index.internalId() == kBinNode) {
    return QStringLiteral("Bin %1").arg(contents_.BinNumber(static_cast<std::size_t>(index.row())));
  }
  const auto bin = static_cast<std::size_t>(index.internalId() - 1);
  // Items are numbered across bins: where a bin's first item is 10, its row 2 is item 12.
  const std::u16string& text = contents_.Description(contents_.FirstItem(bin) + static_cast<std::size_t>(index.row()));
  return QString::fromStdString(PrintableText(comfw::Narrow(text)));  // one line a row, whatever the packer says
}

}  // namespace packdesk
