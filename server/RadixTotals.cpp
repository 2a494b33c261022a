#include "RadixTotals.h"

#include "Invariant.h"

#include <algorithm>
#include <bit>
#include <new>

namespace packrill {

namespace {

// Enough top buckets that lone totals mostly stand alone in theirs, few
// enough that the directory stays in a core's own cache: the totals below a
// crowd are few, and a directory past that cache costs a miss every search.
constexpr std::uint64_t kTopBase = std::uint64_t{1} << 12;
constexpr std::uint64_t kMostTop = std::uint64_t{1} << 16;
// The directory spans at most this many of the highest offsets; totals only
// fall below that through a long series of negative values.
constexpr int kWindowBits = 32;

}  // namespace

// How the directory covers the offsets: the window's least offset, aligned
// to its buckets so that a node's parts are picked by the offset's own bits,
// the bits a bucket spans, and the buckets with the far one.
struct RadixTotals::Layout {
  std::uint64_t window;
  int bits;
  std::uint64_t buckets;
};

RadixTotals::Layout RadixTotals::LayoutFor(std::uint64_t width, std::int32_t items) {
  const std::uint64_t most = std::min(kMostTop, kTopBase + static_cast<std::uint64_t>(items));
  const std::uint64_t window = std::min(width, std::uint64_t{1} << kWindowBits);
  int bits = 0;
  while (((window - 1) >> bits) >= most) ++bits;
  // Rounded up, so that the window spans 2^32 offsets at most and a lone
  // total's offset from its first fits 32 bits.
  const std::uint64_t bucket = std::uint64_t{1} << bits;
  const std::uint64_t first = (width - window + bucket - 1) / bucket * bucket;
  return {first, bits, ((width - 1 - first) >> bits) + 2};
}

std::uint64_t RadixTotals::FixedBytes(const PackingPlan& plan) {
  const std::uint64_t buckets = LayoutFor(SpanOf(plan).Width(), plan.items).buckets;
  return buckets * sizeof(Top) + BucketBits::BytesFor(buckets) +
         kChunk * (sizeof(Block<kSmallMost>) + sizeof(Block<2 * kSmallMost>) + sizeof(Block<kLeafMost>));
}

RadixTotals::RadixTotals(const PackingPlan& plan)
    : RadixTotals(SpanOf(plan), LayoutFor(SpanOf(plan).Width(), plan.items)) {}

RadixTotals::RadixTotals(const TotalSpan& span, const Layout& layout)
    : lo_(span.lo),
      width_(span.Width()),
      window_(layout.window),
      top_bits_(layout.bits),
      buckets_(layout.buckets),
      directory_(static_cast<Top*>(std::calloc(buckets_, sizeof(Top)))),
      occupied_(buckets_) {
  if (!directory_) throw std::bad_alloc();
}

std::int64_t RadixTotals::LargestHeldAtMost(std::int64_t limit) {
  missed_ = kNone;
  const std::uint64_t offset = std::min(OffsetOf(limit), width_ - 1);
  const auto top = static_cast<std::int64_t>(TopOf(offset));
  // The limit's bucket if occupied, else the nearest occupied one below:
  // the bitset, small and in cache, says which before any look at the
  // directory, where the limit's own entry is mostly empty.
  std::int64_t at = occupied_.LargestAtMost(top);
  found_.depth = 0;
  if (at == top) {
    found_.top = static_cast<std::uint64_t>(top);
    const std::int32_t ref = directory_[top].ref;
    if (IsLone(ref) ? LoneOffset(found_.top) <= offset : AtMostBelow(ref, offset)) {
      if (IsLone(ref)) NoteLone();
      return found_.total;
    }
    // None at most the limit there: the largest of the nearest occupied one below.
    at = top == 0 ? -1 : occupied_.LargestAtMost(top - 1);
  }
  // None below the floor.
  if (at < 0) return kNone;
  found_.top = static_cast<std::uint64_t>(at);
  const std::int32_t ref = directory_[at].ref;
  if (IsLone(ref)) {
    NoteLone();
  } else {
    LargestBelow(ref);
  }
  return found_.total;
}

bool RadixTotals::AtMostBelow(std::int32_t ref, std::uint64_t offset) {
  if (IsLeaf(ref)) {
    const std::size_t count = CountAtMost(LeafAt(LeafNumber(ref)), offset);
    if (count == 0) return false;
    NoteLeaf(ref, count - 1);
    return true;
  }
  const std::int32_t number = NodeNumber(ref);
  const Node& node = nodes_[static_cast<std::size_t>(number)];
  const int part = static_cast<int>((offset >> node.shift) & (kFan - 1));
  const int depth = found_.depth;
  found_.way[static_cast<std::size_t>(depth)] = {number, part};
  found_.depth = depth + 1;
  if ((node.occupied >> part & 1) != 0 && AtMostBelow(node.part[static_cast<std::size_t>(part)], offset)) return true;
  const std::uint64_t lower = node.occupied & ((std::uint64_t{1} << part) - 1);
  if (lower == 0) {
    found_.depth = depth;
    return false;
  }
  const int before = 63 - std::countl_zero(lower);
  found_.way[static_cast<std::size_t>(depth)].part = before;
  LargestBelow(node.part[static_cast<std::size_t>(before)]);
  return true;
}

void RadixTotals::LargestBelow(std::int32_t ref) {
  while (IsNode(ref)) {
    const std::int32_t number = NodeNumber(ref);
    const Node& node = nodes_[static_cast<std::size_t>(number)];
    const int part = 63 - std::countl_zero(node.occupied);
    found_.way[static_cast<std::size_t>(found_.depth++)] = {number, part};
    ref = node.part[static_cast<std::size_t>(part)];
  }
  NoteLeaf(ref, CountOf(LeafAt(LeafNumber(ref))) - 1);
}

void RadixTotals::NoteLone() {
  Top& entry = directory_[found_.top];
  found_.leaf = kLoneLeaf;
  found_.total = lo_ + static_cast<std::int64_t>(LoneOffset(found_.top));
  found_.lowest = &entry.lowest;
  found_.rest = &entry.rest;
}

void RadixTotals::NoteLeaf(std::int32_t ref, std::size_t index) {
  found_.leaf = LeafNumber(ref);
  found_.index = index;
  const Leaf leaf = LeafAt(found_.leaf);
  found_.total = lo_ + static_cast<std::int64_t>(leaf.offset[index]);
  found_.lowest = &leaf.lowest[index];
  found_.rest = &leaf.rest[index];
}

bool RadixTotals::Find(std::int64_t total) {
  if (OffsetOf(total) >= width_) {
    found_.total = kNone;
    missed_ = kNone;
    return false;
  }
  return FindIn(total, TopOf(OffsetOf(total)));
}

bool RadixTotals::FindIn(std::int64_t total, std::uint64_t top) {
  found_.total = kNone;
  missed_ = kNone;
  const std::uint64_t offset = OffsetOf(total);
  found_.top = top;
  found_.depth = 0;
  std::int32_t ref = directory_[top].ref;
  if (IsLone(ref)) {
    // A miss notes the lone total beside which the total would go.
    if (LoneOffset(found_.top) != offset) {
      found_.leaf = kLoneLeaf;
      missed_ = total;
      return false;
    }
    NoteLone();
    return true;
  }
  while (IsNode(ref)) {
    const std::int32_t number = NodeNumber(ref);
    const Node& node = nodes_[static_cast<std::size_t>(number)];
    const int part = static_cast<int>((offset >> node.shift) & (kFan - 1));
    found_.way[static_cast<std::size_t>(found_.depth++)] = {number, part};
    ref = node.part[static_cast<std::size_t>(part)];
  }
  // A miss notes where the total would go, for an Occupy that follows.
  missed_ = total;
  found_.leaf = ref == 0 ? kNoLeaf : LeafNumber(ref);
  if (ref == 0) return false;
  const Leaf leaf = LeafAt(LeafNumber(ref));
  found_.index = CountBelow(leaf, offset);
  if (found_.index == leaf.most || leaf.offset[found_.index] != offset) return false;
  missed_ = kNone;
  NoteLeaf(ref, found_.index);
  return true;
}

void RadixTotals::Expect(std::int64_t total) const {
  if (OffsetOf(total) < width_) __builtin_prefetch(&directory_[TopOf(OffsetOf(total))]);
}

std::int32_t& RadixTotals::PartOf(const Found& found, int depth) {
  if (depth == 0) return directory_[found.top].ref;
  const Step& step = found.way[static_cast<std::size_t>(depth - 1)];
  return nodes_[static_cast<std::size_t>(step.node)].part[static_cast<std::size_t>(step.part)];
}

void RadixTotals::OccupyInTree(std::int64_t total, std::int32_t bin) {
  // Mostly just after a Has that missed it: the way down is known.
  if (missed_ != total) Find(total);
  missed_ = kNone;
  const Entry entry{OffsetOf(total), bin, kNoRest};
  if (found_.leaf == kLoneLeaf) return PairWithLone(entry);
  if (found_.leaf == kEmptyTop) return StandLone(entry.offset, bin);
  if (found_.leaf == kNoLeaf) {
    if (found_.depth == 0 && found_.top != 0) {
      StandLone(entry.offset, bin);
    } else if (found_.depth == 0) {
      directory_[found_.top].ref = NewLeafIn(small_, {&entry, 1}, 0);
      OccupyTop();
    } else {
      PartOf(found_, found_.depth) = NewLeafIn(small_, {&entry, 1}, 0);
      const Step& step = found_.way[static_cast<std::size_t>(found_.depth - 1)];
      nodes_[static_cast<std::size_t>(step.node)].occupied |= std::uint64_t{1} << step.part;
    }
    return;
  }
  Leaf leaf = LeafAt(found_.leaf);
  const std::size_t index = found_.index;
  const std::size_t count = CountOf(leaf);
  if (count == leaf.most && count < kLeafMost) {
    // A full leaf moves to a block of the next size, the new entry in its place.
    std::array<Entry, kLeafMost / 2 + 1> entries;
    for (std::size_t place = 0, from = 0; place <= count; ++place) {
      entries[place] = place == index ? entry : EntryAt(leaf, from++);
    }
    FreeLeaf(found_.leaf);
    PartOf(found_, found_.depth) = NewLeaf(std::span<const Entry>(entries).first(count + 1), SizeOf(found_.leaf) + 1);
    found_.total = kNone;
    return;
  }
  if (count < leaf.most) {
    for (std::size_t place = count; place > index; --place) {
      leaf.offset[place] = leaf.offset[place - 1];
      leaf.lowest[place] = leaf.lowest[place - 1];
      leaf.rest[place] = leaf.rest[place - 1];
    }
    leaf.offset[index] = entry.offset;
    leaf.lowest[index] = entry.lowest;
    leaf.rest[index] = entry.rest;
    return;
  }
  // A full leaf bursts into a node of leaves, the new entry among them.
  std::array<Entry, kLeafMost + 1> entries;
  for (std::size_t place = 0, from = 0; place < entries.size(); ++place) {
    entries[place] = place == index ? entry : EntryAt(leaf, from++);
  }
  FreeLeaf(found_.leaf);
  const int bits =
      found_.depth == 0
          ? BitsOf(found_.top)
          : nodes_[static_cast<std::size_t>(found_.way[static_cast<std::size_t>(found_.depth - 1)].node)].shift;
  const std::int32_t node = Burst(entries, bits);
  // The part is read again: the burst may have moved the nodes.
  PartOf(found_, found_.depth) = node;
  found_.total = kNone;
}

void RadixTotals::PairWithLone(const Entry& entry) {
  Top& top = directory_[found_.top];
  const Entry lone{LoneOffset(found_.top), top.lowest, top.rest};
  const Entry pair[] = {lone.offset < entry.offset ? lone : entry, lone.offset < entry.offset ? entry : lone};
  top.ref = NewLeafIn(small_, pair, 0);
  found_.total = kNone;
}

std::int32_t RadixTotals::Burst(std::span<const Entry> entries, int bits) {
  const int shift = ShiftBelow(bits);
  const std::int32_t number = NewNode(shift);
  auto part_of = [shift](const Entry& entry) { return static_cast<std::size_t>((entry.offset >> shift) & (kFan - 1)); };
  // Sorted, so each part's entries stand together.
  for (std::size_t first = 0; first < entries.size();) {
    const std::size_t part = part_of(entries[first]);
    std::size_t end = first + 1;
    while (end < entries.size() && part_of(entries[end]) == part) ++end;
    const std::span<const Entry> held = entries.subspan(first, end - first);
    const std::int32_t ref = held.size() > kLeafMost ? Burst(held, shift) : NewLeaf(held);
    Node& node = nodes_[static_cast<std::size_t>(number)];
    node.part[part] = ref;
    node.occupied |= std::uint64_t{1} << part;
    first = end;
  }
  return -number - 1;
}

void RadixTotals::VacateInTree(std::int64_t total) {
  if (found_.total != total && !Find(total)) return;
  missed_ = kNone;
  found_.total = kNone;
  if (found_.leaf == kLoneLeaf) return EmptyTop();
  Leaf leaf = LeafAt(found_.leaf);
  const std::size_t count = CountOf(leaf);
  for (std::size_t place = found_.index; place + 1 < count; ++place) {
    leaf.offset[place] = leaf.offset[place + 1];
    leaf.lowest[place] = leaf.lowest[place + 1];
    leaf.rest[place] = leaf.rest[place + 1];
  }
  leaf.offset[count - 1] = kNoOffset;
  const int size = SizeOf(found_.leaf);
  if (count == 2 && found_.depth == 0 && found_.top != 0) {
    // The one total left in the top bucket stands lone again.
    directory_[found_.top] = {kLoneRef, LowOf(leaf.offset[0]), leaf.lowest[0], leaf.rest[0]};
    FreeLeaf(found_.leaf);
    return;
  }
  if (count > 1 && (size == 0 || count - 1 > MostOf(size - 1) / 2)) return;
  if (count > 1) {
    // A leaf left with half the places of the size below moves to that size.
    std::array<Entry, kLeafMost / 4> entries;
    for (std::size_t place = 0; place + 1 < count; ++place) entries[place] = EntryAt(leaf, place);
    FreeLeaf(found_.leaf);
    PartOf(found_, found_.depth) = NewLeaf(std::span<const Entry>(entries).first(count - 1), size - 1);
    return;
  }
  FreeLeaf(found_.leaf);
  // Up the way while each part it leaves empties its node.
  for (int depth = found_.depth; depth > 0; --depth) {
    const Step& step = found_.way[static_cast<std::size_t>(depth - 1)];
    Node& node = nodes_[static_cast<std::size_t>(step.node)];
    node.part[static_cast<std::size_t>(step.part)] = 0;
    node.occupied &= ~(std::uint64_t{1} << step.part);
    if (node.occupied != 0) return;
    free_nodes_.push_back(step.node);
  }
  EmptyTop();
}

template <class Held>
std::int32_t RadixTotals::Pool<Held>::Make() {
  // Leaves are named by 31 bits, two of them the block's size.
  if (made_ == std::numeric_limits<std::int32_t>::max() / 4) throw std::bad_alloc();
  if (static_cast<std::size_t>(made_) % kChunk == 0) {
    std::unique_ptr<Held, FreeLargeBlock> chunk(static_cast<Held*>(AllocateLarge(kChunk * sizeof(Held))));
    chunks_.push_back(std::move(chunk));
  }
  return made_++;
}

std::int32_t RadixTotals::NewLeaf(std::span<const Entry> entries, int size) {
  switch (size) {
    case 0: return NewLeafIn(small_, entries, size);
    case 1: return NewLeafIn(medium_, entries, size);
    default: return NewLeafIn(large_, entries, size);
  }
}

std::int32_t RadixTotals::NewNode(int shift) {
  std::int32_t number;
  if (!free_nodes_.empty()) {
    number = free_nodes_.back();
    free_nodes_.pop_back();
    nodes_[static_cast<std::size_t>(number)] = Node{};
  } else {
    nodes_.emplace_back();
    number = static_cast<std::int32_t>(nodes_.size() - 1);
  }
  nodes_[static_cast<std::size_t>(number)].shift = shift;
  return number;
}

void RadixTotals::CheckInvariants() const {
  occupied_.CheckInvariants();
  // Invariant 1, from the bitset's side: each occupied bucket has a part...
  std::uint64_t occupied = 0;
  for (std::int64_t top = occupied_.LargestAtMost(static_cast<std::int64_t>(buckets_) - 1); top >= 0;
       top = top == 0 ? -1 : occupied_.LargestAtMost(top - 1)) {
    const auto bucket = static_cast<std::uint64_t>(top);
    const std::int32_t ref = directory_[top].ref;
    Invariant(ref != 0, "an occupied top bucket has a part");
    ++occupied;
    if (IsLone(ref)) {
      Invariant(top != 0, "the far bucket holds no lone total");
      Invariant(TopOf(LoneOffset(bucket)) == bucket && LoneOffset(bucket) < width_, "a lone total lies in its bucket");
      continue;
    }
    CheckBelow(ref, FirstOf(bucket), BitsOf(bucket));
    Invariant(top == 0 || IsNode(ref) || CountOf(LeafAt(LeafNumber(ref))) >= 2,
              "a bucket of the window with one total holds it lone");
    if (top == 0) CheckFar(ref);
  }
  // ... and there are no more parts than occupied buckets.
  Invariant(top_parts_ == occupied, "every top bucket with a part is occupied");
  Invariant(floor_ == FloorOf(occupied_.Least()), "the floor is that of the least occupied top bucket");
}

void RadixTotals::CheckFar(std::int32_t ref) const {
  if (IsNode(ref)) {
    const Node& node = nodes_[static_cast<std::size_t>(NodeNumber(ref))];
    for (std::size_t part = 0; part < kFan; ++part) {
      if (node.part[part] != 0) CheckFar(node.part[part]);
    }
    return;
  }
  const Leaf leaf = LeafAt(LeafNumber(ref));
  for (std::size_t place = 0; place < CountOf(leaf); ++place) {
    Invariant(leaf.offset[place] < window_, "the far bucket holds only offsets below the window");
  }
}

void RadixTotals::CheckBelow(std::int32_t ref, std::uint64_t first, int bits) const {
  const std::uint64_t end = bits >= 64 ? ~std::uint64_t{0} : first + (std::uint64_t{1} << bits);
  if (IsLeaf(ref)) {
    const Leaf leaf = LeafAt(LeafNumber(ref));
    const std::size_t count = CountOf(leaf);
    Invariant(count > 0, "a leaf holds an entry");
    const int size = SizeOf(LeafNumber(ref));
    Invariant(size < kSizes && (size == 0 || count > MostOf(size - 1) / 2),
              "a leaf of a larger block holds more than half the places of the size below");
    for (std::size_t i = 0; i < leaf.most; ++i) {
      Invariant((leaf.offset[i] == kNoOffset) == (i >= count), "a leaf's unused places follow its entries");
      if (i >= count) continue;
      Invariant(leaf.offset[i] >= first && leaf.offset[i] < end && leaf.offset[i] < width_,
                "a leaf's offsets lie in its range");
      Invariant(i == 0 || leaf.offset[i - 1] < leaf.offset[i], "a leaf is sorted without repeats");
    }
    return;
  }
  Invariant(IsNode(ref), "a part is a leaf or a node");
  const Node& node = nodes_[static_cast<std::size_t>(NodeNumber(ref))];
  Invariant(node.shift == ShiftBelow(bits), "a node splits its range by the next six bits");
  Invariant(node.occupied != 0, "a node has an occupied part");
  for (std::size_t part = 0; part < kFan; ++part) {
    const bool held = node.part[part] != 0;
    Invariant(held == ((node.occupied >> part & 1) != 0), "a node's mask says which parts it holds");
    // A node of 64 offsets or fewer picks a part by the low six bits.
    const std::uint64_t part_first =
        (first & ~(std::uint64_t{kFan - 1} << node.shift)) | (std::uint64_t{part} << node.shift);
    if (held) CheckBelow(node.part[part], part_first, node.shift);
  }
}

}  // namespace packrill
