/*
 * Converts or checks the text of one field and, when that fails, raises InputError at the position
 * the caller recorded, with the field's name in front.
 */
#include "EntryFields.h"

#include "StrToInt.h"
#include "TextInput.h"

namespace packrill_cli {

std::int32_t IntegerField(std::string_view name, std::string_view text, TextPosition where) {
  try {
    return packdesk::StrToInt(text);
  } catch (const packdesk::EConvertError& error) {
    throw InputError(where, std::string(name) + ": " + error.what());
  }
}

std::string DescriptionField(std::string text, TextPosition where) {
  if (!IsValidUtf8(text)) throw InputError(where, "description: not valid UTF-8");
  return text;
}

}  // namespace packrill_cli
