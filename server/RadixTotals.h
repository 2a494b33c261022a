// Best Fit's set of distinct totals when they may span too much for a flat
// array: a radix tree over the totals' offsets from the least possible one.
//
// Glossary
// - offset: a total less the span's low end, so 0 up to the span's width.
// - window: the highest 2^32 offsets at most; a total lies below it only
//   after a long run of negative values.
// - top bucket: the window's offsets that share their high bits, or the far
//   bucket, every offset below the window; a flat directory holds one
//   entry a top bucket, and a bitset (BucketBits) says which are occupied.
// - lone total: the one total of a top bucket of the window, kept in the
//   bucket's directory entry itself (its offset from the window's first, its
//   lowest bin and rest) instead of a leaf. Where totals are sparse most
//   buckets hold one: each of its searches, insertions and removals then
//   costs the entry alone.
// - leaf: a block from one of three pools, small (kSmallMost places, one
//   cache line), medium (twice that) or large (kLeafMost): the offsets of one
//   range, sorted, then apart from them each one's lowest bin and the rest of
//   its bins (BestFitIndex's meaning); unused places hold kNoOffset. A leaf
//   that fills moves to a block of the next size, one left with half the
//   places of the size below to a block of that size.
// - node: a range split 64 ways by the next six bits of the offset (into
//   single offsets when it spans 64 or fewer), each part empty, a leaf or a
//   node; a bitmask says which parts are occupied.
// - burst: a leaf that outgrows kLeafMost becomes a node of smaller leaves.
//   Totals crowd near the bin size (bins mostly end nearly full), so the
//   tree is deep only where they crowd, and one leaf or two elsewhere.
//
// Invariants (CheckInvariants checks them)
// 1. A directory entry is set exactly when its bit is, and a node's part is
//    set exactly when its mask's bit is.
// 2. Every leaf is non-empty and sorted by offset without repeats; each of
//    its offsets lies in the leaf's range (the far bucket's: below the window).
// 3. A leaf's unused places follow its entries, and only they hold kNoOffset.
// 4. Every node has at least one occupied part.
// 5. A leaf of a medium or large block holds more than half the places of
//    the size below.
// 6. A top bucket of the window with one total holds it lone, with two or
//    more a leaf or a node; only the far bucket's leaf may hold one total
//    right under the directory.
// 7. The floor is the least total the least occupied top bucket may hold,
//    or above every total when none is.
//
// Cost (d the depth, at most (the width's bits - 6) / 6, mostly 0 to 2):
// a search for the largest total at most a limit one comparison with the
// floor when the limit is below it, else a search of the bitset (O(1),
// BucketBits) for the limit's top bucket or the nearest occupied one below,
// then O(d + log kLeafMost), and one more of the bitset when the limit's
// bucket has none at most the limit; an insertion or a removal the same plus a
// shift of at most kLeafMost entries; a move between blocks or a burst
// O(kLeafMost). A lone total's lowest bin is one load away, the directory's
// entry; where no node is on the way, any other's two: the entry, then the
// leaf's block.
#pragma once

#include "BucketBits.h"
#include "LargeBlock.h"
#include "PackingPlan.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace packrill {

class RadixTotals {
 public:
  // For each distinct total a small block at worst (a medium one holds three
  // or more, a large one five, a lone total none), a node's share where more
  // than kLeafMost totals came together and burst (a seventeenth of one), and
  // the pools' free lists; a chunk's slack is in FixedBytes.
  static constexpr std::uint64_t kBytesPerBin = 96;
  static std::uint64_t FixedBytes(const PackingPlan& plan);
  explicit RadixTotals(const PackingPlan& plan);

  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

  // The largest total held at most `limit`, or kNone.
  std::int64_t LargestAtMost(std::int64_t limit) {
    // A bin opens about every other item, its value below every total: the
    // floor answers that inline, with no look at the directory.
    return limit < floor_ ? kNone : LargestHeldAtMost(limit);
  }
  bool Has(std::int64_t total) {
    const std::uint64_t offset = OffsetOf(total);
    if (offset < window_ || offset >= width_) return Find(total);
    // Mostly a bin's first total, in a top bucket of the window with none:
    // noted for the Occupy that follows, with no walk.
    const std::uint64_t top = TopOf(offset);
    if (directory_[top].ref != 0) return FindIn(total, top);
    found_.total = kNone;
    found_.top = top;
    found_.depth = 0;
    found_.leaf = kEmptyTop;
    missed_ = total;
    return false;
  }
  std::int32_t Lowest(std::int64_t total) { return *FoundAt(total).lowest; }
  void SetLowest(std::int64_t total, std::int32_t bin) { *FoundAt(total).lowest = bin; }
  std::int32_t Rest(std::int64_t total) { return *FoundAt(total).rest; }
  void SetRest(std::int64_t total, std::int32_t rest) { *FoundAt(total).rest = rest; }
  // Starts the load of the directory entry of a total needed soon.
  void Expect(std::int64_t total) const;
  // A total that had no bins gets its first, and no rest.
  static constexpr std::int32_t kNoRest = -1;
  void Occupy(std::int64_t total, std::int32_t bin) {
    // Mostly, where totals are sparse, just after a Has that found the
    // total's top bucket empty: it then stands lone there, inline.
    if (missed_ == total && found_.leaf == kEmptyTop) {
      missed_ = kNone;
      return StandLone(OffsetOf(total), bin);
    }
    OccupyInTree(total, bin);
  }
  void Vacate(std::int64_t total) {
    // Mostly just after the search that found it; a lone total leaves inline.
    if (found_.total == total && found_.leaf == kLoneLeaf) {
      missed_ = kNone;
      found_.total = kNone;
      return EmptyTop();
    }
    VacateInTree(total);
  }

