/*
 * Gives tests scratch state that undoes itself: constructors set up a directory, an environment
 * variable or the runtime, and the matching destructors put things back.
 */
#include "TestEnvironment.h"

#include <comfw/WideString.h>
#include <comrt/Apartment.h>
#include <comrt/ErrorInfo.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace test_support {

namespace fs = std::filesystem;

TempDirectory::TempDirectory() {
  // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
  // the real path.
  std::string pattern = (fs::temp_directory_path() / "packrill-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Rights are added before the iterator steps on, because that step opens the directory just
    // visited and would fail on one the owner cannot read.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// directory_ is declared before variable_, so its path exists here, and at the end the variable is
// restored before the directory goes.
ScopedRegistry::ScopedRegistry() : variable_("COMRT_REGISTRY", (directory_.Path() / "registry.db").string()) {}

fs::path ScopedRegistry::CopyLibrary(const fs::path& library, const fs::path& relative) const {
  const fs::path copy = Directory() / relative;
  fs::create_directories(copy.parent_path());
  fs::copy_file(library, copy, fs::copy_options::overwrite_existing);
  return copy;
}

std::string TakeErrorMessage() { return comfw::WideString::Attach(comrt::TakeErrorInfo()).ToNarrow(); }

ApartmentScope::ApartmentScope() { comrt::CoInitialize(); }
ApartmentScope::~ApartmentScope() { comrt::CoUninitialize(); }

}  // namespace test_support
