/*
 * Pulls characters through a cursor, splits them into records and turns each data record into an
 * Entry. Next asks ReadRecord for records until one is neither empty nor the header, then checks
 * the field count and converts the fields. ReadQuoted and ReadUnquoted both stop in front of the
 * separator, which AtRecordEnd takes. Field slots are reused between records, so field_count_, not
 * the vector's size, tells how many belong to the current one.
 */
#include "CsvReader.h"

#include "EntryFields.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace packrill_cli {
namespace {

constexpr std::size_t kEntryFields = 3;
constexpr std::array<std::string_view, kEntryFields> kHeader = {"quantity", "description", "value"};

// Only text is lowered, so word must be in lower case already; " Value" matches "value".
bool SameWord(std::string_view text, std::string_view word) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::equal(text.begin(), text.end(), word.begin(), word.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

std::optional<Entry> CsvReader::Next() {
  for (;;) {
    if (!ReadRecord()) return std::nullopt;
    const bool first = std::exchange(first_record_, false);
    if (field_count_ == 1 && fields_[0].text.empty()) continue;  // an empty line
    if (first && IsHeader()) continue;
    if (field_count_ != kEntryFields) {
      throw InputError(record_start_,
                       "expected 3 fields (quantity,description,value), found " + std::to_string(field_count_));
    }
    Entry entry;
    entry.quantity = IntegerField("quantity", fields_[0].text, fields_[0].where);
    entry.description = DescriptionField(fields_[1].text, fields_[1].where);
    entry.value = IntegerField("value", fields_[2].text, fields_[2].where);
    return entry;
  }
}

bool CsvReader::ReadRecord() {
  // A line break at the end of the input starts no further record: after "1,Box,5\n" the cursor is
  // at the end here.
  if (cursor_.Peek() == InputCursor::kEnd) return false;
  record_start_ = cursor_.Where();
  field_count_ = 0;
  do {
    if (field_count_ == fields_.size()) fields_.emplace_back();
    Field& field = fields_[field_count_++];
    field.text.clear();
    field.where = cursor_.Where();
    if (cursor_.TakeIf('"')) {
      ReadQuoted(field);
    } else {
      ReadUnquoted(field);
    }
  } while (!AtRecordEnd());
  return true;
}

void CsvReader::ReadQuoted(Field& field) {
  for (;;) {
    const int c = cursor_.Take();
    if (c == InputCursor::kEnd) throw InputError(field.where, "a quoted field is not closed");
    // A doubled quote loses its second half to TakeIf and keeps the first, so "a""b" in quotes
    // gives a"b.
    if (c == '"' && !cursor_.TakeIf('"')) break;
    field.text.push_back(static_cast<char>(c));
  }
  const int next = cursor_.Peek();
  if (next != ',' && next != '\n' && next != '\r' && next != InputCursor::kEnd) {
    throw InputError(cursor_.Where(), "a quoted field must end at its closing quote");
  }
}

void CsvReader::ReadUnquoted(Field& field) {
  for (;;) {
    const int c = cursor_.Peek();
    if (c == ',' || c == '\n' || c == InputCursor::kEnd) return;
    if (c == '"') throw InputError(cursor_.Where(), "a quote inside a field that does not start with one");
    cursor_.Take();
    // The CR of a CRLF is dropped and its LF left for AtRecordEnd; a CR with no LF behind it stays
    // in the text.
    if (c == '\r' && cursor_.Peek() == '\n') return;
    field.text.push_back(static_cast<char>(c));
  }
}

// Takes the comma between fields (false) or the end of the record (true).
bool CsvReader::AtRecordEnd() {
  if (cursor_.TakeIf(',')) return false;
  // A CR can still be waiting here after a quoted field, as ReadQuoted takes nothing past the
  // closing quote.
  cursor_.TakeIf('\r');
  cursor_.TakeIf('\n');
  return true;
}

bool CsvReader::IsHeader() const {
  if (field_count_ != kEntryFields) return false;
  for (std::size_t i = 0; i < kEntryFields; ++i)
    if (!SameWord(fields_[i].text, kHeader[i])) return false;
  return true;
}

}  // namespace packrill_cli