  // Aborts with a message when an invariant does not hold.
  void CheckInvariants() const;

 private:
  struct Entry {
    std::uint64_t offset;
    std::int32_t lowest;
    std::int32_t rest;
  };
  // Leaves come in three sizes: most hold a total or two, some a few, a
  // few many. A size is named by its number, 0 to 2.
  static constexpr std::size_t kSmallMost = 4;
  static constexpr std::size_t kLeafMost = 16;
  static constexpr int kSizes = 3;
  static constexpr std::size_t MostOf(int size) { return kSmallMost << size; }
  // The least size that holds `count` entries.
  static int SizeFor(std::size_t count) { return count <= kSmallMost ? 0 : count <= 2 * kSmallMost ? 1 : 2; }
  static constexpr std::uint64_t kNoOffset = ~std::uint64_t{0};
  template <std::size_t kMost>
  struct alignas(64) Block {
    std::array<std::uint64_t, kMost> offset;
    std::array<std::int32_t, kMost> lowest;
    std::array<std::int32_t, kMost> rest;
  };
  // Blocks of one size in chunks that never move, numbered from 0; a chunk
  // stays below the size that AllocateLarge backs by huge pages.
  static constexpr std::size_t kChunk = 1024;
  template <class Held>
  class Pool {
   public:
    Held& At(std::int32_t number) {
      const auto at = static_cast<std::size_t>(number);
      return chunks_[at / kChunk].get()[at % kChunk];
    }
    const Held& At(std::int32_t number) const { return const_cast<Pool*>(this)->At(number); }
    std::int32_t Take() {
      if (free_.empty()) return Make();
      const std::int32_t number = free_.back();
      free_.pop_back();
      return number;
    }
    void Give(std::int32_t number) { free_.push_back(number); }

   private:
    std::int32_t Make();

    std::vector<std::unique_ptr<Held, FreeLargeBlock>> chunks_;
    std::vector<std::int32_t> free_;
    std::int32_t made_ = 0;
  };
  // A leaf's entries wherever its block is: ascending offsets, kNoOffset
  // after the last.
  struct Leaf {
    std::uint64_t* offset;
    std::int32_t* lowest;
    std::int32_t* rest;
    std::size_t most;
  };
  // A leaf is named by its block's number and size: number * 4 + size.
  static int SizeOf(std::int32_t leaf) { return leaf & 3; }
  Leaf LeafAt(std::int32_t leaf) {
    switch (SizeOf(leaf)) {
      case 0: return LeafOfBlock(small_.At(leaf >> 2));
      case 1: return LeafOfBlock(medium_.At(leaf >> 2));
      default: return LeafOfBlock(large_.At(leaf >> 2));
    }
  }
  template <std::size_t kMost>
  static Leaf LeafOfBlock(Block<kMost>& block) {
    return {block.offset.data(), block.lowest.data(), block.rest.data(), kMost};
  }
  const Leaf LeafAt(std::int32_t leaf) const { return const_cast<RadixTotals*>(this)->LeafAt(leaf); }
  static std::size_t CountOf(const Leaf& leaf) { return CountBelow(leaf, kNoOffset); }
  static std::size_t CountAtMost(const Leaf& leaf, std::uint64_t offset) {
    return CountWhere(leaf, [offset](std::uint64_t held) { return held <= offset; });
  }
  static std::size_t CountBelow(const Leaf& leaf, std::uint64_t offset) {
    return CountWhere(leaf, [offset](std::uint64_t held) { return held < offset; });
  }
  // How many of a leaf's places, all of them ascending, a test holds for
  // from the first on: four looked at in turn, more halved until one is left.
  template <class Test>
  static std::size_t CountWhere(const Leaf& leaf, Test holds) {
    if (leaf.most == kSmallMost) {
      std::size_t count = 0;
      for (std::size_t place = 0; place < kSmallMost; ++place) count += holds(leaf.offset[place]) ? 1 : 0;
      return count;
    }
    return leaf.most == kLeafMost ? Halving<kLeafMost>(leaf, holds) : Halving<2 * kSmallMost>(leaf, holds);
  }
  template <std::size_t kMost, class Test>
  static std::size_t Halving(const Leaf& leaf, Test holds) {
    std::size_t count = 0;
    for (std::size_t step = kMost / 2; step > 0; step /= 2) {
      if (holds(leaf.offset[count + step - 1])) count += step;
    }
    return count + (holds(leaf.offset[count]) ? 1 : 0);
  }

