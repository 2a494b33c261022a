/*
 * Exercises the registry's read, write, list and delete calls and the lookup of its file path.
 * Those calls take no path, so each test first points the registry at a temporary place, through
 * ScopedRegistry or environment variables, and must keep that object alive while it uses the
 * registry. WriteKeys fills the registry, the call under test runs, and ListRegistry, often
 * reduced by Keys, shows what is left. Three parameterized suites run one body over tables of
 * cases: tree deletion, file location and refused records.
 */
#include "RegistryTestSupport.h"

#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using comrt::RegistryRecord;
using registry_test::ListRegistry;
using registry_test::ScopedEnvironment;
using registry_test::ScopedRegistry;
using registry_test::TakeErrorMessage;

// Keeps the order of the listing and repeats a key once for each of its values, so tests that
// compare the result unsorted also check the listing order.
std::vector<std::string> Keys(const std::vector<RegistryRecord>& records) {
  std::vector<std::string> keys;
  for (const RegistryRecord& record : records) keys.push_back(record.key);
  return keys;
}

// Gives each key one default value, such as "data of Key" for "Key", all in a single write. A
// failed ASSERT leaves only this helper: the calling test is marked failed but runs on.
void WriteKeys(const std::vector<std::string>& keys) {
  std::vector<RegistryRecord> records;
  for (const std::string& key : keys) records.push_back({key, "", "data of " + key});
  ASSERT_EQ(comrt::RegistryWrite(records), comrt::S_OK) << TakeErrorMessage();
}

