// First Fit's index: the lowest bin whose total is at most a limit, in
// O(log bins). A min-tree over the bins' keys, each level a flat array
// padded to whole nodes, so a step is one scan of one node. Keys are as
// narrow as the packing allows: 16-bit (32 to a node, one cache line of
// four SSE2 compares, and the tree a quarter of the 64-bit one), 32-bit
// (16 to a node, also one line and four compares), or 64-bit.
//
// Glossary
// - limit: the largest total a value fits (FitRule::Limit); a bin fits the
//   value when its key is at most the limit's key.
// - key: a bin's total less a base, clamped to the span of keys. The span
//   is that of every total when it fits the Key, else that of the limits
//   and one above: a total below every limit fits them all, one above none,
//   so its exact value only matters to its own later rises and falls. The
//   exact total of a bin below every limit is kept beside the keys; one
//   above every limit fits no value, so it never rises or falls again, and
//   its total is not kept.
// - level, node: level 0 holds a key a bin, each level above the least of
//   each node (kWidth entries) below; the top level is one node, the root.
// - empty mark: the greatest Key, above every key, in every entry with no
//   bin below it.
// - spare node: each level keeps one node of empty marks past its last,
//   so a climb past the last bin reads empty marks, not beyond the level
//   (level 0 is never climbed once there is a level above it).
// - spent bin: one whose total is above the bin size less the least value,
//   with no value negative: nothing fits it, now or later. Its entries are
//   those of no bin, and a level-0 node of spent bins only is never made,
//   so it takes no memory (one bin per item: no level 0 at all).
// - place: a bin's entry at level 0. It is the bin's number, but where
//   values above the bin size open many spent bins, those are left out:
//   places then go to the other bins only, in order, each noting its bin.
// - band: the limits' keys split into about 1024 runs of equal width.
// - finger: per band, a bin before which every key is above the band; a
//   search for a limit of the band starts there, and mostly ends in a
//   node nearby. A band that no answer has passed yet has none (-1), and
//   its search comes down from the root.
// - fall: a total going down (a negative value). Falls since the last fold
//   hold fingers back through their least bin and least band; a lone
//   fallen bin (every pending fall is of one bin) is set apart: its entry
//   is the empty mark, its key and exact total kept aside and its key
//   looked at on its own, so the bin that takes most items where values
//   are negative (the first: it takes every negative value) changes
//   without a climb or a test of a clamp.
// - fold: the pending falls of several bins written into the fingers they
//   hold back, once kFallsPerFold of them are pending.
// - climb: a search's way up from a finger, a level at a time while the
//   rest of the node has no key at most the limit's, before it comes down
//   to the answer.
// - partner: a later item searched for early, right after an item's own
//   search, so that the two searches overlap (only while no value is
//   negative, and only where the tree outgrows the core's caches: else the
//   index chooses item by item).
// - newest: the place opened last. Where values are small (several to a
//   bin) and none is negative, it takes most items; a bound at most every
//   key before it then says at once that none of those fits.
// - zero's place: the answer of the first zero searched for, while no
//   value is negative; every later zero's answer too, as it is kept.
//
// Invariants (CheckInvariants checks them)
// 1. A level-0 entry is the key of its bin's total, or the empty mark for a
//    spent bin; past the last bin, and in each level's spare node, the
//    empty mark. A level-0 node below an entry of the empty mark may be
//    unmade; nothing reads it.
// 2. Every entry above level 0 is the least of the node it stands for.
// 3. least_ is the least entry of the root.
// 4. For each band with a finger, every bin before it has a key above the band's
//    highest. For a band a pending fall reached, that holds of every such
//    bin but a lone fallen bin, or, after falls of several bins, of every
//    bin before the least of them.
// 5. A bin whose key is at the low end of a clamped span has its exact total
//    kept; the bin set apart has its own kept beside its key, whatever it is.
//    (Checked as far as the index can: the key of the kept total is the
//    bin's. The exact value is held nowhere else; the differential tests'
//    choices check it.)
// 6. Where spent bins are left out, the places' bins rise with the places.
// 7. A lone fallen bin, and only it, is set apart; its kept key is its
//    total's, its entry the empty mark.
// 8. Every key before the newest is at least the bound before it; every
//    place after it is a spent bin's.
// 9. Zero's place, once kept, is the lowest place whose key is at most the
//    key of a zero's limit.
// 10. An index without falls (kMayFall false) packs no negative value
//    (checked as it is made): nothing is set apart and no fall is pending.
// 11. The key of the span's low end is the lowest key (lowest_key_).
//
// Cost, for b bins and depth d = log_kWidth(b): a search from the root
// O(d) node scans, from a finger O(the levels climbed) mostly two; a rise
// or a fall O(d) at most, mostly one level; opening a bin O(d) at most; a
// fall's note O(1), a fold O(bands) every 256 falls of more than one bin,
// a change of the bin set apart O(1), setting it apart or back O(d);
// a spent bin O(1) where spent bins are left out, else O(d) compares and
// no entry written; a zero after the first O(1).
#pragma once

