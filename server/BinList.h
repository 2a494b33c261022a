// The bins of a packer, in the order in which they were opened. A bin refers
// to its items through placements: placement p of a packing is item p - (the
// packing's first placement), and each bin chains its placements in the order
// of placement, so a bin costs two indexes and an item one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace packrill {

class ItemList;

// The most placements a packer holds in all, over every packing: each must be
// an index. Tests lower it, as packing that many items takes gigabytes.
std::int32_t MaxPlacements();
void OverrideMaxPlacements(std::optional<std::int32_t> placements);

class BinList {
 public:
  static constexpr std::uint64_t kBytesPerPlacement = sizeof(std::int32_t);
  static constexpr std::uint64_t kBytesPerBin = 2 * sizeof(std::int32_t);
  static constexpr std::int32_t kNone = -1;

  // What a packing changed, so that a failed one can be undone.
  struct Mark {
    std::int32_t bins = 0;
    std::int32_t placements = 0;
  };

  std::int32_t Count() const { return static_cast<std::int32_t>(ends_.size()); }
  std::int32_t Placements() const { return static_cast<std::int32_t>(next_.size()); }

  // Makes room for a packing of `items` items opening at most `new_bins` bins,
  // or raises std::bad_alloc and keeps nothing of it.
  Mark BeginPacking(std::int32_t items, std::int32_t new_bins);
  // Undoes the packing begun at `mark` and gives back the room made for it.
  void RollBack(const Mark& mark) noexcept;

  // A new empty bin; std::bad_alloc once the packing has opened as many bins
  // as it was planned for (not as many as the arrays happen to hold: an
  // earlier packing may have left them larger).
  std::int32_t Open();
  // Puts the next item of the current packing into `bin`. Only the bin is
  // noted, in order; the chains are linked after the packing, where their
  // scattered writes do not hold up the choice of the next bin.
  void Place(std::int32_t bin) { next_.push_back(bin); }
  // Links the placements of the current packing into their bins' chains.
  void EndPacking();

  std::int32_t First(std::int32_t bin) const { return ends_[bin].head; }
  std::int32_t Next(std::int32_t placement) const { return next_[placement]; }
  std::int32_t ItemOf(std::int32_t placement) const {
    // After a single packing, placement p is item p.
    return packing_starts_.size() == 1 ? placement : ItemOfRepacked(placement);
  }

  // Each bin's total, summed in 64 bits.
  std::vector<std::int64_t> Totals(const ItemList& items) const;

 private:
  std::int32_t ItemOfRepacked(std::int32_t placement) const;
  void GiveBackRoom() noexcept;
  void LinkFromTheBack();
  void LinkFromTheFront();

  // A bin's first and last placement side by side: linking a packing's
  // chains looks at both, one scattered look a placement.
  struct Ends {
    std::int32_t head;
    std::int32_t tail;
  };
  std::vector<Ends> ends_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> packing_starts_;
  std::int32_t bin_limit_ = 0;  // the bins the current packing may reach
};

}  // namespace packrill
