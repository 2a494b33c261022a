// Many min-queues of bin indexes: Best Fit keeps in one the bins of a total
// that three or more share, but the lowest, kept beside the total. Each
// queue is a line of a pool: a short queue holds its bins in the line
// itself, a long one in an array of its own that the line points to. Both
// are ascending from `first` to `end`, and a push above the top or a pop of
// the lowest is the same few steps for either, with no test of which one it
// is: short queues (most, where totals are many) cost one cache line, long
// rising ones (most, where totals are few) an append and a step, as an
// array queue does.
//
// Glossary
// - line: a 64-byte block that names a queue (its number) for as long as
//   the queue lives; chunks of kChunkLines lines never move, and an unused
//   line is chained to the next unused one.
// - slots: the kLineBins places for bins in a line, while the queue is short.
// - array: where a long queue's bins are, from kLeastArray places up; its
//   place and capacity are kept in the slots.
// - heap: an array whose bins came too far out of order for an ascending
//   one; a binary min-heap from place 0 on, and after it the bins pushed
//   since the last pop, as they came.
// - pending: those bins after a heap. A push onto a heap is an append,
//   and the next pop takes them into the heap first: where bins keep
//   joining a total that no value fits, as the nearly full ones of a
//   packing, they are never sorted at all.
// - settled: an array no larger than invariant 2 allows; a pop may leave
//   it larger, and Settle then moves its bins to a smaller array or back
//   to the slots.
//
// Invariants (CheckInvariants checks them, between a pop and its Settle aside)
// 1. A line in use holds at least one bin, from `first` below `end`,
//    ascending in its slots or its array, or a heap from 0 to `heaped` in
//    its array, with the pending bins from there to `end`.
// 2. An array holds kShortest bins or more, and at most four times as many
//    places as bins (or kLeastArray places).
//
// Cost: a push above the top or onto a heap, or a pop but a heap's, O(1);
// a push below the top O(kLineBins) in the slots, O(deepest insert) in an
// array; a heap's pop O(log bins) for itself and each pending bin; an
// array grows or shrinks by half, so O(1) amortized per bin; moving
// between slots and an array O(kLineBins), at most once per kLineBins -
// kShortest pushes or pops; planting or releasing a queue O(1).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace packrill {

class BinQueues {
 public:
  static constexpr int kLineBins = 13;
  // An array of fewer bins moves back into its line's slots.
  static constexpr std::uint32_t kShortest = 8;
  static constexpr std::uint32_t kLeastArray = 32;
  // A line for every three bins at most (a total keeps its lowest bin and
  // one other without a queue), and the chunks' list. A bin in an array:
  // at most four places once settled, and six for a moment, while one
  // array is copied to one twice (or half) its size; and its share of the
  // array's allocation header, kShortest bins at least an array.
  static constexpr std::uint64_t kBytesPerBin = 64 / 3 + 1 + 6 * sizeof(std::int32_t) + 16 / kShortest;
  // The chunk being filled.
  static constexpr std::uint64_t kFixedBytes = 64 * 1024;

  // How far below the top a bin may be put into an ascending array; one
  // that would go deeper makes the array a heap. Deep, where pops are
  // frequent and a heap's would mispredict; shallow, where bins mostly
  // join queues they seldom leave, and a heap's push is an append.
  static constexpr std::uint32_t kDeepInsert = 64;
  static constexpr std::uint32_t kShallowInsert = 8;

  explicit BinQueues(std::uint32_t deepest_insert = kDeepInsert) : deepest_insert_(deepest_insert) {}
  BinQueues(const BinQueues&) = delete;
  BinQueues& operator=(const BinQueues&) = delete;
  ~BinQueues();

  // A new queue of these bins, in rising order: one at least, kLineBins at most.
  std::int32_t Plant(std::span<const std::int32_t> bins);
  // A queue given back for reuse.
  void Release(std::int32_t queue);

