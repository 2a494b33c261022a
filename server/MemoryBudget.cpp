#include "MemoryBudget.h"

#include "SystemMemory.h"

#include <atomic>
#include <limits>

namespace packrill {

namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> override_bytes{kUnknown};

}  // namespace

std::uint64_t AvailableMemoryBytes() {
  std::uint64_t forced = override_bytes.load();
  if (forced != kUnknown) return forced;
  // Without any figure, assume a small machine rather than an endless one.
  return SystemAvailableBytes().value_or(std::uint64_t{1} << 30);
}

void OverrideAvailableMemory(std::optional<std::uint64_t> bytes) { override_bytes = bytes.value_or(kUnknown); }

std::uint64_t AffordableBytes() {
  std::uint64_t available = AvailableMemoryBytes();
  return available - available / 5;
}

}  // namespace packrill
