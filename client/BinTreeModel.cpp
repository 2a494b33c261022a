#include "BinTreeModel.h"

#include <comfw/WideString.h>

#include <algorithm>
#include <limits>

namespace packdesk {

BinTreeModel::Batch::Batch(BinTreeModel& model) : model_(model) {
  model_.numberingStarts_.push_back(static_cast<int>(model_.binStarts_.size()));
}

void BinTreeModel::Batch::AppendItem(std::u16string_view description) {
  model_.itemTexts_.push_back(model_.TextIndex(description));
}

std::uint32_t BinTreeModel::TextIndex(std::u16string_view description) {
  // Equal items come one after another, so the last text is the usual hit
  // and spares the narrowing and the lookup.
  if (!texts_.empty() && lastWide_ == description) return lastIndex_;
  std::string narrow = comfw::Narrow(description);
  std::uint32_t index = 0;
  if (auto found = textIndex_.find(narrow); found != textIndex_.end()) {
    index = found->second;
  } else {
    index = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(narrow);
    textIndex_.emplace(std::move(narrow), index);
  }
  lastWide_.assign(description);
  lastIndex_ = index;
  return index;
}

void BinTreeModel::ShowAppended() {
  const auto total = binStarts_.size();
  if (total == static_cast<std::size_t>(shownBins_)) return;
  // The view counts rows in int; bins beyond that cannot be shown.
  const int last = static_cast<int>(std::min<std::size_t>(total, std::numeric_limits<int>::max()) - 1);
  beginInsertRows({}, shownBins_, last);
  shownBins_ = last + 1;
  endInsertRows();
}

std::size_t BinTreeModel::ItemCount(int bin) const {
  const auto end = static_cast<std::size_t>(bin) + 1 < binStarts_.size() ? binStarts_[bin + 1]
                                                                         : itemTexts_.size();
  return end - binStarts_[bin];
}

int BinTreeModel::BinNumber(int row) const {
  const auto start = std::upper_bound(numberingStarts_.begin(), numberingStarts_.end(), row) - 1;
  return row - *start + 1;
}

QModelIndex BinTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
  if (!parent.isValid()) return createIndex(row, 0, kBinNode);
  return createIndex(row, 0, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex BinTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kBinNode) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kBinNode);
}

int BinTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return shownBins_;
  if (parent.internalId() != kBinNode) return 0;
  const auto items = ItemCount(parent.row());
  return static_cast<int>(std::min<std::size_t>(items, std::numeric_limits<int>::max()));
}

int BinTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool BinTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return shownBins_ > 0;
  return parent.internalId() == kBinNode && ItemCount(parent.row()) > 0;
}

QVariant BinTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  if (index.internalId() == kBinNode) return QStringLiteral("Bin %1").arg(BinNumber(index.row()));
  const int bin = static_cast<int>(index.internalId() - 1);
  const auto& text = texts_[itemTexts_[FirstItem(bin) + static_cast<std::size_t>(index.row())]];
  return QString::fromStdString(text);
}

}  // namespace packdesk
