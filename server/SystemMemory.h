// What the system says this process can still take, measured per platform.
#pragma once

#include <cstdint>
#include <optional>

namespace packrill {

// Bytes the system can still give this process; nullopt when it does not say.
// Linux: the least of the kernel's available memory, the control groups'
// room and the address-space limit's. Windows: the physical memory
// available, within the room left in the address space.
std::optional<std::uint64_t> SystemAvailableBytes();

}  // namespace packrill