mode_t ModeOf(const fs::path& path) {
  // Zeroed first, so that a failed stat yields mode 0. The mask below drops the file type bits: a
  // regular file's 0100600 becomes 0600.
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(RegistryStore, AMissingFileIsAnEmptyRegistryAndReadingOrDeletingDoesNotCreateIt) {
  ScopedRegistry registry;
  EXPECT_TRUE(ListRegistry().empty());
  // Starts non-empty to show that a read that finds nothing clears the output instead of leaving
  // the old text.
  std::string data = "stale";
  EXPECT_EQ(comrt::RegistryRead("CLSID\\{X}", "", data), comrt::S_FALSE);
  EXPECT_EQ(data, "");
  EXPECT_EQ(comrt::RegistryDeleteTrees({"CLSID"}), comrt::S_OK);
  EXPECT_EQ(comrt::RegistryWrite({}), comrt::S_OK);
  // Has to come after the calls above, since it shows that none of them created the file.
  EXPECT_FALSE(fs::exists(registry.File()));
  EXPECT_EQ(comrt::RegistryPath(), registry.File().string());
}

TEST(RegistryStore, AnEmptyFileIsAnEmptyRegistryUntilWritten) {
  ScopedRegistry registry;
  registry_test::WriteFile(registry.File(), "");
  EXPECT_TRUE(ListRegistry().empty());
  WriteKeys({"Key"});
  EXPECT_EQ(ListRegistry().size(), 1u);
}

TEST(RegistryStore, RecordsAreListedByKeyThenNameAndAWriteReplacesTheValue) {
  ScopedRegistry registry;
  // Written out of order, so the expected listing cannot come from insertion order.
  ASSERT_EQ(comrt::RegistryWrite(
                {{"B\\Sub", "", "b-sub"}, {"A", "Zeta", "a-zeta"}, {"A", "", "a-default"}, {"A", "Alpha", "a-alpha"}}),
            comrt::S_OK);
  // "a" with "zeta" matches the stored "A" with "Zeta", so four records remain, not five, and the
  // listing shows the newer spelling. That record still sorts before "B\Sub", although a plain
  // byte comparison would put "a" after "B".
  ASSERT_EQ(comrt::RegistryWrite({{"A", "Alpha", "replaced"}, {"a", "zeta", "replaced too"}}), comrt::S_OK);
  const std::vector<RegistryRecord> expected{
      {"A", "", "a-default"}, {"A", "Alpha", "replaced"}, {"a", "zeta", "replaced too"}, {"B\\Sub", "", "b-sub"}};
  EXPECT_EQ(ListRegistry(), expected);
  std::string data;
  EXPECT_EQ(comrt::RegistryRead("A", "", data), comrt::S_OK);
  EXPECT_EQ(data, "a-default");
  EXPECT_EQ(comrt::RegistryRead("A", "Missing", data), comrt::S_FALSE);
  EXPECT_EQ(comrt::RegistryRead("B", "", data), comrt::S_FALSE) << "a parent key holds no value of its own";
}

TEST(RegistryStore, KeysAndValueNamesAreFoundInAnyCaseAndTextIsKeptExactly) {
  ScopedRegistry registry;
  // The non-ASCII letters, the space and the tab must all come back byte for byte.
  const std::string path = "/opt/servers/Ünïcode dir/Packrill.so\ttab";
  ASSERT_EQ(comrt::RegistryWrite(
                {{"CLSID\\{7856B7E2-EF75-11D2-B3AB-0040F67455FE}\\InprocServer32", "ThreadingModel", "Apartment"},
                 {"CLSID\\{7856B7E2-EF75-11D2-B3AB-0040F67455FE}\\InprocServer32", "", path}}),
            comrt::S_OK);
  std::string data;
  EXPECT_EQ(
      comrt::RegistryRead("clsid\\{7856b7e2-ef75-11d2-b3ab-0040f67455fe}\\inprocserver32", "threadingmodel", data),
      comrt::S_OK);
  EXPECT_EQ(data, "Apartment");
  EXPECT_EQ(comrt::RegistryRead("CLSID\\{7856B7E2-EF75-11D2-B3AB-0040F67455FE}\\InprocServer32", "", data),
            comrt::S_OK);
  EXPECT_EQ(data, path);
  // The default value comes first because its empty name sorts before "ThreadingModel". Its key
  // keeps the spelling it was written with, whatever case the lookups used.
  EXPECT_EQ(ListRegistry().front().key, "CLSID\\{7856B7E2-EF75-11D2-B3AB-0040F67455FE}\\InprocServer32");
}

// The keys in kept and gone are stored together before removed is deleted. Listing gone separately
// shows what a case expects to lose.
struct TreeCase {
  const char* removed;
  std::vector<std::string> kept;
  std::vector<std::string> gone;
};

class RegistryTreeDelete : public testing::TestWithParam<TreeCase> {};

TEST_P(RegistryTreeDelete, RemovesTheKeyAndWhatIsBelowItOnly) {
  ScopedRegistry registry;
  const TreeCase& tree = GetParam();
  std::vector<std::string> all = tree.kept;
  all.insert(all.end(), tree.gone.begin(), tree.gone.end());
  WriteKeys(all);
  ASSERT_EQ(comrt::RegistryDeleteTrees({tree.removed}), comrt::S_OK) << TakeErrorMessage();
  // Both sides are sorted because a case may list its keys in any order. A key of gone that
  // survived would make left differ from kept, so gone needs no check of its own.
  std::vector<std::string> kept = tree.kept;
  std::vector<std::string> left = Keys(ListRegistry());
  std::sort(kept.begin(), kept.end());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, kept);
}

// A key belongs to the tree when it equals the removed key or continues it with a backslash: "A\B"
// takes "A\B\C" but not "A\BC". Underscore, percent and quote have special meaning in SQL and must
// count as plain text here; as LIKE patterns, "A_" would also match "AB" and "A%" would match
// "AXY". Deleting a key that is absent succeeds and removes nothing.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, RegistryTreeDelete,
    testing::Values(TreeCase{"A\\B", {"A", "A\\BC", "A\\C\\B", "AB", "A\\B C"}, {"A\\B", "A\\B\\C", "A\\B\\C\\D"}},
                    TreeCase{"a\\b", {"A\\BC"}, {"A\\B", "A\\b\\C"}},
                    TreeCase{"A_", {"AB", "AB\\C", "A_B"}, {"A_", "A_\\C"}},
                    TreeCase{"A%", {"AXY", "A%B"}, {"A%", "A%\\C"}}, TreeCase{"A'", {"A", "A''"}, {"A'", "A'\\x"}},
                    TreeCase{"Missing", {"A", "Miss", "Missing2"}, {}}));

