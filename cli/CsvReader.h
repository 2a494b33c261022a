// Entries from comma-separated text (RFC 4180): one record a line,
// quantity,description,value; a field with a comma, a quote or a line break
// is quoted, a quote inside it doubled. A first record that reads
// quantity,description,value (any case) is a header and skipped; empty lines
// are skipped; CRLF and LF both end a record.
#pragma once

#include "Entry.h"
#include "TextInput.h"

#include <string>
#include <vector>

namespace packrill_cli {

class CsvReader : public EntryReader {
 public:
  explicit CsvReader(std::istream& in) : cursor_(in) {}
  std::optional<Entry> Next() override;

 private:
  struct Field {
    std::string text;
    TextPosition where;
  };

  // Reads one record into fields_; false at the end of the input.
  bool ReadRecord();
  void ReadQuoted(Field& field);
  void ReadUnquoted(Field& field);
  bool AtRecordEnd();
  bool IsHeader() const;

  InputCursor cursor_;
  std::vector<Field> fields_;
  std::size_t field_count_ = 0;
  TextPosition record_start_;
  bool first_record_ = true;
};

}  // namespace packrill_cli
