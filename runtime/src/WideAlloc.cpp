#include <comrt/WideAlloc.h>

#include "ThreadEnd.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

// AddressSanitizer's interface, present only when it watches the process: a
// string kept for reuse and the slack after a string's terminator are then
// poisoned, so a use after free or past the end still shows.
extern "C" [[gnu::weak]] void __asan_poison_memory_region(void const volatile* address, std::size_t size);
extern "C" [[gnu::weak]] void __asan_unpoison_memory_region(void const volatile* address, std::size_t size);

namespace comrt {

namespace {

using detail::ThreadEnd;

// The length sits in the unit-aligned header just before the text.
struct Header {
  std::uint32_t length;
  std::uint32_t reserved;
};

Header* HeaderOf(BStr text) { return reinterpret_cast<Header*>(text) - 1; }

constexpr std::uint32_t kMostUnits =
    (std::numeric_limits<std::uint32_t>::max() - sizeof(Header) - sizeof(char16_t)) / sizeof(char16_t);

// Blocks come in sizes of whole grains, so that a freed one serves any later
// string of its size class.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSpareClasses = 16;  // blocks of up to 256 bytes, texts of up to 123 units

std::size_t UsedBytes(std::uint32_t length) {
  return sizeof(Header) + (static_cast<std::size_t>(length) + 1) * sizeof(char16_t);
}

std::size_t BlockBytes(std::uint32_t length) { return (UsedBytes(length) + kGrain - 1) / kGrain * kGrain; }

std::size_t SizeClass(std::size_t block_bytes) { return block_bytes / kGrain - 1; }

// One freed block of each small size class, kept for the thread's next string
// of that class: a caller that frees each string as the next one arrives (a
// walk over a packing) then makes no trip through malloc and free. Static TLS,
// so that a look costs no call; the runtime is a library the program links.
[[gnu::tls_model("initial-exec")]] thread_local std::array<void*, kSpareClasses> spares{};
// Whether the thread frees its spares when it ends; after that, strings freed by
// later exit handlers go straight back to malloc.
enum class SpareLife : unsigned char { kNotWatched, kFreedAtExit, kThreadEnding };
[[gnu::tls_model("initial-exec")]] thread_local SpareLife spareLife = SpareLife::kNotWatched;

void FreeSpares() {
  spareLife = SpareLife::kThreadEnding;
  for (void*& block : spares) std::free(std::exchange(block, nullptr));
}

ThreadEnd spares_end(FreeSpares);

// Whether the thread's spares will be freed when it ends.
bool FreeSparesWhenThreadEnds() {
  if (spareLife == SpareLife::kNotWatched && spares_end.Watch()) spareLife = SpareLife::kFreedAtExit;
  return spareLife == SpareLife::kFreedAtExit;
}

void Poison(void* block, std::size_t bytes) {
  if (__asan_poison_memory_region != nullptr) __asan_poison_memory_region(block, bytes);
}

void Unpoison(void* block, std::size_t bytes) {
  if (__asan_unpoison_memory_region != nullptr) __asan_unpoison_memory_region(block, bytes);
}

void* TakeSpare(std::size_t bytes) {
  const std::size_t size_class = SizeClass(bytes);
  if (size_class >= kSpareClasses) return nullptr;
  void* block = std::exchange(spares[size_class], nullptr);
  if (block != nullptr) Unpoison(block, bytes);
  return block;
}

// Whether the block was kept as its class's spare.
bool KeepSpare(void* block, std::size_t bytes) {
  const std::size_t size_class = SizeClass(bytes);
  if (size_class >= kSpareClasses || spares[size_class] != nullptr || !FreeSparesWhenThreadEnds()) return false;
  Poison(block, bytes);
  spares[size_class] = block;
  return true;
}

}  // namespace

BStr SysAllocStringLen(const char16_t* text, std::uint32_t length) {
  if (length > kMostUnits) return nullptr;
  const std::size_t bytes = BlockBytes(length);
  void* block = TakeSpare(bytes);
  if (block == nullptr) block = std::malloc(bytes);
  if (block == nullptr) return nullptr;
  const std::size_t used = UsedBytes(length);
  Poison(static_cast<char*>(block) + used, bytes - used);
  auto* header = static_cast<Header*>(block);
  header->length = length;
  header->reserved = 0;
  auto* units = reinterpret_cast<char16_t*>(header + 1);
  if (text != nullptr && length > 0) std::memcpy(units, text, length * sizeof(char16_t));
  units[length] = u'\0';
  return units;
}

void SysFreeString(BStr text) {
  if (text == nullptr) return;
  Header* header = HeaderOf(text);
  if (!KeepSpare(header, BlockBytes(header->length))) std::free(header);
}

std::uint32_t SysStringLen(BStr text) { return text == nullptr ? 0 : HeaderOf(text)->length; }

}  // namespace comrt