#include "EngineDispatch.h"
#include "LargeBlock.h"
#include "PackingPlan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif
#endif

namespace packrill {

// kSet only tells the instantiations for each instruction set apart: the
// code is the one the including file is compiled for (EngineDispatch.h).
// kMayFall: whether totals may fall. Without, for packings with no value
// negative, nothing falls, so no bin is ever set apart and no fall is noted
// or folded, and the searches and rises test none of that. With, nothing
// that holds only while totals rise is tried, whatever the values (no spent
// bins, newest, zero's place or partner), and not tested for either.
template <class Key, InstructionSet kSet = InstructionSet::kBaseline, bool kMayFall = true>
class FirstFitIndex {
  static_assert(kSet <= kCompiledSet, "an index for an instruction set is built where that set is compiled");

 public:
  static constexpr int kShift = sizeof(Key) == 2 ? 5 : 4;
  static constexpr int kWidth = 1 << kShift;
  // A level-0 entry, and its share of the levels above.
  static constexpr std::uint64_t kBytesPerBin = sizeof(Key) + 1;
  static constexpr bool kLooksAhead = true;
  static constexpr bool kTotalsMayFall = kMayFall;
  // The bins' exact totals, when the keys are clamped, and the bin of each
  // place, where spent bins are left out: at most a bin an item.
  static std::uint64_t FixedBytes(const PackingPlan& plan) {
    const auto bins = static_cast<std::uint64_t>(plan.items) + plan.totals.size();
    return (Fits(SpanOf(plan)) ? 0 : sizeof(std::int64_t) * bins) +
           (MayLeaveSpentOut(plan) ? sizeof(std::int32_t) * bins : 0);
  }

  // Whether the keys, and the empty mark above them, fit a Key: every total
  // (a key is the total less a base), or else every limit and one above (a
  // key is the total clamped to those, less a base: a total below every
  // limit fits them all, one above none, whatever its value).
  static bool Suits(const PackingPlan& plan) {
    if (!kMayFall && plan.spread.negative_sum != 0) return false;
    return Fits(SpanOf(plan)) || Fits(LimitSpanOf(plan));
  }

  explicit FirstFitIndex(const PackingPlan& plan);

  // The total of the bin at a place. A key at the low end of the keys'
  // span may be a clamped total: its total is the one kept. At the high
  // end, a total above every limit answers as the span's top, one above
  // every limit too.
  std::int64_t Total(std::int32_t place) const { return place == apart_ ? apart_total_ : TotalOf(place, KeyAt(place)); }

  // Aborts when an invariant does not hold.
  void CheckInvariants() const;

  void Append(std::int64_t total);
  void AppendSpent();

