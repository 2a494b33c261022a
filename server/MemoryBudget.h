// How much memory the engine may still take, so that a request too large for
// the machine is refused with a clear error instead of the process being
// killed for lack of memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace packrill {

// Bytes the system can still give this process, as it measures them
// (SystemMemory.h); a small machine's figure when it does not say.
std::uint64_t AvailableMemoryBytes();

// The parts of Linux's figure, the least of what the kernel reports as
// available and the two below (defined on Linux only).
//
// Room under the memory limits of the control groups this process belongs
// to, as the files below `root` tell ("/" on the machine; tests give a
// made-up tree): the least of limit minus usage over its own group and every
// group above it, in the v2 hierarchy (memory.max, memory.current) and in a
// v1 memory hierarchy (memory.limit_in_bytes, memory.usage_in_bytes).
// nullopt when none of them has a limit.
std::optional<std::uint64_t> ControlGroupRoom(const std::filesystem::path& root);

// What the address-space limit (RLIMIT_AS) leaves beyond what the process
// maps already; nullopt when there is no limit.
std::optional<std::uint64_t> AddressSpaceRoom();

// Replaces the measured figure (tests simulate a small machine); nullopt
// goes back to measuring.
void OverrideAvailableMemory(std::optional<std::uint64_t> bytes);

// What may be taken while a fifth of the available memory stays for the
// caller (its own copy of the results, its window).
std::uint64_t AffordableBytes();
inline bool CanAfford(std::uint64_t bytes) { return bytes <= AffordableBytes(); }

}  // namespace packrill
