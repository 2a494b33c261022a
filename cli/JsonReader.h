// Entries from JSON: one array of objects {"quantity": 2, "description":
// "Box", "value": 500}, each with exactly these three fields in any order.
// Strict: no other field, no field twice, quantity and value whole numbers,
// the description a string; nothing but white space after the array.
#pragma once

#include "Entry.h"
#include "TextInput.h"

#include <string>
#include <string_view>

namespace packrill_cli {

class JsonReader : public EntryReader {
 public:
  explicit JsonReader(std::istream& in) : cursor_(in) {}
  std::optional<Entry> Next() override;

 private:
  enum class State { Start, InArray, Done };

  Entry ReadEntry();
  void ReadField(Entry& entry, unsigned& seen);
  std::int32_t ReadInteger(std::string_view name);
  std::string ReadString();
  void AppendEscaped(std::string& text);
  char32_t ReadHexQuad();
  std::string ReadNumberText();
  void Expect(char c, std::string_view what);
  void SkipWhiteSpace();
  void ExpectEndOfInput();
  [[noreturn]] void Unexpected(std::string_view what);

  InputCursor cursor_;
  State state_ = State::Start;
};

}  // namespace packrill_cli
