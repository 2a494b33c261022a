/*
 * Registers Packrill through the comreg program and compares the whole registry with a list of
 * records built here by hand. Each test works in a scoped registry, and an equal comparison of the
 * full listing also catches records too many, not just missing ones. The expected list depends on
 * the library's path and on the server name in front of each class name, so the same builder
 * serves the library itself and copies of it under other names. Registering comes first, then the
 * comparison, then unregistering, which must leave the registry empty.
 */
#include "RegistryTestSupport.h"

#include <comrt/Registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using comrt::RegistryRecord;
using registry_test::ExpectComregSucceeds;
using registry_test::ListedByComreg;
using registry_test::ScopedRegistry;

const fs::path kPackrill = PACKRILL_LIBRARY;

struct StrategyClass {
  const char* clsid;
  const char* class_name;
  const char* description;
};

// Written out by hand and not taken from the library, so a changed identifier, name or description
// in the library fails the tests.
constexpr StrategyClass kStrategies[] = {
    {"{7856B7E2-EF75-11D2-B3AB-0040F67455FE}", "NextFit", "Next Fit algorithm"},
    {"{E97BFEF7-F664-11D2-9099-0040F6741DE2}", "FirstFit", "First Fit algorithm"},
    {"{E97BFEF8-F664-11D2-9099-0040F6741DE2}", "BestFit", "Best Fit algorithm"},
};

// The six records of each strategy, ordered as `comreg list` prints them.
std::vector<RegistryRecord> PackrillRecords(const std::string& server, const fs::path& library) {
  std::vector<RegistryRecord> records;
  for (const StrategyClass& strategy : kStrategies) {
    const std::string class_key = std::string("CLSID\\") + strategy.clsid;
    const std::string prog_id = server + "." + strategy.class_name;
    records.insert(records.end(), {{class_key, "", strategy.description},
                                   {class_key + "\\InprocServer32", "", library.string()},
                                   {class_key + "\\InprocServer32", "ThreadingModel", "Apartment"},
                                   {class_key + "\\ProgID", "", prog_id},
                                   {prog_id, "", strategy.description},
                                   {prog_id + "\\Clsid", "", strategy.clsid}});
  }
  // The records are built strategy by strategy, but the listing runs by key, then by value name.
  // So Packrill.BestFit comes before Packrill.NextFit although Next Fit is built first, and a
  // key's unnamed value comes before its ThreadingModel.
  std::sort(records.begin(), records.end(), [](const RegistryRecord& a, const RegistryRecord& b) {
    return std::tie(a.key, a.name) < std::tie(b.key, b.name);
  });
  return records;
}

TEST(PackrillRegistration, WritesTheEighteenRecordsOnceHoweverOftenItIsRegistered) {
  ScopedRegistry registry;
  ExpectComregSucceeds({"register", kPackrill.string()});
  // The registry must hold an absolute path, even if the build names the library by a relative
  // one.
  const std::vector<RegistryRecord> expected = PackrillRecords("Packrill", fs::absolute(kPackrill));
  // Three strategies with six records each.
  ASSERT_EQ(expected.size(), 18u);
  EXPECT_EQ(ListedByComreg(), expected);
  ExpectComregSucceeds({"register", kPackrill.string()});
  EXPECT_EQ(ListedByComreg(), expected);
  ExpectComregSucceeds({"unregister", kPackrill.string()});
  EXPECT_EQ(ListedByComreg(), std::vector<RegistryRecord>{});
}

TEST(PackrillRegistration, ACopyNamedOtherAndAPathWithABlankRegisterUnderTheirFileNames) {
  ScopedRegistry registry;
  for (const fs::path relative : {"Other.so", "with blank/Packrill.so"}) {
    const fs::path copy = registry.Directory() / relative;
    fs::create_directories(copy.parent_path());
    fs::copy_file(kPackrill, copy);
    ExpectComregSucceeds({"register", copy.string()});
    // The server name is the file name without its extension: Other.so gives Other.NextFit, while
    // the copy in the directory with a blank still gives Packrill.NextFit.
    EXPECT_EQ(ListedByComreg(), PackrillRecords(copy.stem().string(), copy)) << copy;
    // Both copies hold the same classes, so the first must go before the second is registered; the
    // list is compared whole.
    ExpectComregSucceeds({"unregister", copy.string()});
    EXPECT_EQ(ListedByComreg(), std::vector<RegistryRecord>{}) << copy;
  }
}

}  // namespace
