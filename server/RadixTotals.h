// Best Fit's set of distinct totals when they may span too much for a flat
// array: a radix tree over the totals' offsets from the least possible one.
//
// Glossary
// - offset: a total less the span's low end, so 0 up to the span's width.
// - window: the highest 2^32 offsets at most; a total lies below it only
//   after a long run of negative values.
// - top bucket: the window's offsets that share their high bits, or the far
//   bucket, every offset below the window; a flat directory holds one
//   reference a top bucket, and a bitset says which are occupied.
// - leaf: up to kLeafMost entries of one range of offsets, sorted, each a
//   total's lowest bin and the rest of its bins (BestFitIndex's meaning).
// - node: a range split 64 ways by the next six bits of the offset, each
//   part empty, a leaf or a node; a bitmask says which parts are occupied.
// - burst: a leaf that outgrows kLeafMost becomes a node of smaller leaves.
//   Totals crowd near the bin size (bins mostly end nearly full), so the
//   tree is deep only where they crowd, and one leaf or two elsewhere.
//
// Invariants (CheckInvariants checks them)
// 1. A directory entry is set exactly when its bit is, and a node's part is
//    set exactly when its mask's bit is.
// 2. Every leaf is non-empty and sorted by offset without repeats; each of
//    its offsets lies in the leaf's range (the far bucket's: below the window).
// 3. A leaf holds at most kLeafMost entries, unless its range is no wider
//    than that (it cannot burst, and holds at most its width anyway).
// 4. Every node has at least one occupied part.
//
// Cost (d the depth, at most (the width's bits - 6) / 6, mostly 0 to 2):
// a search for the largest total at most a limit O(d + log kLeafMost), one
// bitset search when its top bucket has none, O(1) when the limit's bucket
// is below every occupied one; an insertion or a removal the
// same plus a shift of at most kLeafMost entries; a burst O(kLeafMost).
#pragma once

#include "PackingPlan.h"
#include "PredecessorBitset.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace packrill {

class RadixTotals {
 public:
  // An entry, a leaf's share and a node's share for each distinct total, and
  // room for vectors' growth: an upper bound beside each bin.
  static constexpr std::uint64_t kBytesPerBin = 64;
  static std::uint64_t FixedBytes(const PackingPlan& plan);
  explicit RadixTotals(const PackingPlan& plan);

  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

  // The largest total held at most `limit`, or kNone.
  std::int64_t LargestAtMost(std::int64_t limit);
  bool Has(std::int64_t total) { return Find(total); }
  std::int32_t Lowest(std::int64_t total) { return EntryOf(total).lowest; }
  void SetLowest(std::int64_t total, std::int32_t bin) { EntryOf(total).lowest = bin; }
  std::int32_t Rest(std::int64_t total) { return EntryOf(total).rest; }
  void SetRest(std::int64_t total, std::int32_t rest) { EntryOf(total).rest = rest; }
  // Starts the load of the directory entry of a total needed soon.
  void Expect(std::int64_t total) const;
  // A total that had no bins gets its first, and no rest.
  static constexpr std::int32_t kNoRest = -1;
  void Occupy(std::int64_t total, std::int32_t bin);
  void Vacate(std::int64_t total);

  // Aborts with a message when an invariant does not hold.
  void CheckInvariants() const;

 private:
  struct Entry {
    std::uint64_t offset;
    std::int32_t lowest;
    std::int32_t rest;
  };
  using Leaf = std::vector<Entry>;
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
  static bool IsNode(std::int32_t ref) { return ref < 0; }
  static std::int32_t LeafNumber(std::int32_t ref) { return ref - 1; }
  static std::int32_t NodeNumber(std::int32_t ref) { return -ref - 1; }

  // Where the last search stood: the total it found, its leaf and place,
  // and the way down to it (top bucket, then each node and part).
  struct Step {
    std::int32_t node;
    int part;
  };
  static constexpr int kMostDepth = 64 / kFanBits + 1;
  struct Found {
    std::int64_t total = kNone;
    std::int32_t leaf = 0;
    std::size_t index = 0;
    std::uint64_t top = 0;
    int depth = 0;
    std::array<Step, kMostDepth> way{};
  };

  bool Find(std::int64_t total);
  Entry& EntryOf(std::int64_t total) {
    if (found_.total != total) Find(total);
    return leaves_[static_cast<std::size_t>(found_.leaf)][found_.index];
  }
  std::uint64_t OffsetOf(std::int64_t total) const { return static_cast<std::uint64_t>(total - lo_); }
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
  std::int32_t& PartOf(const Found& found, int depth);
  std::int32_t NewLeaf(Entry entry);
  std::int32_t NewNode(int shift);
  void FreeLeaf(std::int32_t leaf);
  // Splits the leaf at `ref` (a range of 2^bits offsets) into a node of leaves.
  std::int32_t Burst(std::int32_t ref, int bits);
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
  struct FreeBlock {
    void operator()(std::int32_t* block) const noexcept { std::free(block); }
  };
  // Zeroed on demand by the system: the parts of it no total reaches cost nothing.
  std::unique_ptr<std::int32_t[], FreeBlock> directory_;
  PredecessorBitset occupied_;
  std::uint64_t top_parts_ = 0;  // directory entries set
  std::vector<Leaf> leaves_;
  std::vector<Node> nodes_;
  std::vector<std::int32_t> free_leaves_;
  std::vector<std::int32_t> free_nodes_;
  Found found_;
  std::int64_t missed_ = kNone;  // the total the last Find missed, found_ its way
};

}  // namespace packrill
