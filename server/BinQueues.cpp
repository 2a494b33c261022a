#include "BinQueues.h"

#include "Invariant.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

namespace packrill {

namespace {

// An array resized in place where it can: a large one is remapped, its
// pages kept, where a new one would fault them in again.
std::int32_t* Resized(std::int32_t* bins, std::uint32_t capacity) {
  void* block = std::realloc(bins, std::size_t{capacity} * sizeof(std::int32_t));
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<std::int32_t*>(block);
}

}  // namespace

BinQueues::~BinQueues() {
  for (std::int32_t number = 0; number < lines_; ++number) FreeArray(At(number));
}

std::int32_t BinQueues::NewLine() {
  if (unused_ != kNoLine) {
    std::int32_t line = unused_;
    unused_ = static_cast<std::int32_t>(At(line).first);
    return line;
  }
  if ((lines_ & (kChunkLines - 1)) == 0) chunks_.push_back(std::make_unique_for_overwrite<Line[]>(kChunkLines));
  return lines_++;
}

std::int32_t BinQueues::Plant(std::span<const std::int32_t> bins) {
  std::int32_t number = NewLine();
  Line& line = At(number);
  std::copy(bins.begin(), bins.end(), line.slots);
  line.first = 0;
  line.end = static_cast<std::uint32_t>(bins.size());
  line.kind = kInSlots;
  return number;
}

void BinQueues::Release(std::int32_t queue) {
  Line& line = At(queue);
  FreeArray(line);
  line.kind = kUnused;
  line.first = static_cast<std::uint32_t>(unused_);
  unused_ = queue;
}

void BinQueues::FreeArray(Line& line) {
  if (line.kind >= kAscending) std::free(line.array.bins);
}

void BinQueues::SlideDown(Line& line) {
  std::int32_t* bins = BinsOf(line);
  std::copy(bins + line.first, bins + line.end, bins);
  line.end -= line.first;
  line.first = 0;
}

void BinQueues::MoveToArray(Line& line, std::uint32_t capacity) {
  if (line.kind != kInSlots) {
    // From place 0, so that the bins are within the new capacity; when
    // memory runs out, the array is left as it was but for that.
    SlideDown(line);
    line.array.bins = Resized(line.array.bins, capacity);
    line.array.capacity = capacity;
    return;
  }
  std::int32_t* moved = Resized(nullptr, capacity);
  std::copy(line.slots + line.first, line.slots + line.end, moved);
  line.end -= line.first;
  line.first = 0;
  line.array.bins = moved;
  line.array.capacity = capacity;
  line.kind = kAscending;
}

void BinQueues::MoveToSlots(Line& line) {
  std::int32_t kept[kLineBins];
  const std::uint32_t size = line.end - line.first;
  std::int32_t* bins = line.array.bins;
  if (line.kind == kHeap) {
    // A heap and its pending bins: fewer than kShortest in all.
    std::sort(bins, bins + line.end);
    std::copy(bins, bins + line.end, kept);
  } else {
    std::copy(bins + line.first, bins + line.end, kept);
  }
  FreeArray(line);
  std::copy(kept, kept + size, line.slots);
  line.first = 0;
  line.end = size;
  line.kind = kInSlots;
}

void BinQueues::Shrink(Line& line) {
  if (line.end - line.first < kShortest) {
    MoveToSlots(line);
  } else {
    MoveToArray(line, line.array.capacity / 2);
  }
}

void BinQueues::PushInOrder(Line& line, std::int32_t bin) {
  if (line.kind != kInSlots) {
    PushInArray(line, bin, deepest_insert_);
  } else if (line.end < static_cast<std::uint32_t>(kLineBins)) {
    PushInSlots(line, bin);
  } else if (line.first > 0) {
    SlideDown(line);
    PushInSlots(line, bin);
  } else {
    MoveToArray(line, kLeastArray);
    PushInArray(line, bin, deepest_insert_);
  }
}

void BinQueues::PushInSlots(Line& line, std::int32_t bin) {
  std::uint32_t place = line.end;
  for (; place > line.first && line.slots[place - 1] > bin; --place) line.slots[place] = line.slots[place - 1];
  line.slots[place] = bin;
  ++line.end;
}

void BinQueues::PushInArray(Line& line, std::int32_t bin, std::uint32_t deepest_insert) {
  if (line.end == line.array.capacity) {
    // The left part goes before the array would grow, so it never outweighs the queue.
    if (line.kind == kAscending && line.first >= line.array.capacity / 2) {
      SlideDown(line);
    } else {
      MoveToArray(line, 2 * line.array.capacity);
    }
  }
  std::int32_t* bins = line.array.bins;
  if (line.kind == kAscending) {
    // Put on top first, then moved down below the greater ones, only a little way.
    std::uint32_t place = line.end;
    const std::uint32_t deepest = place - std::min(deepest_insert, place - line.first);
    for (; place != deepest && bins[place - 1] > bin; --place) bins[place] = bins[place - 1];
    if (place == line.first || bins[place - 1] < bin) {
      bins[place] = bin;
      ++line.end;
      return;
    }
    // Too deep: the moved ones go back, and the array becomes a heap (an
    // ascending array already is one) that takes the bin as heaps do.
    std::copy(bins + place + 1, bins + line.end + 1, bins + place);
    SlideDown(line);
    line.kind = kHeap;
    line.array.heaped = line.end;
  }
  // Pending, until the next pop.
  bins[line.end++] = bin;
}

std::int32_t BinQueues::PopFromHeap(Line& line) {
  std::int32_t* bins = line.array.bins;
  // One by one: a bin sifts up a step or two on the average, where a new
  // heap of them all would take two comparisons a bin of the heap.
  for (std::uint32_t place = line.array.heaped; place < line.end; ++place) {
    std::push_heap(bins, bins + place + 1, std::greater<>());
  }
  std::pop_heap(bins, bins + line.end, std::greater<>());
  line.array.heaped = --line.end;
  return bins[line.end];
}

std::int32_t BinQueues::LowestOfHeap(const Line& line) {
  const std::int32_t* bins = line.array.bins;
  std::int32_t lowest = bins[0];
  for (std::uint32_t place = line.array.heaped; place < line.end; ++place) lowest = std::min(lowest, bins[place]);
  return lowest;
}

void BinQueues::CheckInvariants() const {
  for (std::int32_t number = 0; number < lines_; ++number) {
    const Line& line = At(number);
    if (line.kind == kUnused) continue;
    Invariant(line.first < line.end && line.end <= CapacityOf(line), "a line in use has a bin, within its places");
    const std::int32_t* bins = BinsOf(line);
    if (line.kind == kHeap) {
      Invariant(line.first == 0 && line.array.heaped <= line.end &&
                    std::is_heap(bins, bins + line.array.heaped, std::greater<>()),
                "a heap is a min-heap, its pending bins after it");
    } else {
      Invariant(std::adjacent_find(bins + line.first, bins + line.end, std::greater_equal<>()) == bins + line.end,
                "a queue's bins are ascending");
    }
    Invariant(line.kind == kInSlots || line.array.capacity >= kLeastArray, "an array has kLeastArray places at least");
    // What the bound per bin counts on: no array far larger than its bins.
    Invariant(!Outsized(line), "a settled array holds kShortest bins, and four places a bin at most");
  }
}

}  // namespace packrill
