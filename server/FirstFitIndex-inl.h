// The index's members, included where an instantiation is compiled: here
// for the baseline, and in the files built for each instruction set.
#pragma once

#include "FirstFitIndex.h"
#include "Invariant.h"

#include <algorithm>
#include <utility>

namespace packrill {

namespace first_fit {

// Enough bands that neighbouring limits mostly share one, few enough to stay in cache.
inline constexpr std::uint64_t kBands = 1024;

template <int kWidth>
std::size_t WholeNodes(std::size_t entries) {
  return (entries + kWidth - 1) / kWidth * kWidth;
}

}  // namespace first_fit

template <class Key, InstructionSet kSet, bool kMayFall>
FirstFitIndex<Key, kSet, kMayFall>::FirstFitIndex(const PackingPlan& plan) : fit_(plan.Fit()), span_(SpanOf(plan)) {
  if (!Fits(span_)) {
    span_ = LimitSpanOf(plan);
    totals_.reset(
        static_cast<std::int64_t*>(AllocateLarge(sizeof(std::int64_t) * static_cast<std::size_t>(plan.MaxBins()))));
  }
  base_ = BaseOf(span_);
  lowest_key_ = KeyOf(span_.lo);
  // Enough levels that the root is one node for every bin the packing may
  // open, and a spare node in each.
  std::array<std::size_t, kMostLevels> room{};
  std::size_t block = 0;
  auto entries = static_cast<std::size_t>(plan.MaxBins());
  do {
    room[depth_++] = first_fit::WholeNodes<kWidth>(entries) + kWidth;
    entries = (entries + kWidth - 1) / kWidth;
  } while (entries > 1);
  room[depth_ - 1] = 2 * kWidth;  // the root, also when no bin may open
  for (std::size_t level = 0; level < depth_; ++level) block += room[level];
  block_.reset(static_cast<Key*>(AllocateLarge(block * sizeof(Key))));
  Key* keys = block_.get();
  for (std::size_t level = 0; level < depth_; ++level) {
    levels_[level].keys = keys;
    keys += room[level];
    MakeNode(levels_[level]);
  }
  start_level_ = std::min<std::size_t>(kStartLevel, depth_ - 1);
  Invariant(kMayFall || plan.spread.negative_sum == 0, "an index without falls packs no negative value");
  // Level 0 is read only below an entry that some limit reaches, once
  // there is a level above it.
  if (!kMayFall && depth_ > 1) spent_above_ = fit_.Limit(plan.spread.min);
  newest_first_ = !kMayFall && std::int64_t{plan.spread.max} * kItemsPerBinForNewest <= plan.bin_size;
  if (spent_above_ != kNeverSpent && MayLeaveSpentOut(plan)) {
    bin_of_.reset(
        static_cast<std::int32_t*>(AllocateLarge(sizeof(std::int32_t) * static_cast<std::size_t>(plan.MaxBins()))));
  }
  for (std::int64_t total : plan.totals) Append(total);
  while ((span_.Width() >> band_shift_) >= first_fit::kBands) ++band_shift_;
  fingers_.assign((span_.Width() >> band_shift_) + 2, kNoFinger);
}

template <class Key, InstructionSet kSet, bool kMayFall>
void FirstFitIndex<Key, kSet, kMayFall>::Append(std::int64_t total) {
  if (!kMayFall && total > spent_above_) return AppendSpent();
  if (!kMayFall && bin_of_) bin_of_[count_] = bins_++;
  if (!kMayFall && newest_first_) {
    if (newest_ >= 0) least_before_newest_ = std::min(least_before_newest_, KeyAt(newest_));
    newest_ = count_;
  }
  // (Keys spanning every total hold every bin's total, a new one's too.)
  Key key = static_cast<Key>(total - base_);
  if (totals_) {
    key = KeyOf(total);
    KeepTotal(count_, key, total);
  }
  // A new least goes up to the root: no entry on the way need be read.
  const bool least = key < least_;
  least_ = std::min(least_, key);
  auto index = static_cast<std::size_t>(count_++);
  // A spent bin's node at level 0 is made with the first bin of it that is
  // not. (Without spent bins level 0 keeps its spare node: never so.)
  if (index >= levels_[0].made) MakeNodeAt(levels_[0], index >> kShift);
  // The new entry is the empty mark, above the key; up while the entry
  // above is too. (An entry at most the key has its ancestors at most it
  // too, and is not the first of a spare node, which holds the empty mark.)
  for (std::size_t level = 0;;) {
    Level& here = levels_[level];
    // The first entry of the spare node: it is taken, and another is made.
    if (index + kWidth == here.made) MakeNode(here);
    here.keys[index] = key;
    if (++level == depth_) return;
    index >>= kShift;
    if (!least && levels_[level].keys[index] <= key) return;
  }
}

template <class Key, InstructionSet kSet, bool kMayFall>
void FirstFitIndex<Key, kSet, kMayFall>::AppendSpent() {
  // Left out: a bin without a place.
  if (bin_of_) {
    ++bins_;
    return;
  }
  // Its entries are the empty mark, or left unmade at level 0; the levels
  // above still keep their spare nodes.
  auto index = static_cast<std::size_t>(count_++);
  for (std::size_t level = 1; level < depth_; ++level) {
    index >>= kShift;
    Level& here = levels_[level];
    if (index + kWidth == here.made) MakeNode(here);
  }
}

template <class Key, InstructionSet kSet, bool kMayFall>
void FirstFitIndex<Key, kSet, kMayFall>::Fall(std::int32_t place, Key old, Key key) {
  if (fallen_bin_ == kNoFall) {
    // The first pending fall: the bin is set apart from the tree.
    NoteFall(place, key);
    apart_ = place;
    apart_key_ = key;
    apart_total_ = TotalOf(place, key);
    Rise(place, old, kEmpty);
    return;
  }
  // Another bin falls: the one set apart goes back first.
  if (apart_ >= 0) {
    KeepTotal(apart_, apart_key_, apart_total_);
    Lower(apart_, apart_key_);
    apart_ = -1;
    apart_key_ = kEmpty;
  }
  NoteFall(place, key);
  Lower(place, key);
}

template <class Key, InstructionSet kSet, bool kMayFall>
void FirstFitIndex<Key, kSet, kMayFall>::Lower(std::int32_t place, Key key) {
  auto index = static_cast<std::size_t>(place);
  for (std::size_t level = 0; level < depth_; ++level) {
    levels_[level].keys[index] = key;
    index >>= kShift;
    if (level + 1 < depth_ && levels_[level + 1].keys[index] <= key) return;
  }
  least_ = std::min(least_, key);
}

template <class Key, InstructionSet kSet, bool kMayFall>
void FirstFitIndex<Key, kSet, kMayFall>::FoldFalls() {
  // (Only after falls of several bins: none is set apart then.)
  for (std::size_t band = fallen_band_; band + 1 < fingers_.size(); ++band) {
    fingers_[band + 1] = std::min(fingers_[band + 1], fallen_bin_);
  }
  fallen_bin_ = kNoFall;
  fallen_band_ = std::numeric_limits<std::size_t>::max();
  pending_falls_ = 0;
  lone_fall_ = true;
}

template <class Key, InstructionSet kSet, bool kMayFall>
void FirstFitIndex<Key, kSet, kMayFall>::CheckInvariants() const {
  std::size_t entries = static_cast<std::size_t>(count_);
  const bool spares = spent_above_ != kNeverSpent;
  for (std::size_t level = 0; level < depth_; ++level) {
    const Level& here = levels_[level];
    Invariant(
        here.made >= first_fit::WholeNodes<kWidth>(entries) + kWidth || level + 1 == depth_ || (level == 0 && spares),
        "each level has a spare node past its last entry");
    for (std::size_t index = 0; index < here.made; ++index) {
      const Key key = here.keys[index];
      if (level == 0 && spares && levels_[1].keys[index >> kShift] == kEmpty) {
        continue;  // a node of spent bins only, perhaps never made
      } else if (index >= entries) {
        Invariant(key == kEmpty, "entries past the last hold the empty mark");
      } else if (level == 0 && static_cast<std::int32_t>(index) == apart_) {
        Invariant(key == kEmpty && apart_key_ == KeyOf(Total(apart_)), "the bin set apart has its key apart");
      } else if (level == 0) {
        Invariant(key == KeyOf(Total(static_cast<std::int32_t>(index))) || (spares && key == kEmpty),
                  "a bin's entry is its total's key, or the empty mark for a spent bin");
      } else if (!(level == 1 && spares && key == kEmpty)) {  // (a node of spent bins only need not be made)
        Invariant(key == LeastOf(levels_[level - 1].Node(index)), "an entry is the least of its node");
      }
    }
    entries = (entries + kWidth - 1) / kWidth;
  }
  Invariant(least_ == LeastOf(levels_[depth_ - 1].keys), "the least key is the root's least");
  Invariant(LowestKey() == KeyOf(span_.lo), "the span's low end has the lowest key");
  Invariant(kMayFall || (apart_ < 0 && fallen_bin_ == kNoFall), "in an index without falls nothing falls");
  for (std::int32_t place = 0; newest_first_ && place < count_; ++place) {
    const Key key = KeyOrUnmade(place);
    if (place < newest_) Invariant(key >= least_before_newest_, "the keys before the newest are at least its bound");
    if (place > newest_) Invariant(key == kEmpty, "the places after the newest are spent bins'");
  }
  if (zero_place_ >= 0) {
    const Key zero = KeyOfLimit(fit_.Limit(0));
    for (std::int32_t place = 0; place <= zero_place_; ++place) {
      const Key key = KeyOrUnmade(place);
      Invariant((key <= zero) == (place == zero_place_), "zero's place is the lowest a zero fits");
    }
  }
  for (std::int32_t place = 0; bin_of_ && place < count_; ++place) {
    Invariant(bin_of_[place] < (place + 1 < count_ ? bin_of_[place + 1] : bins_), "places keep the bins' order");
  }
  // Each band's finger against the least key of the bins before it: all of
  // them, or all but a lone fallen bin, for the bands its falls reached.
  const bool lone = lone_fall_ && fallen_bin_ != kNoFall;
  Invariant(lone ? apart_ == fallen_bin_ : apart_ < 0 && apart_key_ == kEmpty,
            "a lone fallen bin, and only it, is set apart");
  std::vector<Key> least_before(static_cast<std::size_t>(count_) + 1, kEmpty);
  std::vector<Key> least_of_others = least_before;
  for (std::int32_t bin = 0; bin < count_; ++bin) {
    const auto next = static_cast<std::size_t>(bin) + 1;
    const Key key = KeyOrUnmade(bin);
    least_before[next] = std::min(least_before[next - 1], key);
    least_of_others[next] = std::min(least_of_others[next - 1], lone && bin == fallen_bin_ ? kEmpty : key);
  }
  for (std::size_t band = 0; band + 1 < fingers_.size(); ++band) {
    const bool fallen = band >= fallen_band_;
    std::int32_t finger = std::clamp(fingers_[band + 1], 0, count_);
    if (fallen && !lone) finger = std::min(finger, fallen_bin_);
    const Key least = (fallen && lone ? least_of_others : least_before)[static_cast<std::size_t>(finger)];
    Invariant(least == kEmpty || BandOf(least) > band, "the bins before a band's finger are above the band");
  }
}

template <class Key, InstructionSet kSet, bool kMayFall>
Key FirstFitIndex<Key, kSet, kMayFall>::KeyOrUnmade(std::int32_t place) const {
  // A node of spent bins only may be unmade: its bins count as the empty mark.
  const bool unmade =
      spent_above_ != kNeverSpent && levels_[1].keys[static_cast<std::size_t>(place) >> kShift] == kEmpty;
  return unmade ? kEmpty : KeyOfPlace(place);
}

template <class Key, InstructionSet kSet, bool kMayFall>
void FirstFitIndex<Key, kSet, kMayFall>::MakeNode(Level& level) {
  MakeNodeAt(level, level.made / kWidth);
}

template <class Key, InstructionSet kSet, bool kMayFall>
void FirstFitIndex<Key, kSet, kMayFall>::MakeNodeAt(Level& level, std::size_t node) {
  std::fill_n(level.Node(node), kWidth, kEmpty);
  level.made = (node + 1) * kWidth;
}

}  // namespace packrill
