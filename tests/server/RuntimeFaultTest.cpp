// Faults of the runtime's creation path: each ends in a clear error for the
// caller, and nothing stays loaded or leaks.
#include "FaultClasses.h"
#include "ServerTestSupport.h"

#include <BinIntf.h>
#include <OneDBin2Ptr.h>
#include <comfw/ComError.h>
#include <comfw/CreateComObject.h>
#include <comrt/Creation.h>
#include <comrt/Guid.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using server_test::ApartmentScope;
using server_test::kFaultServer;
using server_test::kNoEntryPoint;
using server_test::kPackrill;
using server_test::RegisterClassPath;
using server_test::ScopedRegistry;

// Stands for a class that no server here provides; the cases register it with paths whose loading
// or answer must fail.
constexpr comrt::Guid Class_Broken{0x5A1E0003, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};

struct FaultCase {
  const char* name;
  // Registers the class to create; answers the path it registered.
  std::function<std::string(const ScopedRegistry&)> arrange;
  comrt::Guid clsid;
  comrt::HResult status;
  // Each part must occur somewhere in the message; order does not matter.
  std::vector<std::string> message_parts;  // besides the registered path

  friend void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }
};

// Registers while the file still exists and deletes it afterwards, which leaves a record that
// points to a missing library.
std::string RegisterDeletedCopyOfPackrill(const ScopedRegistry& registry) {
  const auto copy = registry.CopyLibrary(kPackrill, "gone/Packrill.so");
  EXPECT_EQ(server_test::CallEntryPoint(copy, "DllRegisterServer"), comrt::S_OK);
  std::filesystem::remove(copy);
  return copy.string();
}

std::string RegisterTextFile(const ScopedRegistry& registry) {
  const auto text = registry.Directory() / "NotALibrary.so";
  std::ofstream out(text);
  // Twenty lines of 47 characters make 940, more than an ELF header's 64 bytes. A file shorter
  // than the header would get another message from the loader than the "invalid ELF header" the
  // case expects. The stream is flushed when it is destroyed on return, before the creation reads
  // the file.
  for (int line = 0; line < 20; ++line) out << "plain text, long enough to be read as a header\n";
  RegisterClassPath(Class_Broken, text.string());
  return text.string();
}

// Registers no class: the registry file itself is overwritten, and its path is answered because
// the error has to name that file. The expected status is a read error, not that of an
// unregistered class.
std::string DamageRegistry(const ScopedRegistry& registry) {
  const auto file = registry.Directory() / "registry.db";
  std::ofstream out(file);
  for (int line = 0; line < 100; ++line) out << "not a database, whatever its name says\n";
  return file.string();
}

