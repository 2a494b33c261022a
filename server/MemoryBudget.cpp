#include "MemoryBudget.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <string>

namespace packrill {

namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> override_bytes{kUnknown};

std::uint64_t MemAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
  return kUnknown;
}

std::uint64_t ReadNumber(const char* path) {
  std::ifstream file(path);
  std::uint64_t value = 0;
  if (file >> value) return value;
  return kUnknown;  // missing, or "max"
}

// Room left under the control group's limit (cgroup v2), if it has one.
std::uint64_t CgroupRoom() {
  std::uint64_t limit = ReadNumber("/sys/fs/cgroup/memory.max");
  std::uint64_t used = ReadNumber("/sys/fs/cgroup/memory.current");
  if (limit == kUnknown || used == kUnknown) return kUnknown;
  return used >= limit ? 0 : limit - used;
}

}  // namespace

std::uint64_t AvailableMemoryBytes() {
  std::uint64_t forced = override_bytes.load();
  if (forced != kUnknown) return forced;
  std::uint64_t available = std::min(MemAvailable(), CgroupRoom());
  // Without any figure, assume a small machine rather than an endless one.
  return available == kUnknown ? std::uint64_t{1} << 30 : available;
}

void OverrideAvailableMemory(std::optional<std::uint64_t> bytes) {
  override_bytes = bytes.value_or(kUnknown);
}

std::uint64_t AffordableBytes() {
  std::uint64_t available = AvailableMemoryBytes();
  return available - available / 5;
}

}  // namespace packrill
