// What tests of the runtime's users share: scratch directories, environment
// variables set for one scope, a private registry, and the runtime started
// on the test's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

// A fresh temporary directory, removed with everything in it at the end,
// even when a test left parts of it read-only.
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

// COMRT_REGISTRY pointed at a file in a fresh directory, for one scope.
class ScopedRegistry {
 public:
  ScopedRegistry();
  const std::filesystem::path& Directory() const { return directory_.Path(); }
  std::filesystem::path File() const { return directory_.Path() / "registry.db"; }
  // A copy of a library at a path below the directory, folders made as needed.
  std::filesystem::path CopyLibrary(const std::filesystem::path& library, const std::filesystem::path& relative) const;

 private:
  TempDirectory directory_;
  ScopedEnvironment variable_;
};

// The message the thread's last failed call left, taken.
std::string TakeErrorMessage();

// The runtime started on this thread for one scope.
class ApartmentScope {
 public:
  ApartmentScope();
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;
  ~ApartmentScope();
};

}  // namespace test_support