  // The packing rule: the lowest bin the value fits. While totals only rise,
  // every bin before the one found for a limit stays above that limit, so a
  // later search for a limit no higher may start there; a finger per band
  // of limits keeps that place, and the search from it mostly ends in a node
  // nearby, in cache, instead of coming down from the root. A total that
  // falls holds the fingers of the bands it falls into back to its bin.
  std::int32_t Choose(std::int32_t value) {
    if (!kMayFall && value == kept_zero_) return BinAt(zero_place_);
    std::int64_t limit = fit_.Limit(value);
    if (limit < span_.lo) return -1;
    Key key = KeyOfLimit(limit);
    // No bin fits (a new one opens) is the answer for about every other
    // item, and the least total says so at once.
    std::int32_t place;
    if (key < least_) {
      place = ApartFor(key);
    } else if (!kMayFall && newest_first_ && key < least_before_newest_ && KeyAt(newest_) <= key) {
      return BinAt(newest_);  // the fingers stay: a search from one is as sound as before
    } else {
      place = Search(key);
      // The bins before the answer are above the key.
      if (!kMayFall && place == newest_)
        least_before_newest_ = std::max(least_before_newest_, static_cast<Key>(key + 1));
      if (value == 0 && !kMayFall) KeepZero(place);
    }
    PassBelow(key, place);
    return BinAt(place);
  }
  // Whether a look at the items ahead pays: where the tree outgrows the
  // core's caches, and only while no value is negative (below). A bin opens
  // at most an item; without negatives, and with values below the bin size,
  // every bin but the last also ends fuller than the bin size less the
  // largest value, which bounds the bins by the items' sum.
  static bool LooksAheadFor(const PackingPlan& plan) {
    const ValueSpread& spread = plan.spread;
    if (spread.negative_sum != 0) return false;
    std::int64_t bins = plan.items;
    if (spread.max < plan.bin_size) {
      const std::int64_t room = std::int64_t{plan.bin_size} - spread.max;
      bins = std::min(bins, std::int64_t{plan.items} * std::max(spread.max, 0) / room + 1);
    }
    return static_cast<std::int64_t>(plan.totals.size()) + bins > kBinsInCache;
  }
  // The same, with a look at the items ahead: after a search, the next item
  // within a few that searches too is searched at once, before this one's
  // bin rises. The two searches then overlap, and the early answer stays
  // sound while totals only rise (no value is negative): no bin before it
  // comes to fit, and when it no longer fits itself the search goes on from it.
  template <class Ahead>
  std::int32_t Choose(std::int32_t value, const Ahead& ahead) {
    if (ahead.Item() == partner_item_) return ChoosePartner();
    std::int32_t bin = Choose(value);
    if (bin >= 0 && !kMayFall && partner_item_ < ahead.Item()) SearchPartner(ahead);
    return bin;
  }
  // The bin is the one chosen last (its place is known), or a new one.
  void Took(std::int32_t /*bin*/, std::int32_t value, bool opened) {
    if (opened) return Append(value);
    if (value == 0) return;
    const std::int32_t place = chosen_place_;
    if (kMayFall && place == apart_) return TookApart(value);
    const Key old = KeyAt(place);
    Key key;
    if (!totals_) {
      // Keys spanning every total: the key moves by the value.
      key = static_cast<Key>(old + value);
    } else {
      const std::int64_t total = TotalOf(place, old) + value;
      key = KeyOf(total);
      KeepTotal(place, key, total);
      // A clamped key mostly stays: a bin below every limit that is still below them.
      if (key == old) return;
    }
    if (!kMayFall || value > 0) {
      Rise(place, old, key);
    } else {
      Fall(place, old, key);
    }
  }

 private:
  static constexpr Key kEmpty = std::numeric_limits<Key>::max();
  // Keys count from the least a Key holds up to below the empty mark.
  static constexpr std::int64_t kFirstKey = std::numeric_limits<Key>::min();
  static bool Fits(const TotalSpan& span) {
    if constexpr (sizeof(Key) == sizeof(std::int64_t)) {
      return true;
    } else {
      return span.hi - span.lo < std::int64_t{kEmpty} - kFirstKey;
    }
  }
  static std::int64_t BaseOf(const TotalSpan& span) {
    if constexpr (sizeof(Key) == sizeof(std::int64_t)) {
      return 0;
    } else {
      return span.lo - kFirstKey;
    }
  }
  // The limits a packing's values make, and one above the highest.
  static TotalSpan LimitSpanOf(const PackingPlan& plan) {
    FitRule fit = plan.Fit();
    return {fit.Limit(plan.spread.max), fit.Limit(plan.spread.min) + 1};
  }
  Key KeyAt(std::int32_t bin) const { return levels_[0].keys[bin]; }
  // The key of the span's low end: a narrow key's span starts at the least
  // a Key holds (the base says so), a constant the compiler folds in.
  Key LowestKey() const {
    if constexpr (sizeof(Key) < sizeof(std::int64_t)) {
      return static_cast<Key>(kFirstKey);
    } else {
      return lowest_key_;
    }
  }
  std::int64_t TotalOf(std::int32_t bin, Key key) const {
    return totals_ && key == LowestKey() ? totals_[bin] : key + base_;
  }
  // Only totals below every limit: the bins above every limit never change
  // (where many values are far above the bin size, one bin in eight or so
  // is such, and writing theirs touched the whole array).
  void KeepTotal(std::int32_t bin, Key key, std::int64_t total) {
    if (totals_ && key == LowestKey()) totals_[bin] = total;
  }
  // Enough for as many bins as an int32_t counts.
  static constexpr std::size_t kMostLevels = 31 / kShift + 1;
  // A level's entries, made a node at a time, as bins come, up to its room.
  struct Level {
    Key* keys = nullptr;
    std::size_t made = 0;
    Key* Node(std::size_t node) const { return keys + node * kWidth; }
  };
  // Searches mostly end two levels up.
  static constexpr std::size_t kStartLevel = 2;

