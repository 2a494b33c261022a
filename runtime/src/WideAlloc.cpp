#include <comrt/WideAlloc.h>

#include <cstdlib>
#include <cstring>

namespace comrt {

namespace {

// The length sits in the unit-aligned header just before the text.
struct Header {
  std::uint32_t length;
  std::uint32_t reserved;
};

Header* HeaderOf(BStr text) { return reinterpret_cast<Header*>(text) - 1; }

}  // namespace

BStr SysAllocStringLen(const char16_t* text, std::uint32_t length) {
  std::size_t bytes = sizeof(Header) + (static_cast<std::size_t>(length) + 1) * sizeof(char16_t);
  auto* header = static_cast<Header*>(std::malloc(bytes));
  if (header == nullptr) return nullptr;
  header->length = length;
  header->reserved = 0;
  auto* units = reinterpret_cast<char16_t*>(header + 1);
  if (text != nullptr && length > 0) std::memcpy(units, text, length * sizeof(char16_t));
  units[length] = u'\0';
  return units;
}

void SysFreeString(BStr text) {
  if (text != nullptr) std::free(HeaderOf(text));
}

std::uint32_t SysStringLen(BStr text) { return text == nullptr ? 0 : HeaderOf(text)->length; }

}  // namespace comrt
