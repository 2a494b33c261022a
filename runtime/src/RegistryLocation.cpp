/*
 * Derives the registry's path from the environment, reading it afresh on each call, and makes the
 * file there for a first write. Constructing a NewRegistryFile makes the missing directories,
 * checks the one that is to hold the file and then creates the file, noting in made_ what it made
 * itself. Destruction removes those entries unless Keep has emptied the list, so the caller calls
 * Keep once the database is open.
 */
#include "RegistryLocation.h"
#include "RegistryTrust.h"

#include <comrt/ErrorInfo.h>
#include <comrt/Registry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

namespace comrt::detail {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string Reason(int error) { return std::strerror(error); }

// The per-user data directory; XDG_DATA_HOME counts only when absolute, as
// the base directory convention asks.
std::string DataHome(RegistryAccess access) {
  const std::string xdg = Variable("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return xdg;
  const std::string home = Variable("HOME");
  if (home.empty()) {
    throw RegistryFailure(FailureStatus(access),
                          CannotAccess(access) +
                              ": HOME is not set and neither COMRT_REGISTRY nor XDG_DATA_HOME names "
                              "a place for it");
  }
  struct stat info {};
  // Without this check a first write would make the missing home directory itself, through
  // MakeMissingDirectories.
  if (::stat(home.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw RegistryFailure(FailureStatus(access),
                          CannotAccess(access) + ": the home directory " + home + " does not exist");
  }
  return home + "/.local/share";
}

}  // namespace

std::string LocateRegistry(RegistryAccess access) {
  std::string explicit_path = Variable("COMRT_REGISTRY");
  // Used as written: a relative path depends on the working directory, and an empty variable
  // counts as unset.
  if (!explicit_path.empty()) return explicit_path;
  return DataHome(access) + "/comrt/registry.db";
}

NewRegistryFile::NewRegistryFile(const std::string& path) {
  const std::string parent = fs::path(path).parent_path().string();
  if (!parent.empty()) MakeMissingDirectories(parent);
  // Comes after the directories are made, as a missing one is refused, and before the file is. If
  // it throws, made_ is already constructed, so its destructor still removes the new directories.
  CheckRegistryDirectory(path, parent.empty() ? "." : parent, RegistryAccess::Write);
  MakeFile(path);
}

NewRegistryFile::Made::~Made() {
  // Newest first, so that each directory is emptied of what was made in it before its own turn;
  // one that has gained other entries stays, as remove takes only empty directories.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) ::remove(entry->c_str());
}

void NewRegistryFile::MakeDirectory(const std::string& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0) return;
  if (::mkdir(directory.c_str(), kDirectoryMode) == 0) {
    made_.entries.push_back(directory);
    return;
  }
  // Another process may have made it since the stat; unrecorded, it is not removed later.
  if (errno == EEXIST) return;
  throw RegistryFailure(REGDB_E_WRITEREGDB, CannotAccess(RegistryAccess::Write) + ": cannot create the directory " +
                                                directory + ": " + Reason(errno));
}

// Like mkdir -p, but each directory made is private to its owner.
void NewRegistryFile::MakeMissingDirectories(const std::string& directory) {
  fs::path partial;
  for (const fs::path& part : fs::path(directory)) {
    // For "/a/b" this tries "/", "/a" and "/a/b" in turn.
    partial /= part;
    MakeDirectory(partial.string());
  }
}

void NewRegistryFile::MakeFile(const std::string& path) {
  // O_EXCL makes the call fail on an existing file, so only a file made here is recorded for
  // removal.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd >= 0) {
    made_.entries.push_back(path);
    ::close(fd);
    return;
  }
  if (errno == EEXIST) return;
  throw RegistryFailure(REGDB_E_WRITEREGDB, CannotAccess(RegistryAccess::Write) + " " + path +
                                                ": cannot create the file: " + Reason(errno));
}

}  // namespace comrt::detail

namespace comrt {

HResult RegistryGetPath(TextReceiver receive, void* context) {
  try {
    const std::string path = detail::LocateRegistry(detail::RegistryAccess::Read);
    // Without a receiver the call only tells whether a path can be worked out.
    return receive != nullptr ? receive(context, AsTextSpan(path)) : S_OK;
  } catch (const detail::RegistryFailure& failure) {
    return FailWith(failure.Status(), failure.what());
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY, StatusText(E_OUTOFMEMORY));
  }
}

}  // namespace comrt