  // The lowest bin with a total at most `key`, where some bin has and none
  // before `start` has: up from the start while the rest of each node has
  // none, then down. Such a climb ends by the root, and past the last bin it
  // reads the empty mark of the node each level keeps spare.
  std::int32_t FirstFrom(std::int32_t start, Key key) const {
    std::size_t level = start_level_;
    auto index = static_cast<std::size_t>(start) >> (kShift * level);
    unsigned fits;
    while ((fits = FitsInNode(levels_[level].Node(index >> kShift), key) & (~0u << (index & (kWidth - 1)))) == 0) {
      index = (index >> kShift) + 1;
      ++level;
    }
    index = (index & ~std::size_t{kWidth - 1}) + static_cast<std::size_t>(std::countr_zero(fits));
    while (level-- > 0) {
      index = index * kWidth + static_cast<std::size_t>(FirstInNode(levels_[level].Node(index), key));
    }
    return static_cast<std::int32_t>(index);
  }
  // The same, from the root: some bin has a key at most `key`.
  std::int32_t FirstFromRoot(Key key) const {
    std::size_t index = 0;
    for (std::size_t level = depth_; level-- > 0;) {
      index = index * kWidth + static_cast<std::size_t>(std::countr_zero(FitsInNode(levels_[level].Node(index), key)));
    }
    return static_cast<std::int32_t>(index);
  }
  static constexpr std::int32_t kPartnerReach = 4;
  // About as many bins as the index keeps in the core's own caches:
  // measured, searches overlapped pay from about 500,000 bins, and cost
  // at 50,000.
  static constexpr std::int64_t kBinsInCache = std::int64_t{1} << 17;
  template <class Ahead>
  void SearchPartner(const Ahead& ahead) {
    ahead.FindAhead(kPartnerReach, [this, &ahead](std::int32_t steps, std::int32_t value) {
      std::int64_t limit = fit_.Limit(value);
      if (limit < span_.lo) return false;
      Key key = KeyOfLimit(limit);
      if (key < least_ || value == kept_zero_) return false;
      partner_item_ = ahead.Item() + steps;
      partner_key_ = key;
      partner_place_ = Search(key);
      return true;
    });
  }
  // The partner's key is the one searched for.
  std::int32_t ChoosePartner() {
    const Key key = partner_key_;
    std::int32_t place = partner_place_;
    if (KeyAt(place) > key) place = key < least_ ? -1 : FirstFrom(place, key);
    PassBelow(key, place);
    return BinAt(place);
  }
  // Where spent bins are left out (values above the bin size make many),
  // a place stands for the bin it was given to.
  static bool MayLeaveSpentOut(const PackingPlan& plan) {
    return plan.spread.negative_sum == 0 && plan.spread.max > plan.bin_size;
  }
  std::int32_t BinAt(std::int32_t place) {
    chosen_place_ = place;
    return kMayFall || place < 0 || !bin_of_ ? place : bin_of_[place];
  }
  // The lowest bin with a key at most `key`, where some bin in the tree
  // has: from the finger of the key's band, past the pending falls. A lone
  // fallen bin, set apart, is looked at on its own; several hold the finger
  // back to the least of them.
  std::int32_t Search(Key key) const {
    std::size_t band = BandOf(key);
    std::int32_t finger = fingers_[band + 1];
    // A lone fallen bin that fits is in a band its falls reached (the
    // least band of its falls is at most its own): every other bin before
    // the finger is above the key.
    if constexpr (kMayFall) {
      if (apart_key_ <= key) return apart_ < finger ? apart_ : std::min(apart_, FromFinger(finger, key));
      if (!lone_fall_ && band >= fallen_band_ && fallen_bin_ < finger) return FirstFrom(fallen_bin_, key);
    }
    return FromFinger(finger, key);
  }
  // (The finger's own bin is seldom the answer, so it is not looked at
  // first.) A band without a finger (where limits mostly rise, as with
  // values falling in turn) has its answers anywhere: from the root, that
  // is one scan a level, not a climb and then the way down.
  std::int32_t FromFinger(std::int32_t finger, Key key) const {
    return finger == kNoFinger ? FirstFromRoot(key) : FirstFrom(finger, key);
  }
  // The bin set apart, if it fits `key` (no bin in the tree does), or -1.
  // (With none set apart, its key is the empty mark, which no key reaches.)
  std::int32_t ApartFor(Key key) const { return kMayFall && apart_key_ <= key ? apart_ : -1; }
  Key KeyOfPlace(std::int32_t place) const { return place == apart_ ? apart_key_ : KeyAt(place); }
  // The same, for the invariants' checks, where a node may be unmade.
  Key KeyOrUnmade(std::int32_t place) const;
  // The bin set apart takes most items where values are negative: the
  // first bin takes every negative value, and then many others. Its key
  // changes without a climb.
  void TookApart(std::int32_t value) {
    apart_total_ += value;
    const Key key = KeyOf(apart_total_);
    // Without a branch: its rises and falls come in no order. A rise
    // reaches no band (all ones).
    const std::size_t rise = std::size_t{0} - std::size_t{value >= 0};
    fallen_band_ = std::min(fallen_band_, BandOf(key) | rise);
    apart_key_ = key;
  }
  // A bin's total fell to `key`: the bands from its band on no longer know
  // that the bins before their fingers are above them. Noted at once as the
  // least bin and band of the falls so far. While one bin takes every fall
  // (the first bins take every negative value) it is looked at on its own
  // and nothing is folded; falls of several bins are folded into every
  // finger once in a while, so that a fall costs a few steps.
  void NoteFall(std::int32_t bin, Key key) {
    if (fallen_bin_ != bin && fallen_bin_ != kNoFall) lone_fall_ = false;
    fallen_bin_ = std::min(fallen_bin_, bin);
    fallen_band_ = std::min(fallen_band_, BandOf(key));
    if (!lone_fall_ && ++pending_falls_ == kFallsPerFold) FoldFalls();
  }
  void FoldFalls();
  // No bin before the answer fits `key` (or none at all, when there is no
  // answer), so neither does it fit any lower limit: the finger of every
  // band whose limits are all at most `key` may move up to it. The band
  // below the key's, and the key's own where the key is its band's highest.
  void PassBelow(Key key, std::int32_t bin) {
    std::int32_t& below = fingers_[BandOf(static_cast<Key>(key + 1))];
    below = std::max(below, bin < 0 ? count_ : bin);
  }
  // A total's key or a limit's: the same, clamped to the span of keys.
  Key KeyOf(std::int64_t total) const { return static_cast<Key>(std::clamp(total, span_.lo, span_.hi) - base_); }
  // The key of a limit known to be in the span or above it.
  Key KeyOfLimit(std::int64_t limit) const { return static_cast<Key>(std::min(limit, span_.hi) - base_); }
  // The band of a key in the span: its finger is the entry after.
  std::size_t BandOf(Key key) const {
    // Shifted in 64 bits: a 64-bit key's offset need not fit a size_t.
    return static_cast<std::size_t>(static_cast<std::uint64_t>(std::int64_t{key} - LowestKey()) >> band_shift_);
  }
  static int FirstInNode(const Key* node, Key limit) {
    unsigned fits = FitsInNode(node, limit);
    return fits == 0 ? -1 : std::countr_zero(fits);
  }
  // A bit for each key of the node at most `limit`.
  static unsigned FitsInNode(const Key* node, Key limit) {
#if defined(__AVX2__)
    // A node in two registers: fewer steps from the load to the mask.
    if constexpr (kSimdLanes > 0) return WideMask(node, static_cast<Key>(limit + 1));
#endif
#if defined(__SSE2__)
    // key <= limit as limit + 1 > key (limit stays below the empty mark):
    // a short chain from the load to the child's number, which the next
    // level's load waits for.
    if constexpr (kSimdLanes > 0) {
      return SimdMask(node,
                      [above = Splat(static_cast<Key>(limit + 1))](__m128i keys) { return Greater(above, keys); });
    }
#endif
    return ScalarMask(node, [limit](Key key) { return key <= limit; });
  }
  template <class Test>
  static unsigned ScalarMask(const Key* node, Test test) {
    unsigned mask = 0;
    for (int i = 0; i < kWidth; ++i) mask |= static_cast<unsigned>(test(node[i])) << i;
    return mask;
  }
#if defined(__SSE2__)
  // 32-bit keys four to a register, 16-bit keys eight; none for 64-bit keys.
  static constexpr int kSimdLanes = sizeof(Key) == 4 ? 4 : sizeof(Key) == 2 ? 8 : 0;
  static constexpr int kRegisters = kSimdLanes > 0 ? kWidth / kSimdLanes : 0;