  std::uint32_t Size(std::int32_t queue) const { return At(queue).end - At(queue).first; }
  // Whether the queue holds one bin alone.
  bool Lone(std::int32_t queue) const { return Size(queue) == 1; }
  // The queue's lowest bin; the queue must not be empty. A heap's look
  // goes through its pending bins: for checks, not for packing.
  std::int32_t Lowest(std::int32_t queue) const {
    const Line& line = At(queue);
    if (line.kind == kHeap) return LowestOfHeap(line);
    return BinsOf(line)[line.first];
  }
  // Adds the bin; the queue must not be empty.
  void Push(std::int32_t queue, std::int32_t bin) {
    // The usual case, inline: room, and the bin above the top or a heap's
    // to take (later); one test of the two, as both kinds come here.
    Line& line = At(queue);
    std::int32_t* bins = BinsOf(line);
    if ((line.end < CapacityOf(line)) & ((line.kind == kHeap) | (bins[line.end - 1] < bin))) {
      bins[line.end++] = bin;
      return;
    }
    PushInOrder(line, bin);
  }
  // Removes the queue's lowest bin and answers it; the queue must not be
  // empty. Settle then.
  std::int32_t PopLowest(std::int32_t queue) {
    Line& line = At(queue);
    if (line.kind == kHeap) return PopFromHeap(line);
    return BinsOf(line)[line.first++];
  }
  // Moves a queue's bins to a smaller array, or back to its slots, once it
  // has shrunk far enough.
  void Settle(std::int32_t queue) {
    Line& line = At(queue);
    if (Outsized(line)) Shrink(line);
  }
  bool Settled(std::int32_t queue) const { return !Outsized(At(queue)); }
  // Starts the load of a queue's line, needed soon.
  void Expect(std::int32_t queue) const { __builtin_prefetch(&At(queue)); }
  // Aborts when an invariant does not hold for a line in use.
  void CheckInvariants() const;

 private:
  static constexpr std::int32_t kNoLine = -1;
  static constexpr int kChunkShift = 10;
  static constexpr std::int32_t kChunkLines = 1 << kChunkShift;
  enum Kind : std::uint8_t { kUnused, kInSlots, kAscending, kHeap };

  struct alignas(64) Line {
    std::uint32_t first;  // the lowest bin's place (0 in a heap); while unused, the next unused line
    std::uint32_t end;
    union {
      std::int32_t slots[kLineBins];
      // Packed, so that the slots are not cut to an 8-byte multiple.
      struct [[gnu::packed]] {
        std::int32_t* bins;
        std::uint32_t capacity;
        std::uint32_t heaped;  // in a heap, the end of the heap proper
      } array;
    };
    Kind kind;
  };
  static_assert(sizeof(Line) == 64 && sizeof(Line) * kChunkLines == kFixedBytes);

  // Which of the two a line's bins are in is picked by a mask, not branched
  // on: short and long queues then share one path, which the processor
  // predicts whichever a total has. The array's fields are read either way
  // (the slots' bins when unused, and then masked out).
  static std::int32_t* BinsOf(Line& line) {
    const std::uintptr_t in_array = InArrayMask(line);
    return reinterpret_cast<std::int32_t*>((reinterpret_cast<std::uintptr_t>(line.array.bins) & in_array) |
                                           (reinterpret_cast<std::uintptr_t>(line.slots) & ~in_array));
  }
  static const std::int32_t* BinsOf(const Line& line) { return BinsOf(const_cast<Line&>(line)); }
  static std::uint32_t CapacityOf(const Line& line) {
    const auto in_array = static_cast<std::uint32_t>(InArrayMask(line));
    return (line.array.capacity & in_array) | (static_cast<std::uint32_t>(kLineBins) & ~in_array);
  }
  static std::uintptr_t InArrayMask(const Line& line) { return -static_cast<std::uintptr_t>(line.kind >= kAscending); }
  // Whether an array is too large for its bins; never for the slots. One
  // test of two masked comparisons, as both kinds of queue come here.
  static bool Outsized(const Line& line) {
    const std::uint32_t size = line.end - line.first;
    const std::uint32_t capacity = CapacityOf(line);
    const auto in_array = static_cast<std::uint32_t>(InArrayMask(line));
    return (size < (kShortest & in_array)) | ((size * 4 < capacity) & (capacity > kLeastArray));
  }

  Line& At(std::int32_t line) {
    return chunks_[static_cast<std::size_t>(line >> kChunkShift)][line & (kChunkLines - 1)];
  }
  const Line& At(std::int32_t line) const {
    return chunks_[static_cast<std::size_t>(line >> kChunkShift)][line & (kChunkLines - 1)];
  }
  std::int32_t NewLine();
  static void FreeArray(Line& line);
  static void SlideDown(Line& line);
  static void MoveToArray(Line& line, std::uint32_t capacity);
  static void MoveToSlots(Line& line);
  static void Shrink(Line& line);
  void PushInOrder(Line& line, std::int32_t bin);
  static void PushInSlots(Line& line, std::int32_t bin);
  static void PushInArray(Line& line, std::int32_t bin, std::uint32_t deepest_insert);
  static std::int32_t PopFromHeap(Line& line);
  static std::int32_t LowestOfHeap(const Line& line);

  std::vector<std::unique_ptr<Line[]>> chunks_;
  std::int32_t lines_ = 0;  // lines ever handed out
  std::int32_t unused_ = kNoLine;
  std::uint32_t deepest_insert_;
};

}  // namespace packrill
