// Where the registry file lives, and making that place on first write.
#pragma once

#include "RegistryFailure.h"

#include <string>
#include <vector>

namespace comrt::detail {

// $COMRT_REGISTRY, else ${XDG_DATA_HOME:-$HOME/.local/share}/comrt/registry.db.
// Raises a failure when neither variable is set and there is no home directory.
std::string LocateRegistry(RegistryAccess access);

// A registry file made for its first write, with the directories that lead
// to it: the missing directories of the path (mode 0700) and the file itself
// (mode 0600), so that only its owner can read the registry. What it made is
// removed again unless it is kept, so that a first write that cannot even
// open the file leaves nothing behind. A file that appeared meanwhile is
// left as it was found.
class NewRegistryFile {
 public:
  // Raises a failure when the directory that is to hold the file may not, or
  // when something cannot be made.
  explicit NewRegistryFile(const std::string& path);
  void Keep() { made_.Forget(); }

 private:
  struct Made {
    Made() = default;
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    ~Made();
    void Forget() { entries.clear(); }
    std::vector<std::string> entries;  // in the order made
  };
  void MakeDirectory(const std::string& directory);
  void MakeMissingDirectories(const std::string& directory);
  void MakeFile(const std::string& path);

  Made made_;
};

}  // namespace comrt::detail
