/*
 * Runs an action at thread end through a pthread key's destructor.
 */
#include "ThreadEnd.h"

namespace comrt::detail {

ThreadEnd::ThreadEnd(Action action) noexcept : action_(action), made_(pthread_key_create(&key_, &Run) == 0) {}

ThreadEnd::~ThreadEnd() {
  if (made_) pthread_key_delete(key_);
}

// The system calls Run only for non-null values; this also tells it which action to run.
bool ThreadEnd::Watch() noexcept { return made_ && pthread_setspecific(key_, this) == 0; }

void ThreadEnd::Run(void* self) { static_cast<ThreadEnd*>(self)->action_(); }

}  // namespace comrt::detail
