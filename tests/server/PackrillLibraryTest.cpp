// What the built Packrill.so shows from outside: its exports and its type
// library.
#include "ServerTestSupport.h"

#include <Packrill_TLB.h>
#include <comrt/Guid.h>
#include <comrt/Status.h>
#include <comrt/TypeLib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

namespace {

std::string RunAndRead(const std::string& command) {
  // pclose is the deleter, so the pipe is closed on every way out; unique_ptr does not call it
  // when popen answered null. The empty text then makes the caller's comparison fail.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, read);
  return output;
}

// The names in `nm` output lines such as "0000000000002a90 T DllCanUnloadNow".
std::set<std::string> SymbolNames(const std::string& listing) {
  // Reads three words per symbol, so it relies on nm listing defined symbols only: an undefined
  // one has no address and would shift every later name.
  std::set<std::string> names;
  std::istringstream lines(listing);
  std::string address, kind, name;
  while (lines >> address >> kind >> name) names.insert(name);
  return names;
}

// Comparing the whole set catches an extra exported symbol as well as a missing one.
TEST(PackrillLibrary, ExportsTheFourEntryPointsOnly) {
  const std::string listing =
      RunAndRead(std::string(NM_PROGRAM) + " -D --defined-only '" + server_test::kPackrill.string() + "'");
  EXPECT_EQ(SymbolNames(listing),
            (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}))
      << listing;
}

TEST(PackrillLibrary, CarriesItsTypeLibrary) {
  comrt::TypeLibAttributes library;
  ASSERT_EQ(comrt::ReadTypeLib(server_test::kPackrill.string(), library), comrt::S_OK)
      << server_test::TakeErrorMessage();
  EXPECT_EQ(library.name, "Packrill");
  EXPECT_EQ(library.help_string, "Packrill Library");
  // The identifier is compared as literal text and then with the header's constant, as the
  // versions are with numbers and constants, so a change made in both library and header still
  // fails.
  EXPECT_EQ(comrt::GuidToString(library.libid), "{7856B7E4-EF75-11D2-B3AB-0040F67455FE}");
  EXPECT_EQ(library.libid, LIBID_Packrill);
  EXPECT_EQ(library.major_version, 1);
  EXPECT_EQ(library.minor_version, 0);
  EXPECT_EQ(library.major_version, PackrillMajorVersion);
  EXPECT_EQ(library.minor_version, PackrillMinorVersion);
  EXPECT_EQ(library.lcid, 0x0409u);
  EXPECT_EQ(library.syskind, comrt::SysKind::Win32);
  EXPECT_EQ(library.type_info_count, 0);
}

}  // namespace