  static __m128i Splat(Key value) {
    if constexpr (sizeof(Key) == 2) return _mm_set1_epi16(value);
    return _mm_set1_epi32(value);
  }
  static __m128i Greater(__m128i a, __m128i b) {
    if constexpr (sizeof(Key) == 2) return _mm_cmpgt_epi16(a, b);
    return _mm_cmpgt_epi32(a, b);
  }
  static __m128i Equal(__m128i a, __m128i b) {
    if constexpr (sizeof(Key) == 2) return _mm_cmpeq_epi16(a, b);
    return _mm_cmpeq_epi32(a, b);
  }
  static __m128i Least(__m128i a, __m128i b) {
    if constexpr (sizeof(Key) == 2) return _mm_min_epi16(a, b);
#if defined(__SSE4_1__)
    return _mm_min_epi32(a, b);
#else
    __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
#endif
  }
  static __m128i Part(const Key* node, int part) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(node + kSimdLanes * part));
  }
  // A bit for each key passing `test`, the lanes' masks narrowed to one byte a key.
  template <class Test>
  static unsigned SimdMask(const Key* node, Test test) {
    if constexpr (sizeof(Key) == 2) {
      auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(test(Part(node, 0)), test(Part(node, 1)))));
      auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(test(Part(node, 2)), test(Part(node, 3)))));
      return low | high << 16;
    }
    __m128i low = _mm_packs_epi32(test(Part(node, 0)), test(Part(node, 1)));
    __m128i high = _mm_packs_epi32(test(Part(node, 2)), test(Part(node, 3)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
  }
#if defined(__AVX2__)
  static __m256i WidePart(const Key* node, int part) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(node + kWidth / 2 * part));
  }
  // A bit for each key below `above`.
  static unsigned WideMask(const Key* node, Key above) {
    if constexpr (sizeof(Key) == 2) {
      const __m256i splat = _mm256_set1_epi16(above);
      __m256i packed = _mm256_packs_epi16(_mm256_cmpgt_epi16(splat, WidePart(node, 0)),
                                          _mm256_cmpgt_epi16(splat, WidePart(node, 1)));
      // The pack interleaves the registers' halves: put them back in order.
      return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, 0xD8)));
    }
    const __m256i splat = _mm256_set1_epi32(above);
    auto half = [&](int part) {
      __m256i fits = _mm256_cmpgt_epi32(splat, WidePart(node, part));
      return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fits)));
    };
    return half(0) | half(1) << 8;
  }
