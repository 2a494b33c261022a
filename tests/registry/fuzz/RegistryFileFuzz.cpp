// Arbitrary bytes as the registry file: every operation of the store must
// answer a status, never crash or hang. Half of the inputs are taken as
// byte patches on a real registry file, which reach deeper into SQLite's
// handling of damaged pages than random bytes do.
#include <comrt/ErrorInfo.h>
#include <comrt/Registry.h>
#include <comrt/WideAlloc.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// The directory of the file, removed when the fuzzer exits.
struct FuzzDirectory {
  fs::path path;
  ~FuzzDirectory() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
  }
};

FuzzDirectory directory;
fs::path registry_file;
std::string valid_image;

void Forget() { comrt::SysFreeString(comrt::TakeErrorInfo()); }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& content) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(registry_file.string() + suffix);
  std::ofstream(registry_file, std::ios::binary) << content;
  // The registry is used only when it is its owner's alone.
  fs::permissions(registry_file, fs::perms::owner_read | fs::perms::owner_write);
}

// A registry as a server leaves it, to patch.
std::string MakeValidImage() {
  std::vector<comrt::RegistryRecord> records;
  for (int i = 0; i < 40; ++i) {
    const std::string key = "CLSID\\{" + std::to_string(i) + "}";
    records.push_back({key, "", "Description " + std::to_string(i)});
    records.push_back({key + "\\InprocServer32", "ThreadingModel", "Apartment"});
  }
  comrt::RegistryWrite(records);
  Forget();
  return ReadAll(registry_file);
}

// Pairs of a two-byte offset and a byte value, applied to the valid image.
std::string Patched(const std::uint8_t* data, std::size_t size) {
  std::string image = valid_image;
  for (std::size_t i = 0; i + 2 < size && !image.empty(); i += 3) {
    image[(std::size_t(data[i]) << 8 | data[i + 1]) % image.size()] = static_cast<char>(data[i + 2]);
  }
  return image;
}

void RunEveryOperation() {
  std::vector<comrt::RegistryRecord> records;
  std::string data;
  comrt::RegistryList(records);
  Forget();
  comrt::RegistryRead("CLSID\\{1}", "", data);
  Forget();
  comrt::RegistryWrite({{"CLSID\\{1}\\InprocServer32", "", "/fuzz.so"}, {"Fuzz.Class", "", "fuzz"}});
  Forget();
  comrt::RegistryDeleteTrees({"CLSID\\{2}", "Fuzz.Class"});
  Forget();
  comrt::RegistryList(records);
  Forget();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "registry-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  directory.path = pattern;
  registry_file = directory.path / "registry.db";
  setenv("COMRT_REGISTRY", registry_file.c_str(), 1);
  valid_image = MakeValidImage();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool patch = data[0] % 2 == 1;
  WriteAll(patch ? Patched(data + 1, size - 1) : std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  RunEveryOperation();
  return 0;
}
