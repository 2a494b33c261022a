// Any bytes, read as CSV (first byte even) or JSON (odd): the reader answers
// entries with UTF-8 descriptions, or refuses at a place inside the input.
#include "CsvReader.h"
#include "JsonReader.h"
#include "TextInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::istringstream in(text);
  const auto lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  try {
    // A reader refuses a broken byte order mark as it is made.
    std::unique_ptr<packrill_cli::EntryReader> reader;
    if (data[0] % 2 == 0) {
      reader = std::make_unique<packrill_cli::CsvReader>(in);
    } else {
      reader = std::make_unique<packrill_cli::JsonReader>(in);
    }
    std::size_t entries = 0;
    while (const auto entry = reader->Next()) {
      if (!packrill_cli::IsValidUtf8(entry->description)) std::abort();
      // An entry takes at least its two commas or its braces.
      if (++entries > text.size()) std::abort();
    }
  } catch (const packrill_cli::InputError& error) {
    const packrill_cli::TextPosition where = error.Where();
    if (where.line < 1 || where.line > lines || where.column < 1) std::abort();
    if (static_cast<std::size_t>(where.column) > text.size() + 1) std::abort();
  }
  return 0;
}
