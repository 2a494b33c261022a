/*
 * Answers the calling thread's pthread handle as an integer, for comparing threads.
 */
#include "CurrentThread.h"

#include <pthread.h>

namespace comfw::detail {

std::uintptr_t CurrentThread() noexcept { return static_cast<std::uintptr_t>(pthread_self()); }

}  // namespace comfw::detail
