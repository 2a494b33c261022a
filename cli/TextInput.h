// Reading text a character at a time while keeping the line and column,
// for readers that name the place of what they reject.
#pragma once

#include "Entry.h"

#include <istream>
#include <streambuf>
#include <string_view>

namespace packrill_cli {

class InputCursor {
 public:
  static constexpr int kEnd = std::char_traits<char>::eof();

  // Reads from the stream's buffer; a UTF-8 byte order mark at the start is skipped.
  explicit InputCursor(std::istream& in);

  int Peek() { return buffer_->sgetc(); }
  int Take() {
    const int c = buffer_->sbumpc();
    if (c == '\n') {
      ++where_.line;
      where_.column = 1;
    } else if (c != kEnd && (c & 0xC0) != 0x80) {
      ++where_.column;
    }
    return c;
  }
  // Takes the next character when it is c.
  bool TakeIf(char c) {
    if (Peek() != std::char_traits<char>::to_int_type(c)) return false;
    Take();
    return true;
  }
  // Where the next character stands.
  TextPosition Where() const { return where_; }

 private:
  std::streambuf* buffer_;
  TextPosition where_;
};

bool IsValidUtf8(std::string_view text);

}  // namespace packrill_cli
