#include "BinTreeModel.h"

#include <comfw/WideString.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace packdesk {

BinTreeModel::Batch::Batch(BinTreeModel& model)
    : model_(model), bins_before_(model.bin_starts_.size()), items_before_(model.item_texts_.size()) {
  model_.numbering_starts_.push_back(static_cast<int>(model_.bin_starts_.size()));
}

BinTreeModel::Batch::~Batch() {
  if (!discarded_) model_.ShowAppended(kBinsShownFirst);
}

// The texts the batch added stay: no node refers to them, and a later
// batch may want them again.
void BinTreeModel::Batch::Discard() {
  if (discarded_) return;
  discarded_ = true;
  model_.TakeBack(bins_before_, items_before_);
  model_.numbering_starts_.pop_back();
}

void BinTreeModel::TakeBack(std::size_t bins, std::size_t items) {
  const int kept = static_cast<int>(std::min<std::size_t>(bins, std::numeric_limits<int>::max()));
  const bool shown = shown_bins_ > kept;  // the view was told of some already
  if (shown) beginRemoveRows({}, kept, shown_bins_ - 1);
  bin_starts_.resize(bins);
  item_texts_.resize(items);
  bin_starts_.shrink_to_fit();
  item_texts_.shrink_to_fit();
  if (!shown) return;
  shown_bins_ = kept;
  endRemoveRows();
}

void BinTreeModel::Batch::Reserve(std::size_t bins, std::size_t items) {
  model_.bin_starts_.reserve(model_.bin_starts_.size() + bins);
  model_.item_texts_.reserve(model_.item_texts_.size() + items);
}

void BinTreeModel::Batch::AppendItem(std::u16string_view description) {
  model_.item_texts_.push_back(model_.TextIndex(description));
}

namespace {

// Four units from where units begins, in one load.
std::uint64_t FourUnitsAt(const char16_t* units) {
  std::uint64_t packed;
  std::memcpy(&packed, units, sizeof packed);
  return packed;
}

// Units of a text shorter than four, one by one.
std::uint64_t FewUnits(std::u16string_view text) {
  std::uint64_t packed = 0;
  for (const char16_t unit : text) packed = packed << 16 | unit;
  return packed;
}

bool SameUnits(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

// The first and last units overlap in a text shorter than eight.
BinTreeModel::TextKey BinTreeModel::KeyOf(std::u16string_view text) {
  if (text.size() < kEndUnits) return {FewUnits(text), 0, text.size()};
  return {FourUnitsAt(text.data()), FourUnitsAt(text.data() + text.size() - kEndUnits), text.size()};
}

std::size_t BinTreeModel::SlotOf(const TextKey& key) {
  const std::uint64_t mixed = (key.first ^ std::rotl(key.last, 29) ^ key.size) * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(mixed >> 32) % kRecentSlots;
}

bool BinTreeModel::Matches(const RecentText& recent, const TextKey& key, std::u16string_view text) {
  return recent.key == key && (key.size <= 2 * kEndUnits || SameUnits(*recent.text, text));
}

std::uint32_t BinTreeModel::TextIndex(std::u16string_view description) {
  const TextKey key = KeyOf(description);
  if (Matches(last_, key, description)) return last_.index;
  RecentText& recent = recent_[SlotOf(key)];
  if (!Matches(recent, key, description)) {
    auto found = text_index_.find(description);
    if (found == text_index_.end()) found = text_index_.emplace(description, AddText(description)).first;
    recent = {key, found->second, &found->first};
  }
  last_ = recent;
  return recent.index;
}

std::uint32_t BinTreeModel::AddText(std::u16string_view description) {
  texts_.push_back(comfw::Narrow(description));
  return static_cast<std::uint32_t>(texts_.size() - 1);
}

int BinTreeModel::ShowableBins() const {
  return static_cast<int>(std::min<std::size_t>(bin_starts_.size(), std::numeric_limits<int>::max()));
}

void BinTreeModel::ShowAppended(int most) {
  const int shown = std::min(ShowableBins() - shown_bins_, most);
  if (shown <= 0) return;
  beginInsertRows({}, shown_bins_, shown_bins_ + shown - 1);
  shown_bins_ += shown;
  endInsertRows();
}

std::size_t BinTreeModel::ItemCount(int bin) const {
  const auto end = static_cast<std::size_t>(bin) + 1 < bin_starts_.size() ? bin_starts_[bin + 1] : item_texts_.size();
  return end - bin_starts_[bin];
}

int BinTreeModel::BinNumber(int row) const {
  const auto start = std::upper_bound(numbering_starts_.begin(), numbering_starts_.end(), row) - 1;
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
  if (index.internalId() == kBinNode) return QStringLiteral("Bin %1").arg(BinNumber(index.row()));
  const int bin = static_cast<int>(index.internalId() - 1);
  const auto& text = texts_[item_texts_[FirstItem(bin) + static_cast<std::size_t>(index.row())]];
  return QString::fromStdString(text);
}

}  // namespace packdesk
