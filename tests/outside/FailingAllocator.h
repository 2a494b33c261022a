// Memory running out, at a chosen point: every allocation of the process
// passes through this program's own malloc, calloc and realloc, which fail
// from a chosen allocation on, or that one alone, until told to stop.
// A process watched by AddressSanitizer has its own allocator, so this is
// built only where none is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace failing_allocator {

enum class Failing { kThatOneAlone, kFromThenOn };

// Counts allocations from now on; the one numbered first (from 0) fails,
// and with kFromThenOn every later one too.
void FailFrom(std::uint64_t first, Failing how);
// Allocations succeed again; answers how many were asked for since FailFrom.
std::uint64_t Stop();
// How many allocations were asked for between FailFrom and Stop.
std::uint64_t Asked();

// Runs check in a child process of its own, so that a crash or an abort ends
// only the child. Answers what went wrong: check's own answer, or how the
// child ended when it did not end normally; empty when all was well.
std::string InChild(const std::function<std::string()>& check);

}  // namespace failing_allocator
