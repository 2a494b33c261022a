// What the registry tests share: a private registry file, child processes
// with their output, and dropping root's rights so that permissions count.
#pragma once

#include <comrt/Registry.h>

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

// A fresh temporary directory, removed with everything in it at the end.
class TempDirectory {
 public:
  TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable, or unsets it for nullopt, for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// COMRT_REGISTRY pointed at a file in a fresh directory.
class ScopedRegistry {
 public:
  ScopedRegistry();
  const std::filesystem::path& Directory() const { return directory_.Path(); }
  std::filesystem::path File() const { return directory_.Path() / "registry.db"; }

 private:
  TempDirectory directory_;
  ScopedEnvironment variable_;
};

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
};

// Starts a program and answers its pid; its output goes to the given files.
pid_t StartProcess(const std::vector<std::string>& argv, const std::filesystem::path& out,
                   const std::filesystem::path& err, ProcessOptions options = {});
ProcessResult WaitForProcess(pid_t pid, const std::filesystem::path& out,
                             const std::filesystem::path& err);
ProcessResult RunProcess(const std::vector<std::string>& argv, ProcessOptions options = {});

// comreg, built beside the tests.
ProcessResult Comreg(const std::vector<std::string>& args, ProcessOptions options = {});

// The records that `comreg list` printed, default value names as empty names.
std::vector<comrt::RegistryRecord> ParseList(const std::string& listing);

// What `comreg list` prints, parsed; fails the test when comreg fails.
std::vector<comrt::RegistryRecord> ListedByComreg();

// Runs comreg, failing the test unless it succeeds silently.
void ExpectComregSucceeds(const std::vector<std::string>& args);

// The records of the registry in use, failing the test when it cannot be read.
std::vector<comrt::RegistryRecord> ListRegistry();

// The message the last failed registry call left.
std::string TakeErrorMessage();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

}  // namespace registry_test
