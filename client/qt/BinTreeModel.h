// The bins of a packing and the descriptions in each, as a two-level tree
// for treeBins, over BinContents: a bin is one offset, an item one index
// into the distinct descriptions; node texts are made only when the view
// asks for them. The view is told of the first bins at once and of the
// rest when it reaches them, as laying out a row for each of a million
// bins costs it more than the walk that brought them.
#pragma once

#include "BinContents.h"

#include <QAbstractItemModel>

#include <cstddef>
#include <string_view>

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
    void AppendBin() { model_.contents_.AppendBin(); }
    // An item under the bin appended last; its description shows narrowed.
    void AppendItem(std::u16string_view description) { model_.contents_.AppendItem(description); }
    // Takes back every node of the batch, and the memory reserved for them:
    // the model is left as the view knew it before the batch.
    void Discard();

   private:
    BinTreeModel& model_;
    BinContents::Mark before_;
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
  // Keeps what was held at the mark only.
  void TakeBack(const BinContents::Mark& mark);
  // The view counts rows in int; bins beyond that cannot be shown.
  int ShowableBins() const;
  std::size_t ItemCount(int bin) const { return contents_.ItemCount(static_cast<std::size_t>(bin)); }

  BinContents contents_;
  int shown_bins_ = 0;  // the bins the view knows of
};

}  // namespace packdesk
