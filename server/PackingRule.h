// What a strategy's rule is to the packing frame (TAbstractOneDBin::PackWith):
// made from the plan, it chooses each item's bin (-1 for a new one) and is
// told where the item went. Each rule is checked against it where it is
// defined, so a member misspelt or of another type is an error there, not a
// speed-up silently left out.
#pragma once

#include "ItemList.h"
#include "PackingPlan.h"

#include <concepts>
#include <cstdint>

namespace packrill {

template <class Rule>
concept PackingRule = std::constructible_from<Rule, const PackingPlan&> &&
    requires(Rule rule, const PackingPlan& plan, std::int32_t value, std::int32_t bin, bool opened,
             const ItemList::ItemsAhead& ahead) {
  // The memory the rule takes: beside each bin, and once.
  { Rule::kBytesPerBin } -> std::convertible_to<std::uint64_t>;
  { Rule::FixedBytes(plan) } -> std::same_as<std::uint64_t>;
  // Whether it chooses with a look at the items ahead, and then how.
  { Rule::kLooksAhead } -> std::convertible_to<bool>;
  requires !Rule::kLooksAhead || requires {
    { rule.Choose(value, ahead) } -> std::same_as<std::int32_t>;
  };
  { rule.Choose(value) } -> std::same_as<std::int32_t>;
  { rule.Took(bin, value, opened) } -> std::same_as<void>;
};

}  // namespace packrill
