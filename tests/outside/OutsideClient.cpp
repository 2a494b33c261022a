/*
 * Runs comreg as a child process and builds on it a fixture that registers Packrill before each
 * test. After the test the fixture has the runtime drop unused libraries, then asks the dynamic
 * loader whether Packrill is still mapped, so a packer that is still held fails the test.
 */
#include "OutsideClient.h"

#include <comfw/WideString.h>
#include <comrt/Creation.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace outside {

int RunComreg(const std::vector<std::string>& args) {
  std::vector<std::string> words{COMREG_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool IsLoaded(const std::filesystem::path& library) {
  // RTLD_NOLOAD gives a handle only when the library is already mapped; that handle counts as a
  // reference, so it is closed again at once.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

std::string TakeMessage() { return comfw::WideString::Attach(comrt::TakeErrorInfo()).ToNarrow(); }

void RegisteredPackrill::SetUp() { ASSERT_EQ(RunComreg({"register", kPackrill.string()}), 0); }

void RegisteredPackrill::TearDown() {
  comrt::CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(kPackrill)) << "a packer or a factory was not released";
}

comfw::ComPtr<IOneDBin2> RegisteredPackrill::Create(const comrt::Guid& clsid) {
  comfw::ComPtr<IOneDBin2> packer;
  const comrt::HResult status = comrt::CoCreateInstance(clsid, nullptr, IID_IOneDBin2, packer.Out());
  EXPECT_EQ(status, comrt::S_OK) << TakeMessage();
  return packer;
}

}  // namespace outside