  static constexpr int kFanBits = 6;
  static constexpr int kFan = 1 << kFanBits;
  struct Node {
    std::uint64_t occupied = 0;
    int shift = 0;  // a part's offsets share all bits from `shift + 6` on
    std::array<std::int32_t, kFan> part{};
  };
  // A reference to a part: 0 none, a leaf as its number + 1, a node as
  // -(its number + 1).
  static bool IsLeaf(std::int32_t ref) { return ref > 0; }
  // A directory entry's reference when the entry holds a lone total; nodes
  // are numbered far below it.
  static constexpr std::int32_t kLoneRef = std::numeric_limits<std::int32_t>::min();
  static bool IsLone(std::int32_t ref) { return ref == kLoneRef; }
  static bool IsNode(std::int32_t ref) { return ref < 0; }
  static std::int32_t LeafNumber(std::int32_t ref) { return ref - 1; }
  static std::int32_t NodeNumber(std::int32_t ref) { return -ref - 1; }

  // Where the last search stood: the total it found, its leaf (kNoLeaf
  // where there is none, kEmptyTop where Has found its top bucket of the
  // window empty, kLoneLeaf where the top bucket holds a lone total)
  // and place, that place's bins, and the way down to it (top bucket, then
  // each node and part).
  struct Step {
    std::int32_t node;
    int part;
  };
  static constexpr int kMostDepth = 64 / kFanBits + 1;
  static constexpr std::int32_t kNoLeaf = -1;
  static constexpr std::int32_t kLoneLeaf = -2;
  static constexpr std::int32_t kEmptyTop = -3;
  struct Found {
    std::int64_t total = kNone;
    std::int32_t leaf = 0;
    std::size_t index = 0;
    std::int32_t* lowest = nullptr;
    std::int32_t* rest = nullptr;
    std::uint64_t top = 0;
    int depth = 0;
    std::array<Step, kMostDepth> way{};
  };

