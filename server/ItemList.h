// The items of a packer, in the order of addition, stored as runs: the
// Quantity equal items of one AddItems (or of several alike in a row) are one
// run of one value, and share one description.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace packrill {

// What the values of all items span; the packing indexes size themselves by it.
struct ValueSpread {
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::int64_t negative_sum = 0;  // of every negative value, once per item
  bool rising = false;            // whether there are items, each at least the one before
};

class ItemList {
 public:
  struct Run {
    std::int32_t end;  // one past the run's last item
    std::int32_t value;
  };

  // Appends `quantity` items (none when it is 0 or less). Raises an error and
  // changes nothing when the count would leave 32 bits or memory would not do.
  void Add(std::int32_t quantity, std::string description, std::int32_t value);

  std::int32_t Count() const { return runs_.empty() ? 0 : runs_.back().end; }
  const std::deque<Run>& Runs() const { return runs_; }
  const ValueSpread& Spread() const { return spread_; }
  // The sum of every item's value, in 64 bits.
  std::int64_t ValueSum() const { return value_sum_; }

  // The items from one on, for a packing rule that looks ahead.
  class ItemsAhead {
   public:
    ItemsAhead(std::deque<Run>::const_iterator run, std::deque<Run>::const_iterator end, std::int32_t item)
        : run_(run), end_(end), item_(item) {}
    std::int32_t Item() const { return item_; }
    // Visits the values of the items 1 to `reach` steps on, in order, with
    // their steps, until `visit` answers true (then so does this) or the
    // items end: one walk over the runs for them all.
    template <class Visit>
    bool FindAhead(std::int32_t reach, Visit visit) const {
      auto run = run_;
      for (std::int32_t steps = 1; steps <= reach; ++steps) {
        const std::int32_t item = item_ + steps;
        while (item >= run->end) {
          if (++run == end_) return false;
        }
        if (visit(steps, run->value)) return true;
      }
      return false;
    }

   private:
    std::deque<Run>::const_iterator run_;
    std::deque<Run>::const_iterator end_;
    std::int32_t item_;
  };

  std::int32_t ValueOf(std::int32_t item) const;
  std::string_view DescriptionOf(std::int32_t item) const;

  // Where a walk over items stands: the run and the description of the item
  // it looked up last, with the items each spans, and the same for the stretch
  // it stood in before. A bin holds its items in the order of addition, so its
  // next item is mostly in the same stretch, a few runs on, or back in the one
  // before (a bin of large items and one small one from far on alternates
  // between two); a lookup searches only when none of these serves. Spans only
  // grow as items are added, so a position stays sound.
  class Position {
   public:
    // Stands where `other` stands, keeping the current stretch as the one before.
    void ResumeFrom(const Position& other) {
      before_ = now_;
      now_ = other.now_;
    }

   private:
    friend class ItemList;
    struct Stretch {
      bool Holds(std::int32_t item) const {
        return run_start_ <= item && item < run_end_ && description_start_ <= item && item < description_end_;
      }
      std::size_t run_ = 0;
      std::size_t description_ = 0;               // into the description starts
      std::size_t text_ = 0;                      // into the descriptions
      std::int32_t run_start_ = 0, run_end_ = 0;  // none until the first lookup
      std::int32_t description_start_ = 0, description_end_ = 0;
      std::int32_t value_ = 0;
    };
    Stretch now_;
    Stretch before_;
  };
  struct WideItem {
    std::u16string_view description;
    std::int32_t value;
  };
  // An item's wide description and value, looked up from `position` first,
  // which then stands at the item.
  WideItem WideItemAt(std::int32_t item, Position& position) const {
    if (!position.now_.Holds(item)) MoveTo(item, position);
    return {descriptions_[position.now_.text_].wide, position.now_.value_};
  }

 private:
  struct DescriptionStart {
    std::int32_t first_item;
    std::int32_t description;
  };
  struct Description {
    std::string narrow;
    std::u16string wide;  // kept, so that reading items back converts none
  };

  std::int32_t RunStart(std::size_t run) const { return run == 0 ? 0 : runs_[run - 1].end; }
  std::size_t RunOf(std::int32_t item, std::size_t from = 0) const;
  std::size_t DescriptionIndexOf(std::int32_t item, std::size_t from = 0) const;
  void MoveTo(std::int32_t item, Position& position) const;
  void MoveRunTo(std::int32_t item, Position::Stretch& stretch) const;
  void MoveDescriptionTo(std::int32_t item, Position::Stretch& stretch) const;

  void CheckRoomFor(std::int32_t quantity);
  void AddDescription(std::string description);
  void AddRun(std::int32_t end, std::int32_t value);
  void Spread(std::int32_t quantity, std::int32_t value, bool rises);

  std::deque<Run> runs_;  // a deque grows without copying, so no doubled peak
  const Description& DescriptionAt(std::int32_t item) const;

  std::vector<Description> descriptions_;
  std::vector<DescriptionStart> description_starts_;
  ValueSpread spread_;
  std::int64_t value_sum_ = 0;
  std::int32_t affordable_count_ = 0;  // counts up to this were found affordable
};

}  // namespace packrill