#endif
  // The lane numbers of one register of a node.
  static __m128i Lanes(int part) {
    if constexpr (sizeof(Key) == 2) {
      auto first = static_cast<short>(8 * part);
      return _mm_add_epi16(_mm_set1_epi16(first), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    }
    return _mm_setr_epi32(4 * part, 4 * part + 1, 4 * part + 2, 4 * part + 3);
  }
  // The least of a node held in its four registers, halved pairwise.
  static Key LeastOfParts(const __m128i (&parts)[4]) {
    return LeastLane(Least(Least(parts[0], parts[1]), Least(parts[2], parts[3])));
  }
  static Key LeastLane(__m128i keys) {
    keys = Least(keys, _mm_shuffle_epi32(keys, 0x4E));
    keys = Least(keys, _mm_shuffle_epi32(keys, 0xB1));
    if constexpr (sizeof(Key) == 2) {
      keys = Least(keys, _mm_srli_epi32(keys, 16));
      return static_cast<Key>(_mm_cvtsi128_si32(keys));
    }
    return _mm_cvtsi128_si32(keys);
  }
#endif
  static Key LeastOf(const Key* node) {
#if defined(__SSE2__)
    if constexpr (kSimdLanes > 0) {
      __m128i parts[kRegisters];
      for (int part = 0; part < kRegisters; ++part) parts[part] = Part(node, part);
      return LeastOfParts(parts);
    }
#endif
    return LeastWith(node, -1, kEmpty);
  }
  // Writes `key` at `slot` and answers the node's least, taken from the
  // node as read with `key` put in the slot's lane, before the write: read
  // after it, the node's loads would wait for the write to land. Without
  // SSE4.1's pminsd, 32-bit minima take three steps each, and putting the
  // key in costs more than that wait.
  static Key WriteAndLeast(Key* node, int slot, Key key) {
#if !defined(__SSE4_1__)
    if constexpr (sizeof(Key) == 4) {
      node[slot] = key;
      return LeastOf(node);
    }
#endif
    Key least = LeastWith(node, slot, key);
    node[slot] = key;
    return least;
  }
  // The least of a node's entries, with `put` in place of the one at `slot`
  // (no slot: -1). Halving pairwise rather than one running least: a few
  // dependent steps instead of fifteen.
  static Key LeastWith(const Key* node, int slot, Key put) {
#if defined(__AVX2__)
    if constexpr (kSimdLanes > 0) return WideLeastWith(node, slot, put);
#endif
#if defined(__SSE2__)
    if constexpr (kSimdLanes > 0) {
      __m128i wanted = Splat(static_cast<Key>(slot));
      __m128i with = Splat(put);
      __m128i parts[kRegisters];
      for (int part = 0; part < kRegisters; ++part) {
        __m128i here = Equal(Lanes(part), wanted);
        parts[part] = _mm_or_si128(_mm_and_si128(here, with), _mm_andnot_si128(here, Part(node, part)));
      }
      return LeastOfParts(parts);
    }
#endif
    Key least[kWidth / 2];
    for (int i = 0; i < kWidth / 2; ++i) {
      Key low = i == slot ? put : node[i];
      Key high = i + kWidth / 2 == slot ? put : node[i + kWidth / 2];
      least[i] = std::min(low, high);
    }
    for (int half = kWidth / 4; half > 0; half /= 2) {
      for (int i = 0; i < half; ++i) least[i] = std::min(least[i], least[i + half]);
    }
    return least[0];
  }
#if defined(__AVX2__)
  // The same, a node in two 256-bit registers.
  static Key WideLeastWith(const Key* node, int slot, Key put) {
    auto with = [&](int part) {
      __m256i lanes;
      __m256i here;
      if constexpr (sizeof(Key) == 2) {
        lanes = _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(16 * part)),
                                 _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        here = _mm256_cmpeq_epi16(lanes, _mm256_set1_epi16(static_cast<short>(slot)));
        return _mm256_blendv_epi8(WidePart(node, part), _mm256_set1_epi16(put), here);
      }
      lanes = _mm256_add_epi32(_mm256_set1_epi32(8 * part), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      here = _mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(slot));
      return _mm256_blendv_epi8(WidePart(node, part), _mm256_set1_epi32(put), here);
    };
    __m256i both = sizeof(Key) == 2 ? _mm256_min_epi16(with(0), with(1)) : _mm256_min_epi32(with(0), with(1));
    return LeastLane(Least(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1)));
  }
