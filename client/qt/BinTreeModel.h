// The bins of a packing and the descriptions in each, as a two-level tree
// for treeBins. Sized for millions of nodes: a bin is one offset, an item
// one index into the distinct descriptions; node texts are made only when
// the view asks for them. The view is told of the first bins at once and of
// the rest when it reaches them, as laying out a row for each of a million
// bins costs it more than the walk that brought them.
#pragma once

#include <QAbstractItemModel>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace packdesk {

class BinTreeModel final : public QAbstractItemModel {
 public:
  using QAbstractItemModel::QAbstractItemModel;

  // Bins shown when a batch ends: many times what the tree shows at once.
  static constexpr int kBinsShownFirst = 4096;

  // Nodes are appended while a batch lives and shown when it ends, up to
  // kBinsShownFirst more bins, also when an error ends the filling early.
  // Each batch numbers its bins from 1, after the nodes already there.
  class Batch {
   public:
    explicit Batch(BinTreeModel& model);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch();

    // Room for this many more bins and items, when the caller knows them:
    // the nodes then go into memory taken once, not copied as it grows.
    void Reserve(std::size_t bins, std::size_t items);
    // A new bin after the ones there.
    void AppendBin() { model_.bin_starts_.push_back(model_.item_texts_.size()); }
    // An item under the bin appended last; its description is kept narrowed.
    void AppendItem(std::u16string_view description);
    // Takes back every node of the batch, and the memory reserved for them:
    // the model is left as the view knew it before the batch.
    void Discard();

   private:
    BinTreeModel& model_;
    std::size_t bins_before_;
    std::size_t items_before_;
    bool discarded_ = false;
  };

  // Every bin held, shown or not yet.
  int BinNodeCount() const { return ShowableBins(); }
  // Tells the view of every bin held.
  void ShowAllBins() { ShowAppended(ShowableBins()); }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  // Items never have children: the view then asks nothing more of them.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // Internal id of a bin node; an item node carries its bin's row plus one.
  static constexpr quintptr kBinNode = 0;

  void ShowAppended(int most);
  // Keeps the first bins and items only.
  void TakeBack(std::size_t bins, std::size_t items);
  // The view counts rows in int; bins beyond that cannot be shown.
  int ShowableBins() const;
  std::uint32_t TextIndex(std::u16string_view description);
  std::uint32_t AddText(std::u16string_view description);
  std::size_t FirstItem(int bin) const { return bin_starts_[bin]; }
  std::size_t ItemCount(int bin) const;
  int BinNumber(int row) const;

  std::vector<std::size_t> bin_starts_;    // first item of each bin, shown or appended
  std::vector<std::uint32_t> item_texts_;  // each item's index into texts_
  std::vector<std::string> texts_;         // distinct descriptions, as narrow text

  // The wide form of each distinct text, as it came, with its index.
  struct WideHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
  };
  using TextIndexMap = std::unordered_map<std::u16string, std::uint32_t, WideHash, std::equal_to<>>;
  TextIndexMap text_index_;
  // A known text is found without hashing it whole: a small table of recent
  // hits, slotted by the text's length and its first and last four units.
  // Those tell a text of up to eight units apart by themselves; a longer
  // one is compared with the text in text_index_ (whose entries never move).
  static constexpr std::size_t kEndUnits = 4;
  struct TextKey {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::size_t size = SIZE_MAX;  // no text: matches none
    bool operator==(const TextKey&) const = default;
  };
  struct RecentText {
    TextKey key;
    std::uint32_t index = 0;
    const std::u16string* text = nullptr;
  };
  static constexpr std::size_t kRecentSlots = 256;
  // The text found last: items in a row often share it.
  RecentText last_{};
  static TextKey KeyOf(std::u16string_view text);
  static std::size_t SlotOf(const TextKey& key);
  static bool Matches(const RecentText& recent, const TextKey& key, std::u16string_view text);
  std::array<RecentText, kRecentSlots> recent_{};
  std::vector<int> numbering_starts_;  // the first bin row of each batch
  int shown_bins_ = 0;                 // the bins the view knows of
};

}  // namespace packdesk
