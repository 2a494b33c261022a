// What the registry tests share: a private registry file, child processes
// with their output, and dropping root's rights so that permissions count.
#pragma once

#include <comrt/Registry.h>

#include "TestEnvironment.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace comrt {
// Shows a record readably in failed expectations.
void PrintTo(const RegistryRecord& record, std::ostream* out);
}  // namespace comrt

namespace registry_test {

using test_support::ScopedEnvironment;
using test_support::ScopedRegistry;
using test_support::TakeErrorMessage;
using test_support::TempDirectory;

// The user that tests run as when they need permissions to hold: nobody
// when the test runs as root, who could read any file, otherwise the user.
uid_t UnprivilegedUser();
gid_t UnprivilegedGroup();
void GiveToUnprivilegedUser(const std::filesystem::path& path);

// Runs the current process's file accesses as the unprivileged user for one scope.
class ScopedUnprivileged {
 public:
  ScopedUnprivileged();
  ScopedUnprivileged(const ScopedUnprivileged&) = delete;
  ScopedUnprivileged& operator=(const ScopedUnprivileged&) = delete;
  ~ScopedUnprivileged();
};

struct ProcessResult {
  int exit_code = -1;  // -1 when the process ended by a signal
  std::string out;
  std::string err;
};

struct ProcessOptions {
  bool unprivileged = false;
  std::optional<rlim_t> file_size_limit = std::nullopt;  // RLIMIT_FSIZE of the child, in bytes
};

// Why the unprivileged user cannot run programs copied for it, or nothing
// when it can: the build tree may lie in a directory that only its owner may
// enter, so what such a child runs is copied to a place that user reaches.
std::optional<std::string> WhyUnprivilegedCannotRun();

// The file as the unprivileged user reaches it: a copy beside the copies of
// comreg and the runtime when running as root, else the file itself. Copies
// keep their folder's name, so that their own search path still finds the
// runtime.
std::filesystem::path ReachableCopy(const std::filesystem::path& file);

// Starts a program and answers its pid; its output goes to the given files.
pid_t StartProcess(const std::vector<std::string>& argv, const std::filesystem::path& out,
                   const std::filesystem::path& err, ProcessOptions options = {});
ProcessResult WaitForProcess(pid_t pid, const std::filesystem::path& out, const std::filesystem::path& err);
ProcessResult RunProcess(const std::vector<std::string>& argv, ProcessOptions options = {});

// comreg, built beside the tests; its copy for an unprivileged child.
ProcessResult Comreg(const std::vector<std::string>& args, ProcessOptions options = {});

// The records that `comreg list` printed, default value names as empty names.
std::vector<comrt::RegistryRecord> ParseList(const std::string& listing);

// What `comreg list` prints, parsed; fails the test when comreg fails.
std::vector<comrt::RegistryRecord> ListedByComreg();

// Runs comreg, failing the test unless it succeeds silently.
void ExpectComregSucceeds(const std::vector<std::string>& args);

// The records of the registry in use, failing the test when it cannot be read.
std::vector<comrt::RegistryRecord> ListRegistry();

std::string ReadFile(const std::filesystem::path& path);
// Writes the file, readable and writable by its owner only.
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace registry_test
