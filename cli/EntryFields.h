// The fields of an entry as the readers find them, checked with the same
// number rules as the window's edits.
#pragma once

#include "Entry.h"

#include <string>
#include <string_view>

namespace packrill_cli {

// The text of a quantity or value field, as an integer; raises InputError
// at `where`, the message naming the field.
std::int32_t IntegerField(std::string_view name, std::string_view text, TextPosition where);

// A description must be UTF-8, as it is widened for the packer.
std::string DescriptionField(std::string text, TextPosition where);

}  // namespace packrill_cli
