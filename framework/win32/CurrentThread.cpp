/*
 * Answers the calling thread's Windows identifier, widened to an integer of pointer size.
 */
#include "CurrentThread.h"

#include <windows.h>

namespace comfw::detail {

std::uintptr_t CurrentThread() noexcept { return GetCurrentThreadId(); }

}  // namespace comfw::detail
