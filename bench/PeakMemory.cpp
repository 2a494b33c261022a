/*
 * Runs the work in a forked child, which compares its peak resident size with the level just
 * before and sends the difference to the parent through a pipe.
 */
#include "PeakMemory.h"

#include <fstream>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

std::int64_t StatusKib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      std::int64_t kib = 0;
      status >> kib;
      return kib;
    }
  }
  return -1;
}

}  // namespace

std::int64_t PeakBytesOf(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // Heap memory freed earlier would be reused without counting: give it back first.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the high water mark
    std::int64_t before = StatusKib("VmRSS:");
    work();
    std::int64_t rise = (StatusKib("VmHWM:") - before) * 1024;
    ssize_t written = write(fds[1], &rise, sizeof rise);
    _exit(written == sizeof rise ? 0 : 1);
  }
  // The parent must drop its own write end: otherwise its read would never see end of file if the
  // child ended without writing.
  close(fds[1]);
  std::int64_t rise = -1;
  if (child < 0 || read(fds[0], &rise, sizeof rise) != sizeof rise) rise = -1;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return rise;
}

}  // namespace bench
