// Many min-queues of bin indexes, each in an array of its own: Best Fit's
// queues (BinQueues) of more bins than a line holds. Bins mostly
// join a queue in rising order, so a queue is an ascending array whose front
// moves on as its lowest bin leaves: a push is mostly an append and a pop one
// step. A bin that would have to be put far below the top turns the queue
// into a binary heap instead, which bounds every step by O(log bins). Queues
// are named by small numbers that are reused; an emptied queue keeps a small
// array for its next use and gives a larger one back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace packrill {

class BinHeapForest {
 public:
  // What a queue takes at most: its header and its number when unused
  // (three times each, while the lists grow by doubling), a kept array and
  // its allocation header; and a bin in a queue: an entry, three times over
  // while an array grows by doubling.
  static constexpr std::uint64_t kBytesPerQueue = 3 * 32 + 3 * 4 + 16 * 4 + 16;
  static constexpr std::uint64_t kBytesPerQueuedBin = 3 * 4;

  // A new empty queue.
  std::int32_t Plant();
  // A new queue of these bins, in rising order.
  std::int32_t Plant(std::span<const std::int32_t> bins);
  // An empty queue given back for reuse.
  void Release(std::int32_t queue);

  bool Empty(std::int32_t queue) const { return At(queue).Empty(); }
  std::size_t Size(std::int32_t queue) const { return At(queue).bins.size() - At(queue).front; }
  // Starts the load of a queue's header, needed soon.
  void Expect(std::int32_t queue) const { __builtin_prefetch(&At(queue)); }
  void Push(std::int32_t queue, std::int32_t bin) {
    // The usual case, inline: an ascending queue with room, the bin above its top.
    Queue& pushed = At(queue);
    std::vector<std::int32_t>& bins = pushed.bins;
    if (!pushed.heap && bins.size() < bins.capacity() && (pushed.Empty() || bins.back() < bin)) {
      bins.push_back(bin);
      return;
    }
    PushInOrder(pushed, bin);
  }
  // The queue's lowest bin; the queue must not be empty.
  std::int32_t Lowest(std::int32_t queue) const {
    const Queue& held = At(queue);
    return held.heap ? held.bins.front() : held.bins[held.front];
  }
  // Aborts when a queue is neither ascending from its front nor a heap.
  void CheckInvariants() const;
  // Removes the queue's lowest bin and answers it; the queue must not be empty.
  std::int32_t PopLowest(std::int32_t queue);

 private:
  struct Queue {
    std::vector<std::int32_t> bins;  // ascending from `front`, or a heap
    std::uint32_t front = 0;         // bins before it have left (ascending only)
    bool heap = false;

    bool Empty() const { return front == bins.size(); }
  };
  static_assert(sizeof(Queue) <= 32, "kBytesPerQueue counts a header of 32 bytes");

  Queue& At(std::int32_t queue) { return queues_[static_cast<std::size_t>(queue)]; }
  const Queue& At(std::int32_t queue) const { return queues_[static_cast<std::size_t>(queue)]; }
  static void DropLeft(Queue& queue);
  static void PushInOrder(Queue& pushed, std::int32_t bin);

  std::vector<Queue> queues_;
  std::vector<std::int32_t> unused_;
};

}  // namespace packrill
