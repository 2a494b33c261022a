// The peak memory a piece of work takes, measured in a child process so that
// nothing else of the benchmark counts: the rise of its resident set's high
// water mark.
#pragma once

#include <cstdint>
#include <functional>

namespace bench {

// Bytes by which `work` raised the peak resident set, or -1 if unmeasurable.
std::int64_t PeakBytesOf(const std::function<void()>& work);

}  // namespace bench