TEST(RegistryStore, SeveralTreesGoInOneCall) {
  ScopedRegistry registry;
  WriteKeys({"CLSID\\{1}", "CLSID\\{1}\\ProgID", "CLSID\\{2}", "Server.One", "Server.One\\Clsid", "Server.Two"});
  ASSERT_EQ(comrt::RegistryDeleteTrees({"CLSID\\{1}", "Server.One"}), comrt::S_OK);
  EXPECT_EQ(Keys(ListRegistry()), (std::vector<std::string>{"CLSID\\{2}", "Server.Two"}));
}

TEST(RegistryStore, TheFirstWriteMakesOnlyTheOwnerAbleToReadTheRegistry) {
  registry_test::TempDirectory home;
  // Neither "made" nor "deeper" exists yet, so the write has to create both. With a umask of 022,
  // default creation would give directories 0755 and files 0644, which the checks below would
  // reject.
  const fs::path file = home.Path() / "made" / "deeper" / "registry.db";
  ScopedEnvironment variable("COMRT_REGISTRY", file.string());
  WriteKeys({"Key"});
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(home.Path() / "made"), 0700u);
  EXPECT_EQ(ModeOf(home.Path() / "made" / "deeper"), 0700u);
  EXPECT_EQ(ModeOf(home.Path()), 0700u) << "an existing directory keeps its mode";
}

TEST(RegistryStore, ALinkToAFileOfTheUsersOwnIsFollowedAndStaysALink) {
  ScopedRegistry registry;
  const fs::path target = registry.Directory() / "kept" / "real.db";
  fs::create_directory(target.parent_path());
  fs::permissions(target.parent_path(), fs::perms::owner_all);
  {
    // Fills the target under its own path. The block ends before the link is made, so the next
    // write goes by the link's path.
    ScopedEnvironment at_target("COMRT_REGISTRY", target.string());
    WriteKeys({"Before"});
  }
  fs::create_symlink(target, registry.File());
  WriteKeys({"Through"});
  EXPECT_EQ(Keys(ListRegistry()), (std::vector<std::string>{"Before", "Through"}));
  // A write that put a new file in place of the path would have turned the link into a regular
  // file.
  EXPECT_TRUE(fs::is_symlink(registry.File()));
  // Reads the target directly, to show that the second write reached it and not some other file.
  ScopedEnvironment at_target("COMRT_REGISTRY", target.string());
  EXPECT_EQ(Keys(ListRegistry()), (std::vector<std::string>{"Before", "Through"}));
}

struct LocationCase {
  const char* name;
  std::optional<std::string> comrt_registry;
  std::optional<std::string> xdg_data_home;  // relative to the temporary home when not absolute
  // Tells whether the test puts the home directory in front of xdg_data_home; it has no effect
  // when that is nullopt.
  bool xdg_absolute;
  const char* expected;  // below the temporary home
};

class RegistryLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(RegistryLocation, FollowsTheVariablesAndFallsBackToTheHomeDirectory) {
  const LocationCase& location = GetParam();
  registry_test::TempDirectory home;
  const auto in_home = [&](const std::string& relative) { return (home.Path() / relative).string(); };
  // All three variables are controlled in every case, so the settings of whoever runs the tests
  // cannot change the result.
  ScopedEnvironment home_variable("HOME", home.Path().string());
  ScopedEnvironment registry_variable(
      "COMRT_REGISTRY", location.comrt_registry ? std::optional(in_home(*location.comrt_registry)) : std::nullopt);
  ScopedEnvironment xdg_variable(
      "XDG_DATA_HOME", location.xdg_data_home ? std::optional(location.xdg_absolute ? in_home(*location.xdg_data_home)
                                                                                    : *location.xdg_data_home)
                                              : std::nullopt);
  EXPECT_EQ(comrt::RegistryPath(), in_home(location.expected));
  WriteKeys({"Key"});
  EXPECT_TRUE(fs::exists(in_home(location.expected)));
}

