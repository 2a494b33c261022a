#include "BinHeapForest.h"

#include "Invariant.h"

#include <algorithm>
#include <functional>

namespace packrill {

namespace {

// An emptied queue keeps an array up to this many entries: small buckets
// come and go all the time, and a kept array spares their allocations.
constexpr std::size_t kKeptCapacity = 16;
// How far below the top a bin may be put into an ascending queue; one that
// would go deeper makes the queue a heap.
constexpr std::size_t kDeepestInsert = 64;

}  // namespace

std::int32_t BinHeapForest::Plant() {
  if (!unused_.empty()) {
    std::int32_t queue = unused_.back();
    unused_.pop_back();
    return queue;
  }
  queues_.emplace_back().bins.reserve(kKeptCapacity);
  return static_cast<std::int32_t>(queues_.size() - 1);
}

std::int32_t BinHeapForest::Plant(std::span<const std::int32_t> bins) {
  std::int32_t queue = Plant();
  At(queue).bins.assign(bins.begin(), bins.end());
  return queue;
}

void BinHeapForest::Release(std::int32_t queue) {
  Queue& released = At(queue);
  if (released.bins.capacity() > kKeptCapacity) std::vector<std::int32_t>().swap(released.bins);
  released.bins.clear();
  released.front = 0;
  released.heap = false;
  unused_.push_back(queue);
}

void BinHeapForest::DropLeft(Queue& queue) {
  queue.bins.erase(queue.bins.begin(), queue.bins.begin() + queue.front);
  queue.front = 0;
}

void BinHeapForest::PushInOrder(Queue& pushed, std::int32_t bin) {
  std::vector<std::int32_t>& bins = pushed.bins;
  if (!pushed.heap) {
    // The left part goes before the array would grow, so it never outweighs the queue.
    if (pushed.front > bins.size() / 2 && bins.size() == bins.capacity()) DropLeft(pushed);
    // Put on top first, then moved down below the greater ones, only a little way.
    bins.push_back(bin);
    auto lowest = bins.begin() + pushed.front;
    auto place = bins.end() - 1;
    auto deepest = place - std::min<std::ptrdiff_t>(kDeepestInsert, place - lowest);
    for (; place != deepest && *(place - 1) > bin; --place) *place = *(place - 1);
    if (place == lowest || *(place - 1) < bin) {
      *place = bin;
      return;
    }
    // Too deep: the moved ones go back, and the queue becomes a heap (an
    // ascending array already is one) that takes the bin as heaps do.
    std::move(place + 1, bins.end(), place);
    bins.pop_back();
    DropLeft(pushed);
    pushed.heap = true;
  }
  bins.push_back(bin);
  std::push_heap(bins.begin(), bins.end(), std::greater<>());
}

void BinHeapForest::CheckInvariants() const {
  for (const Queue& queue : queues_) {
    Invariant(queue.front <= queue.bins.size(), "a queue's front is within it");
    if (queue.heap) {
      Invariant(queue.front == 0 && std::is_heap(queue.bins.begin(), queue.bins.end(), std::greater<>()),
                "a heap queue is a min-heap");
    } else {
      Invariant(std::is_sorted(queue.bins.begin() + queue.front, queue.bins.end()),
                "a queue is ascending from its front");
    }
  }
}

std::int32_t BinHeapForest::PopLowest(std::int32_t queue) {
  Queue& popped = At(queue);
  std::vector<std::int32_t>& bins = popped.bins;
  if (!popped.heap) {
    std::int32_t lowest = bins[popped.front++];
    if (popped.Empty()) {
      bins.clear();
      popped.front = 0;
    }
    return lowest;
  }
  std::pop_heap(bins.begin(), bins.end(), std::greater<>());
  std::int32_t lowest = bins.back();
  bins.pop_back();
  return lowest;
}

}  // namespace packrill
