/*
 * Holds bins and items as flat arrays of offsets and indices, with each distinct description
 * stored once. A bin's end is not stored: it is the next bin's start, or the end of the items, so
 * items can only join the last bin. A description becomes an index by trying the text found last,
 * then a small table of recent texts, and only then the map, which hashes the whole text.
 */
#include "BinContents.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace packdesk {

BinContents::Mark BinContents::BeginWalk() {
  const Mark mark{bin_starts_.size(), item_texts_.size(), walk_starts_.size()};
  walk_starts_.push_back(bin_starts_.size());
  return mark;
}

void BinContents::Discard(const Mark& mark) {
  // The min matters when less is held than at the mark: resize would otherwise grow the arrays
  // with zeros.
  bin_starts_.resize(std::min(mark.bins, bin_starts_.size()));
  item_texts_.resize(std::min(mark.items, item_texts_.size()));
  walk_starts_.resize(std::min(mark.walks, walk_starts_.size()));
  bin_starts_.shrink_to_fit();
  item_texts_.shrink_to_fit();
}

void BinContents::Reserve(std::size_t bins, std::size_t items) {
  bin_starts_.reserve(bin_starts_.size() + bins);
  item_texts_.reserve(item_texts_.size() + items);
}

std::size_t BinContents::ItemCount(std::size_t bin) const {
  const std::size_t end = bin + 1 < bin_starts_.size() ? bin_starts_[bin + 1] : item_texts_.size();
  return end - bin_starts_[bin];
}

// Bins appended before any walk began count from the first.
std::size_t BinContents::BinNumber(std::size_t bin) const {
  // With walks starting at bins 0 and 4, bin 5 finds the start 4 and gets number 2. The upper
  // bound lets bin 4 itself count as the first of its walk.
  const auto after = std::upper_bound(walk_starts_.begin(), walk_starts_.end(), bin);
  return bin - (after == walk_starts_.begin() ? 0 : *(after - 1)) + 1;
}

namespace {

// Four units from where units begins, in one load.
std::uint64_t FourUnitsAt(const char16_t* units) {
  std::uint64_t packed;
  std::memcpy(&packed, units, sizeof packed);
  return packed;
}

// Units of a text shorter than four, one by one.
std::uint64_t FewUnits(std::u16string_view text) {
  std::uint64_t packed = 0;
  for (const char16_t unit : text) packed = packed << 16 | unit;
  return packed;
}

bool SameUnits(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

// The first and last units overlap in a text shorter than eight.
BinContents::TextKey BinContents::KeyOf(std::u16string_view text) {
  if (text.size() < kEndUnits) return {FewUnits(text), 0, text.size()};
  return {FourUnitsAt(text.data()), FourUnitsAt(text.data() + text.size() - kEndUnits), text.size()};
}

std::size_t BinContents::SlotOf(const TextKey& key) {
  const std::uint64_t mixed = (key.first ^ std::rotl(key.last, 29) ^ key.size) * 0x9E3779B97F4A7C15u;
  return static_cast<std::size_t>(mixed >> 32) % kRecentSlots;
}

bool BinContents::Matches(const RecentText& recent, const TextKey& key, std::u16string_view text) {
  // Equal keys settle a text of up to eight units: with six, first holds units 0 to 3 and last
  // units 2 to 5. An unused entry has a null text, but its size keeps it from getting as far as
  // the comparison.
  return recent.key == key && (key.size <= 2 * kEndUnits || SameUnits(*recent.text, text));
}

std::uint32_t BinContents::TextIndex(std::u16string_view description) {
  const TextKey key = KeyOf(description);
  if (Matches(last_, key, description)) return last_.index;
  RecentText& recent = recent_[SlotOf(key)];
  if (!Matches(recent, key, description)) {
    auto found = text_index_.find(description);
    if (found == text_index_.end()) {
      // The index is the position the push below gives the pointer, so map and vector must grow
      // together.
      found = text_index_.emplace(description, static_cast<std::uint32_t>(texts_.size())).first;
      texts_.push_back(&found->first);
    }
    recent = {key, found->second, &found->first};
  }
  last_ = recent;
  return recent.index;
}

}  // namespace packdesk
