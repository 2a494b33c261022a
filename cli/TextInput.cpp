#include "TextInput.h"

#include <stdexcept>

namespace packrill_cli {

InputCursor::InputCursor(std::istream& in) : buffer_(in.rdbuf()) {
  if (buffer_ == nullptr) throw std::invalid_argument("an input stream without a buffer");
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Only a whole mark is taken; its first byte alone is left as text.
  if (Peek() != static_cast<unsigned char>(kByteOrderMark[0])) return;
  buffer_->sbumpc();
  for (std::size_t i = 1; i < kByteOrderMark.size(); ++i) {
    if (Peek() != static_cast<unsigned char>(kByteOrderMark[i])) {
      throw InputError(where_, "the input starts with a broken byte order mark");
    }
    buffer_->sbumpc();
  }
}

namespace {

// The length of the sequence a lead byte starts, 0 for a byte that starts none.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Overlong forms, surrogates and code points past U+10FFFF show in the second byte.
bool SecondByteAllowed(unsigned char lead, unsigned char second) {
  if (lead == 0xE0) return second >= 0xA0;
  if (lead == 0xED) return second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90;
  if (lead == 0xF4) return second <= 0x8F;
  return true;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = SequenceLength(lead);
    if (length == 0 || i + length > text.size()) return false;
    for (int k = 1; k < length; ++k)
      if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return false;
    if (length > 1 && !SecondByteAllowed(lead, static_cast<unsigned char>(text[i + 1]))) return false;
    i += length;
  }
  return true;
}

}  // namespace packrill_cli
