// Many min-queues of bin indexes: Best Fit keeps in one the bins of a total
// that three or more share, but the lowest, kept beside the total. Most such
// queues are short, and one is then a line of a pool, its bins in order: a
// pop, or the place of a bin that joins, is found in that one line, with no
// allocation a queue. A queue that outgrows its line moves to a queue of a
// BinHeapForest, and back to a line once it is short again.
//
// Glossary
// - name: what a queue is known by: a line's number times two, or a forest
//   queue's number times two and one. A push or a pop may move a queue and
//   change its name; Push and Settle answer the name it then has.
// - line: a 64-byte block of up to kLineBins bins, ascending in the slots
//   from `first` on.
// - chunk: kChunkLines lines allocated together; chunks never move, and an
//   unused line is chained to the next unused one.
//
// Invariants (CheckInvariants checks them, with the forest's)
// 1. A line in use holds at least one bin, ascending from `first` within
//    its slots.
// 2. A forest queue, once settled, holds kShortest bins or more (Settled).
//
// Cost: a pop or a push within a line O(kLineBins), mostly O(1) (bins
// mostly join above the others); in the forest O(log bins), mostly O(1)
// (bins joining in rising order); a move between the two O(kLineBins), at
// most once in kLineBins - kShortest pushes or pops; planting a queue O(1)
// but for its bins, releasing one O(1).
#pragma once

#include "BinHeapForest.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace packrill {

class BinQueues {
 public:
  static constexpr int kLineBins = 14;
  // A forest queue shorter than this moves back to a line.
  static constexpr int kShortest = kLineBins / 2;
  // A line for every three bins at most (a total keeps its lowest bin and
  // one other without a queue), and the chunks' list; a forest queue for
  // every 1 + kShortest bins at most (the total's lowest, the queue's), and
  // the bins in forest queues once each.
  static constexpr std::uint64_t kBytesPerBin =
      64 / 3 + 1 + BinHeapForest::kBytesPerQueue / (1 + kShortest) + 1 + BinHeapForest::kBytesPerQueuedBin;
  // The chunk being filled.
  static constexpr std::uint64_t kFixedBytes = 64 * 1024;

  // A new queue of these bins, in rising order; there must be at least one.
  std::int32_t Plant(std::span<const std::int32_t> bins);
  // A queue without bins given back for reuse.
  void Release(std::int32_t queue);

  bool Empty(std::int32_t queue) const {
    return InLine(queue) ? LineOf(queue).count == 0 : forest_.Empty(Number(queue));
  }
  // Whether the queue holds one bin alone.
  bool Lone(std::int32_t queue) const {
    return InLine(queue) ? LineOf(queue).count == 1 : forest_.Size(Number(queue)) == 1;
  }
  // The queue's lowest bin; the queue must not be empty.
  std::int32_t Lowest(std::int32_t queue) const {
    if (!InLine(queue)) return forest_.Lowest(Number(queue));
    const Line& line = LineOf(queue);
    return line.bins[line.first];
  }
  // Adds the bin; answers the queue's name from now on.
  std::int32_t Push(std::int32_t queue, std::int32_t bin) {
    Line* line = InLine(queue) ? &LineOf(queue) : nullptr;
    if (line == nullptr || line->count == kLineBins) return PushBeyondLine(queue, bin);
    PutInOrder(*line, bin);
    return queue;
  }
  // Removes the queue's lowest bin and answers it; the queue must not be
  // empty. Settle answers the queue's name then.
  std::int32_t PopLowest(std::int32_t queue) {
    if (!InLine(queue)) return forest_.PopLowest(Number(queue));
    Line& line = LineOf(queue);
    --line.count;
    return line.bins[line.first++];
  }
  std::int32_t Settle(std::int32_t queue) { return Settled(queue) ? queue : BackToLine(queue); }
  bool Settled(std::int32_t queue) const {
    return InLine(queue) || forest_.Size(Number(queue)) >= static_cast<std::size_t>(kShortest);
  }
  // Starts the load of a queue's line or forest header, needed soon.
  void Expect(std::int32_t queue) const {
    if (InLine(queue)) {
      __builtin_prefetch(&LineOf(queue));
    } else {
      forest_.Expect(Number(queue));
    }
  }
  // Aborts when an invariant does not hold for a line in use or the forest.
  void CheckInvariants() const;

 private:
  static constexpr std::int32_t kNoLine = -1;
  static constexpr int kChunkShift = 10;
  static constexpr std::int32_t kChunkLines = 1 << kChunkShift;

  struct alignas(64) Line {
    std::int32_t next_unused;  // while unused
    std::uint8_t first;
    std::uint8_t count;
    bool in_use;
    std::int32_t bins[kLineBins];
  };
  static_assert(sizeof(Line) == 64 && sizeof(Line) * kChunkLines == kFixedBytes);

  static bool InLine(std::int32_t queue) { return (queue & 1) == 0; }
  static std::int32_t Number(std::int32_t queue) { return queue >> 1; }
  static std::int32_t LineName(std::int32_t line) { return line << 1; }
  static std::int32_t ForestName(std::int32_t queue) { return queue << 1 | 1; }
  Line& At(std::int32_t line) {
    return chunks_[static_cast<std::size_t>(line >> kChunkShift)][line & (kChunkLines - 1)];
  }
  const Line& At(std::int32_t line) const {
    return chunks_[static_cast<std::size_t>(line >> kChunkShift)][line & (kChunkLines - 1)];
  }
  Line& LineOf(std::int32_t queue) { return At(Number(queue)); }
  const Line& LineOf(std::int32_t queue) const { return At(Number(queue)); }
  std::int32_t NewLine();
  void FreeLine(std::int32_t line);
  std::int32_t PushBeyondLine(std::int32_t queue, std::int32_t bin);
  std::int32_t BackToLine(std::int32_t queue);
  static void PutInOrder(Line& line, std::int32_t bin);

  std::vector<std::unique_ptr<Line[]>> chunks_;
  std::int32_t lines_ = 0;  // lines ever handed out
  std::int32_t unused_ = kNoLine;
  BinHeapForest forest_;
};

}  // namespace packrill
