// The bins of a packing and the descriptions in each, as a two-level tree
// for treeBins. Sized for millions of nodes: a bin is one offset, an item
// one index into the distinct descriptions; node texts are made only when
// the view asks for them.
#pragma once

#include <QAbstractItemModel>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace packdesk {

class BinTreeModel : public QAbstractItemModel {
 public:
  using QAbstractItemModel::QAbstractItemModel;

  // Nodes are appended while a batch lives and shown together when it ends,
  // also when an error ends the filling early. Each batch numbers its bins
  // from 1, after the nodes already there.
  class Batch {
   public:
    explicit Batch(BinTreeModel& model);
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() { model_.ShowAppended(); }

    // A new bin after the ones there.
    void AppendBin() { model_.binStarts_.push_back(model_.itemTexts_.size()); }
    // An item under the bin appended last; its description is kept narrowed.
    void AppendItem(std::u16string_view description);

   private:
    BinTreeModel& model_;
  };

  int BinNodeCount() const { return shownBins_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;

 private:
  // Internal id of a bin node; an item node carries its bin's row plus one.
  static constexpr quintptr kBinNode = 0;

  void ShowAppended();
  std::uint32_t TextIndex(std::u16string_view description);
  std::size_t FirstItem(int bin) const { return binStarts_[bin]; }
  std::size_t ItemCount(int bin) const;
  int BinNumber(int row) const;

  std::vector<std::size_t> binStarts_;       // first item of each bin, shown or appended
  std::vector<std::uint32_t> itemTexts_;     // each item's index into texts_
  std::vector<std::string> texts_;           // distinct descriptions, as narrow text
  std::optional<std::uint32_t> FindText(std::u16string_view description);

  // Texts are looked up as they come, so that a known one costs no narrowing:
  // first in a small table of recent hits keyed by the text's length and end
  // characters (one comparison), then by hashing.
  static constexpr std::size_t kRecentSlots = 64;
  static constexpr std::uint32_t kNoText = UINT32_MAX;
  static std::size_t RecentSlot(std::u16string_view text);
  std::array<std::uint32_t, kRecentSlots> recent_ = Unset();
  static std::array<std::uint32_t, kRecentSlots> Unset();
  std::vector<std::u16string> wideTexts_;  // texts_ as they came
  struct WideHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
  };
  std::unordered_map<std::u16string, std::uint32_t, WideHash, std::equal_to<>> textIndex_;
  std::uint32_t lastIndex_ = 0;              // the last text looked up; valid once there is one
  std::vector<int> numberingStarts_;         // the first bin row of each batch
  int shownBins_ = 0;                        // the bins the view knows of
};

}  // namespace packdesk
