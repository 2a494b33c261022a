// How much memory the engine may still take, so that a request too large for
// the machine is refused with a clear error instead of the process being
// killed for lack of memory.
#pragma once

#include <cstdint>
#include <optional>

namespace packrill {

// Bytes the system can still give this process: the smaller of what the
// kernel reports as available and what the process's control group allows.
std::uint64_t AvailableMemoryBytes();

// Replaces the measured figure (tests simulate a small machine); nullopt
// goes back to measuring.
void OverrideAvailableMemory(std::optional<std::uint64_t> bytes);

// What may be taken while a fifth of the available memory stays for the
// caller (its own copy of the results, its window).
std::uint64_t AffordableBytes();
inline bool CanAfford(std::uint64_t bytes) { return bytes <= AffordableBytes(); }

}  // namespace packrill
