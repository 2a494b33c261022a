#include "RegistryLocation.h"

#include <comrt/Registry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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
  if (::stat(home.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw RegistryFailure(FailureStatus(access), CannotAccess(access) + ": the home directory " +
                                                     home + " does not exist");
  }
  return home + "/.local/share";
}

void CreateDirectory(const fs::path& directory) {
  struct stat info {};
  if (::stat(directory.c_str(), &info) == 0) return;
  if (::mkdir(directory.c_str(), kDirectoryMode) == 0 || errno == EEXIST) return;
  throw RegistryFailure(REGDB_E_WRITEREGDB, CannotAccess(RegistryAccess::Write) +
                                                ": cannot create the directory " +
                                                directory.string() + ": " + Reason(errno));
}

// Like mkdir -p, but each directory made is private to its owner.
void CreateMissingDirectories(const fs::path& directory) {
  fs::path partial;
  for (const fs::path& part : directory) {
    partial /= part;
    CreateDirectory(partial);
  }
}

}  // namespace

std::string LocateRegistry(RegistryAccess access) {
  std::string explicit_path = Variable("COMRT_REGISTRY");
  if (!explicit_path.empty()) return explicit_path;
  return DataHome(access) + "/comrt/registry.db";
}

bool RegistryFileExists(const std::string& path, RegistryAccess access) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  throw RegistryFailure(FailureStatus(access), CannotAccess(access) + " " + path + ": " + Reason(errno));
}

void CreateRegistryFile(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) CreateMissingDirectories(parent);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    throw RegistryFailure(REGDB_E_WRITEREGDB, CannotAccess(RegistryAccess::Write) + " " + path +
                                                  ": cannot create the file: " + Reason(errno));
  }
  ::close(fd);
}

}  // namespace comrt::detail

namespace comrt {

std::string RegistryPath() {
  try {
    return detail::LocateRegistry(detail::RegistryAccess::Read);
  } catch (const std::exception&) {
    return {};  // no place for it: the store's operations say why
  }
}

}  // namespace comrt
