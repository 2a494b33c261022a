// Work done for a thread when it ends, registered without memory. A C++
// thread_local with a destructor registers it on first use by allocating,
// and the C library ends the process when that allocation fails; a thread
// key of the system's has its room already.
#pragma once

#include <pthread.h>

namespace comrt::detail {

class ThreadEnd {
 public:
  using Action = void (*)();

  // One for each kind of work, made as the library loads.
  explicit ThreadEnd(Action action) noexcept;
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;
  ~ThreadEnd();

  // The action runs when the calling thread ends; false when the system
  // has no room to say so, and then it does not.
  bool Watch() noexcept;

 private:
  static void Run(void* self);

  Action action_;
  pthread_key_t key_{};
  bool made_ = false;
};

}  // namespace comrt::detail
