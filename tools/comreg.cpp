// comreg: registers, unregisters and lists the component servers of the
// per-user registry.
#include <PrintableText.h>
#include <comfw/ComError.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kUsage =
    "Usage: comreg register LIBRARY\n"
    "       comreg unregister LIBRARY\n"
    "       comreg list\n"
    "\n"
    "register    loads the server library and calls its DllRegisterServer\n"
    "unregister  loads the server library and calls its DllUnregisterServer\n"
    "list        prints every record of the registry, one per line, as\n"
    "            KEY<TAB>NAME<TAB>DATA, ordered by key and name; NAME is @ for\n"
    "            a key's default value (\\x40 for a value named @). Control\n"
    "            characters, bidirectional controls and bytes that are not\n"
    "            UTF-8 inside a field are written as \\xHH, byte by byte.\n"
    "\n"
    "The registry is the file $COMRT_REGISTRY, or else\n"
    "${XDG_DATA_HOME:-$HOME/.local/share}/comrt/registry.db. It is used only\n"
    "when it and its directory belong to you (or to root) and neither can be\n"
    "written by group or others; a symbolic link is followed and its target\n"
    "checked alike.\n"
    "Exit status: 0 on success, 1 when the operation fails, 2 for a usage error.\n";

// A server's own words among them, and a path as it was given.
int Fail(const std::string& message) {
  std::cerr << "comreg: " << PrintableText(message) << '\n';
  return kFailure;
}

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// Loads the library and calls one of its parameterless entry points.
int CallEntryPoint(const std::string& library, const char* entry_point) {
  std::error_code error;
  const std::string path = std::filesystem::absolute(library, error).string();
  // The loader would wait for ever to read a named pipe.
  if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error)) {
    return Fail("Cannot load " + path + ": it is not a regular file");
  }
  dlerror();
  LibraryHandle handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) return Fail("Cannot load " + path + ": " + dlerror());
  void* symbol = dlsym(handle.get(), entry_point);
  if (symbol == nullptr) return Fail(path + " is not a component server: it has no " + entry_point);
  auto call = reinterpret_cast<comrt::DllRegisterServerFn>(symbol);
  const comrt::HResult status = call();
  if (comrt::Failed(status)) return Fail(comfw::FailureMessage(status));
  return kSuccess;
}

// The default value shows as "@"; a value named "@" itself must not pass for it.
std::string ShownName(const std::string& name) {
  if (name.empty()) return "@";
  return name == "@" ? "\\x40" : PrintableText(name);
}

int List() {
  std::vector<comrt::RegistryRecord> records;
  const comrt::HResult status = comrt::RegistryList(records);
  if (comrt::Failed(status)) return Fail(comfw::FailureMessage(status));
  for (const comrt::RegistryRecord& record : records) {
    std::cout << PrintableText(record.key) << '\t' << ShownName(record.name) << '\t' << PrintableText(record.data)
              << '\n';
  }
  std::cout.flush();
  return std::cout ? kSuccess : Fail("Cannot write the list to standard output");
}

int UsageError(const std::string& message) {
  std::cerr << "comreg: " << message << "\n\n" << kUsage;
  return kUsageError;
}

int Run(int argc, char** argv) {
  // Past a file-size limit a write then fails with an error that the
  // registry reports, after rolling the change back, instead of the signal
  // ending comreg in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given");
  const std::string_view command = args.front();
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return kSuccess;
  }
  const std::size_t operands = args.size() - 1;
  if (command == "list") {
    return operands == 0 ? List() : UsageError("list takes no operand");
  }
  if (command == "register" || command == "unregister") {
    if (operands != 1) return UsageError(std::string(command) + " takes exactly one LIBRARY");
    // The loader takes an empty name for the program itself.
    if (args[1].empty()) return UsageError(std::string(command) + " takes a LIBRARY, not an empty name");
    return CallEntryPoint(std::string(args[1]), command == "register" ? "DllRegisterServer" : "DllUnregisterServer");
  }
  return UsageError("unknown command \"" + std::string(command) + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Where even the message cannot be composed: written without memory.
    std::fputs("comreg: Not enough memory\n", stderr);
    return kFailure;
  }
}
