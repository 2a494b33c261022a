/*
 * Keeps a two-level tree in flat arrays: a bin's start points into the item list, whose entries
 * point into the distinct texts. A Batch grows these arrays unseen by the view, and its end
 * announces the new bin rows; a bin has to be appended before its items. The view asks by row and
 * internal id, and the id alone tells a bin from an item.
 */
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

std::array<std::uint32_t, BinTreeModel::kRecentSlots> BinTreeModel::Unset() {
  std::array<std::uint32_t, kRecentSlots> table;
  table.fill(kNoText);
  return table;
}

// "Box" gives 3 * 31 + 66 * 7 + 120 = 675, slot 35. Empty text has no end characters to read, so
// it takes slot 0.
std::size_t BinTreeModel::RecentSlot(std::u16string_view text) {
  if (text.empty()) return 0;
  return (text.size() * 31 + text.front() * 7 + text.back()) % kRecentSlots;
}

std::optional<std::uint32_t> BinTreeModel::FindText(std::u16string_view description) {
  std::uint32_t& recent = recent_[RecentSlot(description)];
  // Different texts can share a slot, so the text itself is compared too.
  if (recent != kNoText && wideTexts_[recent] == description) return recent;
  const auto found = textIndex_.find(description);
  if (found == textIndex_.end()) return std::nullopt;
  recent = found->second;
  return found->second;
}

std::uint32_t BinTreeModel::TextIndex(std::u16string_view description) {
  // Equal items often come one after another: the last text is the cheapest hit.
  if (!wideTexts_.empty() && wideTexts_[lastIndex_] == description) return lastIndex_;
  std::optional<std::uint32_t> index = FindText(description);
  if (!index) {
    // texts_ and wideTexts_ grow together, so one index serves both.
    index = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(comfw::Narrow(description));
    wideTexts_.emplace_back(description);
    textIndex_.emplace(description, *index);
    recent_[RecentSlot(description)] = *index;
  }
  lastIndex_ = *index;
  return *index;
}

void BinTreeModel::ShowAppended() {
  const auto total = binStarts_.size();
  if (total == static_cast<std::size_t>(shownBins_)) return;
  // The view counts rows in int; bins beyond that cannot be shown.
  const int last = static_cast<int>(std::min<std::size_t>(total, std::numeric_limits<int>::max()) - 1);
  // Qt wants the last row inclusive and the count changed between begin and end: with 3 bins shown
  // and 5 there, rows 3 to 4 go in.
  beginInsertRows({}, shownBins_, last);
  shownBins_ = last + 1;
  endInsertRows();
}

std::size_t BinTreeModel::ItemCount(int bin) const {
  // The last bin runs to the end of the items: with starts 0 and 3 and 5 items, bin 1 holds 2.
  const auto end = static_cast<std::size_t>(bin) + 1 < binStarts_.size() ? binStarts_[bin + 1]
                                                                         : itemTexts_.size();
  return end - binStarts_[bin];
}

int BinTreeModel::BinNumber(int row) const {
  // Finds the last batch start at or before the row: with starts 0 and 4, row 5 is Bin 2 of its
  // batch.
  const auto start = std::upper_bound(numberingStarts_.begin(), numberingStarts_.end(), row) - 1;
  return row - *start + 1;
}

QModelIndex BinTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
  if (!parent.isValid()) return createIndex(row, 0, kBinNode);
  // The plus one keeps items of bin row 0 apart from kBinNode; parent() takes it off again.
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
  // An item's row counts from its bin's first item: in a bin starting at 3, row 1 reads
  // itemTexts_[4].
  const auto& text = texts_[itemTexts_[FirstItem(bin) + static_cast<std::size_t>(index.row())]];
  return QString::fromStdString(text);
}

}  // namespace packdesk
