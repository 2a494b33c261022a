/*
 * Parses a JSON array straight from the cursor and gives out one entry a call. state_ remembers
 * between calls whether the array is still to be opened, is being read or has ended. Next handles
 * brackets and commas, ReadEntry handles one object, and ReadField sends each value to ReadString
 * or ReadInteger. Unexpected describes the character not yet taken, so its callers peek before
 * they take.
 */
#include "JsonReader.h"

#include "EntryFields.h"
#include "StrToInt.h"

#include <array>

namespace packrill_cli {
namespace {

constexpr std::array<std::string_view, 3> kFieldNames = {"quantity", "description", "value"};

// A number longer than this is no 32-bit integer whatever its digits; only
// its start is kept, enough for the message.
constexpr std::size_t kNumberTextLimit = 64;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is no hexadecimal digit, which ReadHexQuad turns into an error.
int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lead byte tells the length and each later byte carries six bits: 0xE9 becomes 0xC3 0xA9.
// Surrogates must not come here; AppendEscaped refuses or joins them first.
void AppendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (code >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool IsHighSurrogate(char32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool IsLowSurrogate(char32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

std::string Shown(int c) {
  if (c == InputCursor::kEnd) return "the end of the input";
  // A byte outside printable ASCII is shown as its number, so that the message holds no control
  // character and no torn piece of a UTF-8 sequence.
  if (c < 0x20 || c >= 0x7F) return "a byte " + std::to_string(c);
  return std::string("'") + static_cast<char>(c) + "'";
}

}  // namespace

std::optional<Entry> JsonReader::Next() {
  SkipWhiteSpace();
  if (state_ == State::Start) {
    if (cursor_.Peek() == InputCursor::kEnd) throw InputError(cursor_.Where(), "empty input: expected a JSON array");
    Expect('[', "'[' to start the array of entries");
    SkipWhiteSpace();
    // An empty array is valid and gives no entry. The first entry is handled apart from the later
    // ones because no comma stands before it.
    if (cursor_.TakeIf(']')) {
      state_ = State::Done;
      ExpectEndOfInput();
      return std::nullopt;
    }
    state_ = State::InArray;
    return ReadEntry();
  }
  if (state_ == State::Done) return std::nullopt;
  if (cursor_.TakeIf(']')) {
    state_ = State::Done;
    ExpectEndOfInput();
    return std::nullopt;
  }
  // Once the comma is taken an entry must follow, so a comma before the closing bracket fails in
  // ReadEntry, which wants a brace.
  Expect(',', "',' or ']' after an entry");
  SkipWhiteSpace();
  return ReadEntry();
}

Entry JsonReader::ReadEntry() {
  const TextPosition start = cursor_.Where();
  Expect('{', "'{' to start an entry");
  Entry entry;
  // Bit i stands for kFieldNames[i]: after quantity and value it is 1 + 4 = 5, and the missing bit
  // 2 is the description.
  unsigned seen = 0;
  SkipWhiteSpace();
  // An empty object skips the loop and is refused below for lacking its quantity. A comma before
  // the closing brace fails in ReadField, which wants a quote.
  if (!cursor_.TakeIf('}')) {
    do {
      SkipWhiteSpace();
      ReadField(entry, seen);
      SkipWhiteSpace();
    } while (cursor_.TakeIf(','));
    Expect('}', "',' or '}' in an entry");
  }
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    if ((seen & (1u << i)) == 0) throw InputError(start, "the entry has no \"" + std::string(kFieldNames[i]) + "\"");
  }
  return entry;
}

void JsonReader::ReadField(Entry& entry, unsigned& seen) {
  const TextPosition where = cursor_.Where();
  if (cursor_.Peek() != '"') Unexpected("a field name in quotes");
  const std::string name = ReadString();
  std::size_t index = 0;
  while (index < kFieldNames.size() && kFieldNames[index] != name) ++index;
  if (index == kFieldNames.size()) {
    throw InputError(where, "unknown field \"" + packdesk::QuotedForMessage(name) +
                                "\" (an entry has quantity, description and value)");
  }
  if ((seen & (1u << index)) != 0) throw InputError(where, "\"" + name + "\" given twice");
  seen |= 1u << index;
  SkipWhiteSpace();
  Expect(':', "':' after the field name");
  SkipWhiteSpace();
  if (name == "description") {
    // Kept before ReadString moves the cursor, so that a description that is not UTF-8 is reported
    // where its string starts.
    const TextPosition valueStart = cursor_.Where();
    if (cursor_.Peek() != '"') throw InputError(valueStart, "description: expected a string");
    entry.description = DescriptionField(ReadString(), valueStart);
  } else if (name == "quantity") {
    entry.quantity = ReadInteger(name);
  } else {
    // The lookup above has refused any other name, so this can be nothing but value.
    entry.value = ReadInteger(name);
  }
}

std::int32_t JsonReader::ReadInteger(std::string_view name) {
  const TextPosition where = cursor_.Where();
  const int c = cursor_.Peek();
  if (c != '-' && !IsDigit(c)) throw InputError(where, std::string(name) + ": expected a number");
  // ReadNumberText checks the grammar alone; whether the text is an acceptable integer is for
  // IntegerField to decide.
  return IntegerField(name, ReadNumberText(), where);
}

// A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
std::string JsonReader::ReadNumberText() {
  std::string text;
  auto take = [&] {
    const int c = cursor_.Take();
    // Characters past the limit are still taken from the input, so the cursor reaches the end of
    // the number while the text stays small.
    if (text.size() < kNumberTextLimit) text.push_back(static_cast<char>(c));
  };
  auto digits = [&] {
    if (!IsDigit(cursor_.Peek())) Unexpected("a digit");
    while (IsDigit(cursor_.Peek())) take();
  };
  if (cursor_.Peek() == '-') take();
  // Nothing more is taken after a leading zero: "012" gives "0", and the 1 is then refused by
  // ReadEntry, which wants a comma or a brace.
  if (cursor_.Peek() == '0') {
    take();
  } else {
    digits();
  }
  if (cursor_.Peek() == '.') {
    take();
    digits();
  }
  if (cursor_.Peek() == 'e' || cursor_.Peek() == 'E') {
    take();
    if (cursor_.Peek() == '+' || cursor_.Peek() == '-') take();
    digits();
  }
  return text;
}

// The caller must have seen the opening quote, as it is taken here without a look.
std::string JsonReader::ReadString() {
  const TextPosition start = cursor_.Where();
  cursor_.Take();  // the opening quote
  std::string text;
  for (;;) {
    const int c = cursor_.Peek();
    if (c == InputCursor::kEnd) throw InputError(start, "a string is not closed");
    if (c < 0x20) throw InputError(cursor_.Where(), "a control character inside a string must be escaped");
    cursor_.Take();
    if (c == '"') return text;
    if (c == '\\') {
      AppendEscaped(text);
    } else {
      // Bytes are copied as they come; for a description, DescriptionField checks afterwards that
      // together they are UTF-8.
      text.push_back(static_cast<char>(c));
    }
  }
}

void JsonReader::AppendEscaped(std::string& text) {
  const TextPosition where = cursor_.Where();
  const int c = cursor_.Take();
  switch (c) {
    case '"': text.push_back('"'); return;
    case '\\': text.push_back('\\'); return;
    case '/': text.push_back('/'); return;
    case 'b': text.push_back('\b'); return;
    case 'f': text.push_back('\f'); return;
    case 'n': text.push_back('\n'); return;
    case 'r': text.push_back('\r'); return;
    case 't': text.push_back('\t'); return;
    case 'u': break;
    default: throw InputError(where, "an unknown escape in a string");
  }
  char32_t code = ReadHexQuad();
  // A low surrogate is valid just as the second half of a pair, so one that comes first has no
  // partner.
  if (IsLowSurrogate(code)) throw InputError(where, "an unpaired surrogate in a string");
  if (IsHighSurrogate(code)) {
    if (!cursor_.TakeIf('\\') || !cursor_.TakeIf('u')) throw InputError(where, "an unpaired surrogate in a string");
    const char32_t low = ReadHexQuad();
    if (!IsLowSurrogate(low)) throw InputError(where, "an unpaired surrogate in a string");
    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  AppendUtf8(text, code);
}

char32_t JsonReader::ReadHexQuad() {
  char32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigit(cursor_.Peek());
    if (digit < 0) Unexpected("a hexadecimal digit");
    cursor_.Take();
    // Each digit shifts the earlier ones up by four bits: 00E9 ends as 14 * 16 + 9 = 233.
    code = code * 16 + static_cast<char32_t>(digit);
  }
  return code;
}

void JsonReader::Expect(char c, std::string_view what) {
  if (!cursor_.TakeIf(c)) Unexpected(what);
}

void JsonReader::SkipWhiteSpace() {
  for (int c = cursor_.Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = cursor_.Peek()) cursor_.Take();
}

void JsonReader::ExpectEndOfInput() {
  SkipWhiteSpace();
  if (cursor_.Peek() != InputCursor::kEnd) Unexpected("nothing after the array");
}

void JsonReader::Unexpected(std::string_view what) {
  throw InputError(cursor_.Where(), "expected " + std::string(what) + ", found " + Shown(cursor_.Peek()));
}

}  // namespace packrill_cli
