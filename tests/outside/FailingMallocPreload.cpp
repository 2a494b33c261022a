// Preloaded into a program of the system's (comreg, packrill) by a test, as
// memory running out at a chosen point: the allocation numbered
// FAILING_ALLOCATION (from 0, counted from the program's start) fails.
// With ALLOCATIONS_FILE set, the number of allocations made is written there
// at exit.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> asked{0};
long failing = -1;

[[gnu::constructor]] void StartCounting() {
  const char* chosen = std::getenv("FAILING_ALLOCATION");
  failing = chosen != nullptr ? std::strtol(chosen, nullptr, 10) : -1;
  counting = true;
}

[[gnu::destructor]] void WriteCount() {
  counting = false;
  const char* file = std::getenv("ALLOCATIONS_FILE");
  if (file == nullptr) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%ld", asked.load());
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  if (::write(fd, text, static_cast<std::size_t>(length)) != length) std::perror(file);
  ::close(fd);
}

bool NextFails() { return counting && asked.fetch_add(1) == failing; }

void* NoMemory() {
  errno = ENOMEM;
  return nullptr;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return NextFails() ? NoMemory() : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return NextFails() ? NoMemory() : __libc_calloc(count, size); }
void* realloc(void* block, std::size_t size) {
  if (size > 0 && NextFails()) return NoMemory();
  return __libc_realloc(block, size);
}
}