#endif

  // Fills the level's next node, or a given one, with the empty mark.
  void MakeNode(Level& level);
  void MakeNodeAt(Level& level, std::size_t node);
  // A bin's key rose from `old`: up while the least of the node changes,
  // only if the entry held it and no other entry holds it too. In the
  // packing loop, beside the search, not called: mostly one level or two.
  void Rise(std::int32_t bin, Key old, Key key) {
    auto index = static_cast<std::size_t>(bin);
    for (std::size_t level = 0; level + 1 < depth_; ++level) {
      std::size_t node = index >> kShift;
      Key* keys = levels_[level].Node(node);
      auto slot = static_cast<int>(index & (kWidth - 1));
      Key parent = levels_[level + 1].keys[node];
      if (old != parent) {
        keys[slot] = key;
        return;
      }
      Key least = WriteAndLeast(keys, slot, key);
      if (least == old) return;
      old = parent;
      key = least;
      index = node;
    }
    levels_[depth_ - 1].keys[index] = key;
    least_ = LeastOf(levels_[depth_ - 1].keys);
  }
  // A bin's key fell from `old`.
  void Fall(std::int32_t place, Key old, Key key);
  // A key written lower, up while it is below the least of the node.
  void Lower(std::int32_t place, Key key);

  // Level 0 holds the bins' keys; each higher level the least of each node
  // below. All are carved from one block, so that each is reached straight
  // from here.
  std::unique_ptr<Key[], FreeLargeBlock> block_;
  // The bins' exact totals, only where the keys are clamped, and only
  // written for the bins whose keys are at the low end.
  std::unique_ptr<std::int64_t[], FreeLargeBlock> totals_;
  std::array<Level, kMostLevels> levels_{};
  std::size_t depth_ = 0;
  std::size_t start_level_ = 0;
  // Per band of limits, a bin before which every total is above the band.
  // The first band's finger is the second entry: the first takes what the
  // first band would pass below it.
  std::vector<std::int32_t> fingers_;
  static constexpr std::int32_t kNoFinger = -1;
  // The least bin and band of the falls since the last fold, and how many.
  static constexpr int kFallsPerFold = 256;
  static constexpr std::int32_t kNoFall = std::numeric_limits<std::int32_t>::max();
  std::int32_t fallen_bin_ = kNoFall;
  std::size_t fallen_band_ = std::numeric_limits<std::size_t>::max();
  int pending_falls_ = 0;
  bool lone_fall_ = true;  // whether every pending fall is of fallen_bin_
  // The lone fallen bin's place, set apart (or -1): its entry is the empty
  // mark, its key this.
  std::int32_t apart_ = -1;
  Key apart_key_ = kEmpty;
  // Its total, exact, so that its changes test no clamp; into the kept
  // totals when it goes back.
  std::int64_t apart_total_ = 0;
  // A total above this is spent: no value fits it, now or later.
  static constexpr std::int64_t kNeverSpent = std::numeric_limits<std::int64_t>::max();
  std::int64_t spent_above_ = kNeverSpent;
  int band_shift_ = 0;
  std::int32_t count_ = 0;
  // The item searched ahead, its key, and the place found for it.
  std::int32_t partner_item_ = -1;
  std::int32_t partner_place_ = -1;
  Key partner_key_ = kEmpty;
  std::int32_t chosen_place_ = -1;
  // The place of a zero, once one was searched for, while no value is
  // negative: the bins before it are above the bin size, and it is not,
  // for good (totals only rise, and only while they fit).
  std::int32_t zero_place_ = -1;
  // Zero once its place is kept, else a value no item has: one compare an item.
  static constexpr std::int64_t kNoValue = std::numeric_limits<std::int64_t>::min();
  std::int64_t kept_zero_ = kNoValue;
  void KeepZero(std::int32_t place) {
    zero_place_ = place;
    kept_zero_ = 0;
  }
  // Where values are small: the newest place, and a bound at most every key before it.
  static constexpr std::int64_t kItemsPerBinForNewest = 8;
  bool newest_first_ = false;
  std::int32_t newest_ = -1;
  Key least_before_newest_ = kEmpty;
  // Where spent bins are left out: the bin of each place, and the bins.
  std::unique_ptr<std::int32_t[], FreeLargeBlock> bin_of_;
  std::int32_t bins_ = 0;
  Key least_ = kEmpty;  // the least key, the root node's least
  FitRule fit_;
  TotalSpan span_;         // of the keys, as totals
  std::int64_t base_ = 0;  // a key is a total less this
  Key lowest_key_ = 0;     // the key of the span's low end
};

extern template class FirstFitIndex<std::int16_t>;
extern template class FirstFitIndex<std::int32_t>;
extern template class FirstFitIndex<std::int64_t>;
extern template class FirstFitIndex<std::int16_t, InstructionSet::kBaseline, false>;
extern template class FirstFitIndex<std::int32_t, InstructionSet::kBaseline, false>;
extern template class FirstFitIndex<std::int64_t, InstructionSet::kBaseline, false>;

}  // namespace packrill
