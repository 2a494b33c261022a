/*
 * Decides whether a registry file may be used, and under which path, from the owner and mode of
 * the file and of the directory that holds it. TrustedRegistryFile opens the directory, checks it
 * and looks the file's name up relative to that descriptor; a link is resolved in full and its
 * target put through the same checks. A missing directory or file gives no value, which a writer
 * takes as leave to create it and a reader as an empty registry. Other problems are raised as a
 * RegistryFailure.
 */
#include "RegistryTrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

namespace comrt::detail {

namespace {

namespace fs = std::filesystem;

// A descriptor that only names a file (O_PATH): opening it needs no right to
// read the file, yet fstat tells its owner and mode.
class PathDescriptor {
 public:
  PathDescriptor(int directory, const std::string& name, int flags)
      : fd_(::openat(directory, name.c_str(), O_PATH | O_CLOEXEC | flags)) {}
  PathDescriptor(const PathDescriptor&) = delete;
  PathDescriptor& operator=(const PathDescriptor&) = delete;
  // Leaves -1 behind, so that only one of the two objects closes the descriptor.
  PathDescriptor(PathDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~PathDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The registry that a check is for, as every message names it.
struct Registry {
  // A reference, so the path must outlive this object; the functions below build it from their own
  // parameter.
  const std::string& path;
  RegistryAccess access;

  [[noreturn]] void Refuse(const std::string& problem) const {
    throw RegistryFailure(FailureStatus(access), CannotAccess(access) + " " + path + ": " + problem);
  }
};

std::string Reason(int error) { return std::strerror(error); }

std::string ModeText(mode_t mode) {
  char text[8];
  // The mask drops the file type: 0100664 becomes "0664".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why an entry cannot be trusted, or nothing when it can.
std::optional<std::string> OwnershipProblem(const struct stat& info) {
  const uid_t user = ::geteuid();
  if (info.st_uid != user && info.st_uid != 0) {
    return "belongs to user " + std::to_string(info.st_uid) + ", neither to the running user (" + std::to_string(user) +
           ") nor to root";
  }
  // One of the two bits is enough: 0664 and 0775 are refused, 0644 and 0755 pass. The sticky bit
  // makes no difference, so a directory of mode 1777 is refused too.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "can be written by group or others (mode " + ModeText(info.st_mode) + ")";
  }
  return std::nullopt;
}

struct stat StatusOf(const PathDescriptor& entry, const Registry& registry, const std::string& what) {
  struct stat info {};
  if (::fstat(entry.Get(), &info) != 0) registry.Refuse("cannot examine " + what + ": " + Reason(errno));
  return info;
}

void CheckOwnership(const struct stat& info, const Registry& registry, const std::string& what) {
  if (auto problem = OwnershipProblem(info)) registry.Refuse(what + " " + *problem);
}

// The directory, opened and checked; not open when it does not exist.
PathDescriptor OpenDirectory(const std::string& directory, const Registry& registry, const std::string& what) {
  // Without O_NOFOLLOW, a directory that is itself a link is followed, and the owner and mode
  // checked are those of the directory it leads to.
  PathDescriptor opened(AT_FDCWD, directory, O_DIRECTORY);
  if (!opened.IsOpen()) {
    // Left to the caller to judge: TrustedRegistryFile takes it as no registry yet,
    // CheckRegistryDirectory as a failure.
    if (errno == ENOENT) return opened;
    registry.Refuse("cannot open " + what + ": " + Reason(errno));
  }
  CheckOwnership(StatusOf(opened, registry, what), registry, what);
  return opened;
}

// What a lookup may find without being refused; CheckEntry raises a failure for other kinds, such
// as a directory or a socket.
enum class Entry { Missing, File, Link };

// Examines name inside the directory already checked, without following a link.
Entry CheckEntry(const PathDescriptor& directory, const std::string& name, const Registry& registry,
                 const std::string& what) {
  // Together with O_PATH, O_NOFOLLOW opens a link itself instead of failing, so that fstat can
  // tell it is one. The lookup goes through the descriptor, so it stays in the directory that was
  // checked even if its path is renamed.
  PathDescriptor entry(directory.Get(), name, O_NOFOLLOW);
  if (!entry.IsOpen()) {
    if (errno == ENOENT) return Entry::Missing;
    registry.Refuse("cannot open " + what + ": " + Reason(errno));
  }
  const struct stat info = StatusOf(entry, registry, what);
  // Must come before the ownership check: on Linux a link's own mode reads as 0777, which that
  // check would refuse.
  if (S_ISLNK(info.st_mode)) return Entry::Link;
  if (!S_ISREG(info.st_mode)) registry.Refuse(what + " is not a regular file");
  CheckOwnership(info, registry, what);
  return Entry::File;
}

struct Location {
  std::string directory;
  std::string name;
};

Location Split(const std::string& path) {
  const fs::path file(path);
  const std::string directory = file.parent_path().string();
  // "registry.db" gives "." and "registry.db"; "/a/b/" gives "/a/b" and an empty name.
  return {directory.empty() ? "." : directory, file.filename().string()};
}

std::string LinkText(const std::string& path) {
  std::string text(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  // readlink adds no NUL, so its result sets the length; on failure the text is empty, which
  // affects only the message.
  text.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  return text;
}

// Where the link at path leads in the end, every link on the way followed.
std::string LinkTarget(const Registry& registry) {
  struct Freer {
    void operator()(char* text) const { std::free(text); }
  };
  // Given no buffer, realpath allocates the text, which has to be released with free.
  const std::unique_ptr<char, Freer> target(::realpath(registry.path.c_str(), nullptr));
  if (target) return target.get();
  if (errno == ENOENT) {
    // A dangling link is a failure rather than a missing registry, so no writer goes on to create
    // a file for it.
    registry.Refuse("it is a symbolic link to " + LinkText(registry.path) + ", which does not exist");
  }
  registry.Refuse("cannot follow its symbolic link: " + Reason(errno));
}

}  // namespace

std::optional<std::string> TrustedRegistryFile(const std::string& path, RegistryAccess access) {
  const Registry registry{path, access};
  const Location location = Split(path);
  // Else the directory's own entry would be looked up by an empty name, and be missing.
  if (location.name.empty()) registry.Refuse("the path ends in /, so it names a directory, not a file");
  const PathDescriptor directory = OpenDirectory(location.directory, registry, "its directory " + location.directory);
  if (!directory.IsOpen()) return std::nullopt;
  switch (CheckEntry(directory, location.name, registry, "the file")) {
    case Entry::Missing: return std::nullopt;
    case Entry::File: return path;
    case Entry::Link: break;
  }
  const std::string target = LinkTarget(registry);
  const Location target_location = Split(target);
  const PathDescriptor target_directory = OpenDirectory(
      target_location.directory, registry, "the directory " + target_location.directory + " of its target");
  // realpath has just found the target and left no link in its path, so a missing entry or a link
  // here means that it was replaced since.
  if (!target_directory.IsOpen() ||
      CheckEntry(target_directory, target_location.name, registry, "its target " + target) != Entry::File) {
    registry.Refuse("its target " + target + " changed while it was checked");
  }
  // The resolved path, not the link: RegistryDatabase opens with SQLITE_OPEN_NOFOLLOW, which
  // refuses links.
  return target;
}

void CheckRegistryDirectory(const std::string& path, const std::string& directory, RegistryAccess access) {
  const Registry registry{path, access};
  // NewRegistryFile calls this once the directories are made, so a missing one is an error here.
  // The descriptor is closed at the end of the condition, as only the check is wanted.
  if (!OpenDirectory(directory, registry, "its directory " + directory).IsOpen()) {
    registry.Refuse("its directory " + directory + " does not exist");
  }
}

}  // namespace comrt::detail