  bool Find(std::int64_t total);
  // Find for a total of the span in top bucket `top`.
  bool FindIn(std::int64_t total, std::uint64_t top);
  // LargestAtMost for a limit at the floor or above.
  std::int64_t LargestHeldAtMost(std::int64_t limit);
  // The least total that the least occupied top bucket may hold, or above
  // every total when none is.
  static constexpr std::int64_t kNoFloor = std::numeric_limits<std::int64_t>::max();
  std::int64_t FloorOf(std::int64_t least_top) const {
    if (least_top >= static_cast<std::int64_t>(buckets_)) return kNoFloor;
    return lo_ + static_cast<std::int64_t>(FirstOf(static_cast<std::uint64_t>(least_top)));
  }
  // Where a total held is, found again only when the last search was for another.
  Found& FoundAt(std::int64_t total) {
    if (found_.total != total) Find(total);
    return found_;
  }
  // Below the span's low end an offset wraps above every one in it.
  std::uint64_t OffsetOf(std::int64_t total) const {
    return static_cast<std::uint64_t>(total) - static_cast<std::uint64_t>(lo_);
  }
  // The top bucket of an offset: 0 the far one, below the window.
  std::uint64_t TopOf(std::uint64_t offset) const {
    return offset < window_ ? 0 : ((offset - window_) >> top_bits_) + 1;
  }
  std::uint64_t FirstOf(std::uint64_t top) const { return top == 0 ? 0 : window_ + ((top - 1) << top_bits_); }
  // The far bucket is split as the whole of the offsets' range.
  int BitsOf(std::uint64_t top) const { return top == 0 ? 64 : top_bits_; }
  // The largest offset at most `offset` below `ref`, noted in found_; false if none.
  bool AtMostBelow(std::int32_t ref, std::uint64_t offset);
  // The largest offset below `ref`, noted in found_.
  void LargestBelow(std::int32_t ref);
  void NoteLeaf(std::int32_t ref, std::size_t index);
  // The lone total of found_.top, noted in found_.
  void NoteLone();
  // Where a total that joins a top bucket with a lone total goes: a small
  // leaf of the two.
  void PairWithLone(const Entry& entry);
  void OccupyInTree(std::int64_t total, std::int32_t bin);
  void VacateInTree(std::int64_t total);
  // A total that found_.top, empty, now holds alone.
  void StandLone(std::uint64_t offset, std::int32_t bin) {
    directory_[found_.top] = {kLoneRef, LowOf(offset), bin, kNoRest};
    OccupyTop();
  }
  // found_.top, empty, now holds a total.
  void OccupyTop() {
    // The floor moves only when the bucket is the new least.
    if (static_cast<std::int64_t>(found_.top) < occupied_.Least())
      floor_ = FloorOf(static_cast<std::int64_t>(found_.top));
    occupied_.Insert(found_.top);
    ++top_parts_;
  }
  // The top bucket of found_ left without totals.
  [[gnu::always_inline]] void EmptyTop() {
    directory_[found_.top].ref = 0;
    const bool least = static_cast<std::int64_t>(found_.top) == occupied_.Least();
    occupied_.Erase(found_.top);
    if (least) floor_ = FloorOf(occupied_.Least());
    --top_parts_;
  }
  std::int32_t& PartOf(const Found& found, int depth);
  // A leaf of these entries, sorted, in a block of the given size.
  std::int32_t NewLeaf(std::span<const Entry> entries, int size);
  std::int32_t NewLeaf(std::span<const Entry> entries) { return NewLeaf(entries, SizeFor(entries.size())); }
  template <std::size_t kMost>
  static std::int32_t NewLeafIn(Pool<Block<kMost>>& pool, std::span<const Entry> entries, int size) {
    const std::int32_t number = pool.Take();
    auto& block = pool.At(number);
    block.offset.fill(kNoOffset);
    for (std::size_t place = 0; place < entries.size(); ++place) {
      block.offset[place] = entries[place].offset;
      block.lowest[place] = entries[place].lowest;
      block.rest[place] = entries[place].rest;
    }
    return number * 4 + size + 1;
  }
  static Entry EntryAt(const Leaf& leaf, std::size_t index) {
    return {leaf.offset[index], leaf.lowest[index], leaf.rest[index]};
  }
  std::int32_t NewNode(int shift);
  [[gnu::always_inline]] void FreeLeaf(std::int32_t leaf) {
    switch (SizeOf(leaf)) {
      case 0: return small_.Give(leaf >> 2);
      case 1: return medium_.Give(leaf >> 2);
      default: return large_.Give(leaf >> 2);
    }
  }
  // A node of leaves for these entries, sorted, of a range of 2^bits offsets.
  std::int32_t Burst(std::span<const Entry> entries, int bits);
  static int ShiftBelow(int bits) { return bits > kFanBits ? bits - kFanBits : 0; }
  void CheckBelow(std::int32_t ref, std::uint64_t first, int bits) const;
  void CheckFar(std::int32_t ref) const;

  struct Layout;
  static Layout LayoutFor(std::uint64_t width, std::int32_t items);
  RadixTotals(const TotalSpan& span, const Layout& layout);

  std::int64_t lo_;
  std::uint64_t width_;
  std::uint64_t window_;  // the least offset the directory's buckets cover
  int top_bits_ = 0;      // a top bucket of the window spans 2^top_bits_ offsets
  std::uint64_t buckets_;
  // A directory entry: the reference of the bucket's part (0 none), or
  // kLoneRef and the lone total's offset from the window's first and bins.
  struct Top {
    std::int32_t ref;
    std::uint32_t low;
    std::int32_t lowest;
    std::int32_t rest;
  };
  static_assert(sizeof(Top) == 16, "four entries a cache line");
  std::uint64_t LoneOffset(std::uint64_t top) const { return window_ + directory_[top].low; }
  // A lone total's offset as its entry holds it: from the window's first,
  // which fits 32 bits as the window spans 2^32 offsets at most.
  std::uint32_t LowOf(std::uint64_t offset) const { return static_cast<std::uint32_t>(offset - window_); }
  struct FreeBlock {
    void operator()(Top* block) const noexcept { std::free(block); }
  };
  // Zeroed on demand by the system: the parts of it no total reaches cost nothing.
  std::unique_ptr<Top[], FreeBlock> directory_;
  BucketBits occupied_;
  std::uint64_t top_parts_ = 0;    // directory entries set
  std::int64_t floor_ = kNoFloor;  // FloorOf(the least occupied top bucket)
  Pool<Block<kSmallMost>> small_;
  Pool<Block<2 * kSmallMost>> medium_;
  Pool<Block<kLeafMost>> large_;
  std::vector<Node> nodes_;
  std::vector<std::int32_t> free_nodes_;
  Found found_;
  std::int64_t missed_ = kNone;  // the total the last Find missed, found_ its way
};

}  // namespace packrill
