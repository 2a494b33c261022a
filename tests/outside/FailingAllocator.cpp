/*
 * Replaces the process's malloc, calloc and realloc so that chosen allocations fail, and runs
 * checks in a forked child. Each request passes through NextFails, which numbers it while counting
 * is on; those not chosen go on to the C library. FailFrom restarts the numbering and Stop ends
 * it, for all threads at once. InChild brings the check's text back through a pipe.
 */
#include "FailingAllocator.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <exception>

extern "C" {
// The C library's own entry points. Calling malloc from the replacement below would only lead back
// into it.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace failing_allocator {

namespace {

// FailFrom sets this last, with release, and NextFails reads it first, with acquire, so a thread
// that sees true also sees the plain variables below.
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> asked{0};
std::uint64_t first_failing = 0;
Failing failing = Failing::kThatOneAlone;

bool NextFails() {
  if (!counting.load(std::memory_order_acquire)) return false;
  const std::uint64_t number = asked.fetch_add(1);
  // With first_failing 2, requests 0 and 1 succeed and 2 fails; request 3 fails only under
  // kFromThenOn.
  return failing == Failing::kFromThenOn ? number >= first_failing : number == first_failing;
}

void WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

void FailFrom(std::uint64_t first, Failing how) {
  first_failing = first;
  failing = how;
  asked.store(0);
  counting.store(true, std::memory_order_release);
}

std::uint64_t Stop() {
  counting.store(false, std::memory_order_release);
  return asked.load();
}

std::uint64_t Asked() { return asked.load(); }

std::string InChild(const std::function<std::string()>& check) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe for the child";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child process";
  if (pid == 0) {
    ::close(ends[0]);
    try {
      WriteAll(ends[1], check());
    } catch (const std::exception& e) {
      WriteAll(ends[1], std::string("the check itself failed: ") + e.what());
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  // The read ends only when no write end is open, hence the close above. Reading before waiting
  // keeps a child with more text than the pipe holds from blocking for ever.
  std::string said = ReadAll(ends[0]);
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return said + "[the child was killed by " + strsignal(WTERMSIG(status)) + "]";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return said + "[the child exited with a failure status]";
  return said;
}

}  // namespace failing_allocator

namespace {

// What the C library's allocator answers when memory runs out.
void* NoMemory() {
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

// The process's allocator: the C library's, unless this allocation is to fail.
extern "C" {
void* malloc(std::size_t size) { return failing_allocator::NextFails() ? NoMemory() : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) {
  return failing_allocator::NextFails() ? NoMemory() : __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  // A size of zero can free the block instead of asking for memory, so it is neither numbered nor
  // failed.
  if (size > 0 && failing_allocator::NextFails()) return NoMemory();
  return __libc_realloc(block, size);
}
}
