// The bins of a tree's walks and the description of each item in them,
// sized for millions of items: a bin is the offset of its first item, an
// item an index into the distinct descriptions, each kept once as it came.
// Each walk numbers its bins from 1, after the bins held before it. A view
// makes its nodes' texts from here only when it shows them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace packdesk {

class BinContents {
 public:
  // What was held when a walk began: what Discard goes back to.
  struct Mark {
    std::size_t bins = 0;
    std::size_t items = 0;
    std::size_t walks = 0;
  };

  // A new walk, whose bins are numbered from 1.
  Mark BeginWalk();
  // Takes back every bin and item since the mark, and the memory reserved
  // for them. The descriptions stay: a later walk may want them again.
  void Discard(const Mark& mark);

  // Room for this many more bins and items: memory taken once, not copied as it grows.
  void Reserve(std::size_t bins, std::size_t items);
  // A new bin after the ones there.
  void AppendBin() { bin_starts_.push_back(item_texts_.size()); }
  // An item under the bin appended last.
  void AppendItem(std::u16string_view description) { item_texts_.push_back(TextIndex(description)); }

  std::size_t BinCount() const { return bin_starts_.size(); }
  std::size_t ItemCount() const { return item_texts_.size(); }
  // Of one bin: its first item (an index over all items) and how many it holds.
  std::size_t FirstItem(std::size_t bin) const { return bin_starts_[bin]; }
  std::size_t ItemCount(std::size_t bin) const;
  // A bin's number within its walk, from 1.
  std::size_t BinNumber(std::size_t bin) const;
  // An item's description as it came, by its index over all items.
  const std::u16string& Description(std::size_t item) const { return *texts_[item_texts_[item]]; }

 private:
  std::uint32_t TextIndex(std::u16string_view description);

  std::vector<std::size_t> bin_starts_;    // first item of each bin
  std::vector<std::uint32_t> item_texts_;  // each item's index into texts_
  std::vector<std::size_t> walk_starts_;   // the first bin of each walk

  // The distinct descriptions, each with its index; texts_ points at them
  // in the order they came (entries of the map never move).
  struct WideHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
  };
  using TextIndexMap = std::unordered_map<std::u16string, std::uint32_t, WideHash, std::equal_to<>>;
  TextIndexMap text_index_;
  std::vector<const std::u16string*> texts_;

  // A known text is found without hashing it whole: a small table of recent
  // hits, slotted by the text's length and its first and last four units.
  // Those tell a text of up to eight units apart by themselves; a longer
  // one is compared with the text in text_index_.
  static constexpr std::size_t kEndUnits = 4;
  struct TextKey {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::size_t size = SIZE_MAX;  // no text: matches none
    bool operator==(const TextKey&) const = default;
  };
  struct RecentText {
    TextKey key;
    std::uint32_t index = 0;
    const std::u16string* text = nullptr;
  };
  static constexpr std::size_t kRecentSlots = 256;
  static TextKey KeyOf(std::u16string_view text);
  static std::size_t SlotOf(const TextKey& key);
  static bool Matches(const RecentText& recent, const TextKey& key, std::u16string_view text);
  // The text found last: items in a row often share it.
  RecentText last_{};
  std::array<RecentText, kRecentSlots> recent_{};
};

}  // namespace packdesk