// COMRT_REGISTRY wins even when XDG_DATA_HOME is set too. An absolute XDG_DATA_HOME comes next,
// and a relative one is passed over as if it were unset, which leads to .local/share below HOME.
INSTANTIATE_TEST_SUITE_P(
    Variables, RegistryLocation,
    testing::Values(LocationCase{"Explicit", "own.db", "data", true, "own.db"},
                    LocationCase{"XdgDataHome", std::nullopt, "data", true, "data/comrt/registry.db"},
                    LocationCase{"RelativeXdgIgnored", std::nullopt, "relative", false,
                                 ".local/share/comrt/registry.db"},
                    LocationCase{"HomeOnly", std::nullopt, std::nullopt, false, ".local/share/comrt/registry.db"}),
    [](const testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

struct BadRecordCase {
  const char* name;
  RegistryRecord record;
  const char* message_part;
};

class RegistryBadRecord : public testing::TestWithParam<BadRecordCase> {};

TEST_P(RegistryBadRecord, IsRefusedAndTheWholeWriteChangesNothing) {
  ScopedRegistry registry;
  WriteKeys({"Existing"});
  const BadRecordCase& bad = GetParam();
  // The valid record stands before the bad one, so a writer that stored records one at a time
  // would leave "Good" behind and fail the last check.
  EXPECT_EQ(comrt::RegistryWrite({{"Good", "", "good"}, bad.record}), comrt::E_INVALIDARG);
  EXPECT_NE(TakeErrorMessage().find(bad.message_part), std::string::npos);
  EXPECT_EQ(Keys(ListRegistry()), std::vector<std::string>{"Existing"});
}

using namespace std::string_literals;
// The s suffix keeps text after a NUL: "A\0B"s has three characters, while the plain literal would
// convert to the valid key "A". HugeData is 1048577 bytes, one more than 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    Records, RegistryBadRecord,
    testing::Values(BadRecordCase{"EmptyKey", {"", "", "x"}, "Invalid registry key"},
                    BadRecordCase{"LeadingBackslash", {"\\A", "", "x"}, "Invalid registry key"},
                    BadRecordCase{"TrailingBackslash", {"A\\", "", "x"}, "Invalid registry key"},
                    BadRecordCase{"EmptyKeyName", {"A\\\\B", "", "x"}, "Invalid registry key"},
                    BadRecordCase{"NulInKey", {"A\0B"s, "", "x"}, "key holds a NUL"},
                    BadRecordCase{"NulInName", {"A", "N\0"s, "x"}, "value name holds a NUL"},
                    BadRecordCase{"NulInData", {"A", "", "x\0y"s}, "value holds a NUL"},
                    BadRecordCase{"HugeData", {"A", "", std::string((1 << 20) + 1, 'x')}, "longer than 1 MiB"}),
    [](const testing::TestParamInfo<BadRecordCase>& info) { return std::string(info.param.name); });

TEST(RegistryStore, BadKeysAreRefusedForReadingAndDeletingToo) {
  ScopedRegistry registry;
  WriteKeys({"A", "A\\B"});
  std::string data;
  EXPECT_EQ(comrt::RegistryRead("A\\", "", data), comrt::E_INVALIDARG);
  // The valid "A\B" comes before the empty key, so the call must check its whole list before it
  // deletes anything.
  EXPECT_EQ(comrt::RegistryDeleteTrees({"A\\B", ""}), comrt::E_INVALIDARG);
  EXPECT_NE(TakeErrorMessage().find("Invalid registry key"), std::string::npos);
  EXPECT_EQ(ListRegistry().size(), 2u) << "nothing of a refused call is deleted";
}

}  // namespace
