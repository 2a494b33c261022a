// On Windows: the physical memory available, within the room left in the
// process's address space, which binds first in a 32-bit process.
#include "SystemMemory.h"

#include <windows.h>

#include <algorithm>

namespace packrill {

std::optional<std::uint64_t> SystemAvailableBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

}  // namespace packrill
