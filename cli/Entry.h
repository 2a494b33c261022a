// An entry of the input: Quantity items of one description and value, as
// the window takes them; and the error that names where the input is bad.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace packrill_cli {

struct Entry {
  std::int32_t quantity = 0;
  std::string description;  // UTF-8
  std::int32_t value = 0;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// A place in the input: lines and columns count from 1, columns in
// characters (UTF-8 sequences), not bytes.
struct TextPosition {
  std::int64_t line = 1;
  std::int64_t column = 1;
};

// Anything the user gave that cannot be packed: exit status 1.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Input that is not what the format allows, and where.
class InputError : public BadInput {
 public:
  InputError(TextPosition where, const std::string& message) : BadInput(message), where_(where) {}
  TextPosition Where() const noexcept { return where_; }

 private:
  TextPosition where_;
};

// The entries of one input, read one at a time so that an input of any
// length takes the memory of one entry.
class EntryReader {
 public:
  virtual ~EntryReader() = default;
  // The next entry, or nullopt at the end; raises InputError.
  virtual std::optional<Entry> Next() = 0;
};

}  // namespace packrill_cli
