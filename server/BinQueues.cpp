#include "BinQueues.h"

#include "Invariant.h"

#include <algorithm>

namespace packrill {

std::int32_t BinQueues::NewLine() {
  if (unused_ != kNoLine) {
    std::int32_t line = unused_;
    unused_ = At(line).next_unused;
    return line;
  }
  if ((lines_ & (kChunkLines - 1)) == 0) chunks_.push_back(std::make_unique_for_overwrite<Line[]>(kChunkLines));
  return lines_++;
}

void BinQueues::FreeLine(std::int32_t line) {
  Line& freed = At(line);
  freed.in_use = false;
  freed.next_unused = unused_;
  unused_ = line;
}

std::int32_t BinQueues::Plant(std::span<const std::int32_t> bins) {
  if (bins.size() > static_cast<std::size_t>(kLineBins)) return ForestName(forest_.Plant(bins));
  std::int32_t number = NewLine();
  Line& line = At(number);
  std::copy(bins.begin(), bins.end(), line.bins);
  line.first = 0;
  line.count = static_cast<std::uint8_t>(bins.size());
  line.in_use = true;
  return LineName(number);
}

void BinQueues::Release(std::int32_t queue) {
  if (InLine(queue)) {
    FreeLine(Number(queue));
  } else {
    forest_.Release(Number(queue));
  }
}

void BinQueues::PutInOrder(Line& line, std::int32_t bin) {
  if (line.first + line.count == kLineBins) {
    std::copy_n(line.bins + line.first, line.count, line.bins);
    line.first = 0;
  }
  // Bins mostly join above the others: the loop mostly ends at once.
  int place = line.first + line.count;
  for (; place > line.first && line.bins[place - 1] > bin; --place) line.bins[place] = line.bins[place - 1];
  line.bins[place] = bin;
  ++line.count;
}

std::int32_t BinQueues::PushBeyondLine(std::int32_t queue, std::int32_t bin) {
  if (!InLine(queue)) {
    forest_.Push(Number(queue), bin);
    return queue;
  }
  // A full line moves to the forest, the bin with it.
  Line& line = LineOf(queue);
  std::int32_t moved = forest_.Plant({line.bins + line.first, line.count});
  forest_.Push(moved, bin);
  FreeLine(Number(queue));
  return ForestName(moved);
}

std::int32_t BinQueues::BackToLine(std::int32_t queue) {
  std::int32_t number = NewLine();
  Line& line = At(number);
  line.first = 0;
  line.count = 0;
  line.in_use = true;
  while (!forest_.Empty(Number(queue))) line.bins[line.count++] = forest_.PopLowest(Number(queue));
  forest_.Release(Number(queue));
  return LineName(number);
}

void BinQueues::CheckInvariants() const {
  forest_.CheckInvariants();
  for (std::int32_t number = 0; number < lines_; ++number) {
    const Line& line = At(number);
    if (!line.in_use) continue;
    Invariant(line.count > 0, "a line in use has a bin");
    Invariant(line.first + line.count <= kLineBins, "a line's bins are within its slots");
    const std::int32_t* bins = line.bins + line.first;
    Invariant(
        std::is_sorted(bins, bins + line.count) && std::adjacent_find(bins, bins + line.count) == bins + line.count,
        "a line's bins are ascending");
  }
}

}  // namespace packrill