std::string RegisterCopyThatOthersMayWrite(const ScopedRegistry& registry) {
  const auto copy = registry.CopyLibrary(kPackrill, "shared/Packrill.so");
  // Adds the one permission bit and keeps the others, so the file's mode is the only thing that
  // differs from a library that loads.
  std::filesystem::permissions(copy, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  RegisterClassPath(Class_NextFit, copy.string());
  return copy.string();
}

// A copy of Packrill in a folder that anyone may write, reached through a
// link in the private folder when `linked`.
std::string RegisterCopyInAFolderOthersMayWrite(const ScopedRegistry& registry, bool linked) {
  const auto copy = registry.CopyLibrary(kPackrill, "open/Packrill.so");
  // Sets mode 0777, which the expected message quotes. The file's own permissions stay as they
  // were, so the refusal must come from the folder.
  std::filesystem::permissions(copy.parent_path(), std::filesystem::perms::all);
  std::filesystem::path registered = copy;
  if (linked) {
    // The link lies in the private folder and only its target in the open one. The message must
    // still name "/open", so the check has to follow the link rather than stop at the registered
    // path.
    registered = registry.Directory() / "Linked.so";
    std::filesystem::create_symlink(copy, registered);
  }
  RegisterClassPath(Class_NextFit, registered.string());
  return registered.string();
}

std::string RegisterPath(const comrt::Guid& clsid, const std::filesystem::path& library) {
  RegisterClassPath(clsid, library.string());
  return library.string();
}

// Each row gives the case's name, its arrangement, the class to create, the status and the message
// parts. The lambdas fit helpers with other parameters to the one signature of arrange, and they
// run only inside the test, when the registry exists. "(mode 0" is left open because the remaining
// digits depend on the permissions the copy started with.
const FaultCase kFaults[] = {
    {"DeletedLibrary",
     RegisterDeletedCopyOfPackrill,
     Class_NextFit,
     comrt::CO_E_DLLNOTFOUND,
     {"could not be loaded", "No such file"}},
    {"NotALibrary",
     RegisterTextFile,
     Class_Broken,
     comrt::CO_E_DLLNOTFOUND,
     {"could not be loaded", "invalid ELF header"}},
    {"NoDllGetClassObject",
     [](const ScopedRegistry&) { return RegisterPath(Class_Broken, kNoEntryPoint); },
     Class_Broken,
     comrt::CO_E_ERRORINDLL,
     {"has no entry point DllGetClassObject"}},
    {"ClassNotInServer",
     [](const ScopedRegistry&) { return RegisterPath(Class_Broken, kFaultServer); },
     Class_Broken,
     comrt::CLASS_E_CLASSNOTAVAILABLE,
     {"does not provide", comrt::GuidToString(Class_Broken)}},
    {"RelativePath",
     [](const ScopedRegistry&) { return RegisterPath(Class_Broken, "Packrill.so"); },
     Class_Broken,
     comrt::CO_E_DLLNOTFOUND,
     {"not an absolute path"}},
    {"DamagedRegistry", DamageRegistry, Class_NextFit, comrt::REGDB_E_READREGDB, {"Cannot read the registry"}},
    {"LibraryThatOthersMayWrite",
     RegisterCopyThatOthersMayWrite,
     Class_NextFit,
     comrt::E_ACCESSDENIED,
     {"is not loaded: anyone may write it (mode 0"}},
    {"LibraryInAFolderOthersMayWrite",
     [](const ScopedRegistry& r) { return RegisterCopyInAFolderOthersMayWrite(r, false); },
     Class_NextFit,
     comrt::E_ACCESSDENIED,
     {"is not loaded: anyone may replace it in ", "/open (mode 0777)"}},
    {"LinkIntoAFolderOthersMayWrite",
     [](const ScopedRegistry& r) { return RegisterCopyInAFolderOthersMayWrite(r, true); },
     Class_NextFit,
     comrt::E_ACCESSDENIED,
     {"is not loaded: anyone may replace it in ", "/open (mode 0777)"}},
    {"FactoryFails",
     [](const ScopedRegistry&) { return RegisterPath(Class_Refusing, kFaultServer); },
     Class_Refusing,
     comrt::E_UNEXPECTED,
     {}},
};

class RuntimeFault : public testing::TestWithParam<FaultCase> {};

TEST_P(RuntimeFault, EndsInAClearErrorAndLeavesNothingLoaded) {
  ScopedRegistry registry;
  // Kept outside the block because the last check needs it after the apartment has stopped.
  std::string path;
  {
    ApartmentScope apartment;
    path = GetParam().arrange(registry);
    try {
      comfw::CreateComObject(GetParam().clsid);
      ADD_FAILURE() << "the creation succeeded";
    } catch (const comfw::ComError& e) {
      const std::string message = e.what();
      EXPECT_EQ(e.Status(), GetParam().status) << message;
      for (const std::string& part : GetParam().message_parts) {
        EXPECT_NE(message.find(part), std::string::npos) << "\"" << part << "\" not in: " << message;
      }
      // E_UNEXPECTED marks the one case in which the server's own factory fails. Its message must
      // reach the caller word for word, with no path added; in every other case the runtime's
      // message has to name the registered path.
      if (GetParam().status != comrt::E_UNEXPECTED) {
        EXPECT_NE(message.find(path), std::string::npos) << message;
      } else {
        EXPECT_EQ(message, kRefusalMessage);
      }
    }
  }
  // In the FactoryFails and ClassNotInServer cases the library did load before the failure, so
  // this shows that the stop unloaded it again.
  EXPECT_FALSE(server_test::IsLoaded(kFaultServer));
  EXPECT_FALSE(server_test::IsLoaded(path));
}

INSTANTIATE_TEST_SUITE_P(Creation, RuntimeFault, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RuntimeFaults, AnInterfaceTheObjectLacksIsRefusedAndTheObjectFreed) {
  ScopedRegistry registry;
  ApartmentScope apartment;
  RegisterClassPath(Class_Bare, kFaultServer.string());

  // Non-null at first, so that the null check shows the refused call cleared the caller's pointer.
  void* packer = &registry;
  EXPECT_EQ(comrt::CoCreateInstance(Class_Bare, nullptr, IID_IOneDBin2, &packer), comrt::E_NOINTERFACE);
  EXPECT_EQ(packer, nullptr);
  EXPECT_EQ(server_test::TakeErrorMessage(), "Objects of Class " + comrt::GuidToString(Class_Bare) +
                                                 " do not provide the interface " + comrt::GuidToString(IID_IOneDBin2));

  // This creation succeeds because it does not ask for IOneDBin2; the cast asks for it and throws.
  auto bare = comfw::CreateComObject(Class_Bare);
  EXPECT_THROW(OneDBin2Ptr::Cast(bare), comfw::EIntfCastError);
  // bare still holds its object after the failed cast, hence S_FALSE. Once it is released the
  // answer must turn to S_OK; a reference leaked by the refused creation or by the cast would keep
  // it at S_FALSE.
  EXPECT_EQ(server_test::CallEntryPoint(kFaultServer, "DllCanUnloadNow"), comrt::S_FALSE);
  bare.Reset();
  EXPECT_EQ(server_test::CallEntryPoint(kFaultServer, "DllCanUnloadNow"), comrt::S_OK);
}

TEST(RuntimeFaults, ANullAnswerPlaceIsRefused) {
  ScopedRegistry registry;
  ApartmentScope apartment;
  // The private registry has no class registered here, so E_POINTER rather than an unregistered
  // class also shows that the answer place is checked before the lookup.
  EXPECT_EQ(comrt::CoCreateInstance(Class_NextFit, nullptr, IID_IOneDBin2, nullptr), comrt::E_POINTER);
  EXPECT_EQ(comrt::CoGetClassObject(Class_NextFit, comrt::IID_IClassFactory, nullptr), comrt::E_POINTER);
}

}  // namespace
