/*
 * Runs the comreg command and checks its exit status, its output and the records it leaves. A test
 * that touches the registry first makes a ScopedRegistry, which comreg and the in-process comrt
 * calls then share. Starting records go in through comrt::RegistryWrite, comreg acts on them, and
 * the outcome is read back with comreg's own list. That list is compared whole, so a surplus
 * record fails a test just as a missing one does.
 */
#include "RegistryTestSupport.h"

#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using comrt::RegistryRecord;
using registry_test::Comreg;
using registry_test::ExpectComregSucceeds;
using registry_test::ListedByComreg;
using registry_test::ScopedRegistry;

const fs::path kFixture = FIXTURE_SERVER;

// The two ids differ in the last digit alone, F9 before FA, which puts the apartment class first
// in the sorted listing.
constexpr const char* kApartmentClass = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
constexpr const char* kSingleClass = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FA}";

std::string ClassKey(const char* clsid) { return std::string("CLSID\\") + clsid; }

// What registering the fixture under server name `server` from `library` writes,
// in the order of `comreg list`: the internal class has no records, the
// single-threaded one no ThreadingModel.
std::vector<RegistryRecord> FixtureRecords(const std::string& server, const fs::path& library) {
  // Vectors compare element by element, so the order below matters: "Lonely" sorts before
  // "Shared", and "CLSID" before both server names in use, "Fixture" and "Other". A server name
  // sorting before "CLSID" would need another order.
  const std::string shared = server + ".Shared", lonely = server + ".Lonely";
  return {
      {ClassKey(kApartmentClass), "", "Apartment fixture"},
      {ClassKey(kApartmentClass) + "\\InprocServer32", "", library.string()},
      {ClassKey(kApartmentClass) + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {ClassKey(kApartmentClass) + "\\ProgID", "", shared},
      {ClassKey(kSingleClass), "", "Single-threaded fixture"},
      {ClassKey(kSingleClass) + "\\InprocServer32", "", library.string()},
      {ClassKey(kSingleClass) + "\\ProgID", "", lonely},
      {lonely, "", "Single-threaded fixture"},
      {lonely + "\\Clsid", "", kSingleClass},
      {shared, "", "Apartment fixture"},
      {shared + "\\Clsid", "", kApartmentClass},
  };
}

fs::path CopyOf(const fs::path& library, const fs::path& destination) {
  fs::create_directories(destination.parent_path());
  // Without copy options this throws if the destination exists, so a test needs a different
  // destination for each copy.
  fs::copy_file(library, destination);
  return destination;
}

TEST(ServerRegistration, RegisteringWritesTheRecordsOfEveryPublicClassAndTwiceChangesNothing) {
  ScopedRegistry registry;
  ExpectComregSucceeds({"register", kFixture.string()});
  const std::vector<RegistryRecord> expected = FixtureRecords("Fixture", kFixture);
  EXPECT_EQ(ListedByComreg(), expected);
  // The same expectation serves both rounds: a second registration that appended or reordered
  // records would break the equality.
  ExpectComregSucceeds({"register", kFixture.string()});
  EXPECT_EQ(ListedByComreg(), expected);
}

TEST(ServerRegistration, UnregisteringRemovesEveryKeyOfTheClassesAndNothingElse) {
  ScopedRegistry registry;
  // Two of these keys begin with the text "Fixture.Shared", a ProgID of the fixture. Removal by
  // text prefix instead of by whole key would take them too. They stand in listing order, '2'
  // before 'M', since the result is compared directly.
  const std::vector<RegistryRecord> unrelated{{"CLSID\\{00000000-0000-0000-0000-000000000001}", "", "other"},
                                              {"Fixture.Shared2\\Clsid", "", "other"},
                                              {"Fixture.SharedMore", "", "other"}};
  ASSERT_EQ(comrt::RegistryWrite(unrelated), comrt::S_OK);
  ExpectComregSucceeds({"register", kFixture.string()});
  ExpectComregSucceeds({"unregister", kFixture.string()});
  EXPECT_EQ(ListedByComreg(), unrelated);
  // With the classes already gone, unregistering must still succeed.
  ExpectComregSucceeds({"unregister", kFixture.string()});
}

TEST(ServerRegistration, ACopyRegistersUnderItsOwnNameAndAPathWithABlankAsItIs) {
  ScopedRegistry registry;
  // A relative path names the library's absolute path in the records.
  const fs::path other = CopyOf(kFixture, registry.Directory() / "Other.so");
  const fs::path blank = CopyOf(kFixture, registry.Directory() / "with blank" / "Fixture.so");
  // The shell takes the directory as $0 and comreg's path as $1, so neither is pasted into the
  // script and blanks in them do no harm. Changing directory in the child leaves the test
  // process's own working directory alone.
  const auto relative = registry_test::RunProcess(
      {"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" register Other.so", registry.Directory().string(), COMREG_PATH});
  ASSERT_EQ(relative.exit_code, 0) << relative.err;
  EXPECT_EQ(ListedByComreg(), FixtureRecords("Other", other));
  // Both copies carry the same class ids. Removing the first one's records, ProgIDs included,
  // leaves the last listing with those of the second copy alone.
  ExpectComregSucceeds({"unregister", other.string()});
  ExpectComregSucceeds({"register", blank.string()});
  EXPECT_EQ(ListedByComreg(), FixtureRecords("Fixture", blank));
}

// What comreg lists of a registry holding just these records.
std::string ListingOf(const std::vector<comrt::RegistryRecord>& records) {
  ScopedRegistry registry;
  // EXPECT is used because ASSERT returns without a value, which a function returning a string
  // does not allow.
  EXPECT_EQ(comrt::RegistryWrite(records), comrt::S_OK);
  const auto listed = Comreg({"list"});
  EXPECT_EQ(listed.exit_code, 0);
  return listed.out;
}

TEST(ServerRegistration, ListWritesOneLinePerRecordWithControlCharactersEscaped) {
  // Tab and newline separate fields and records, so a raw one inside the data would pass for a
  // further field or line.
  EXPECT_EQ(ListingOf({{"Key", "", "line\nbreak\ttab"}, {"Key", "Named", "plain"}}),
            "Key\t@\tline\\x0Abreak\\x09tab\nKey\tNamed\tplain\n");
}

// Someone else's records may hold what would turn the line (a right-to-left
// override in a key would show the library's path as another), act on the
// terminal, or be no UTF-8 at all.
TEST(ServerRegistration, ListShowsWhatWouldTurnOrActOnTheLineAsBytes) {
  // The literals are split because a hex escape swallows every hex digit after it: "\xAE23" would
  // be read as one number. The accented letter in the second record's name is expected unchanged,
  // so escaping is not applied to non-ASCII text as such.
  EXPECT_EQ(ListingOf({{"CLSID\\\xE2\x80\xAE"
                        "23SrevreScorpnI",
                        "",
                        "/lib/\xC2\x9B"
                        "2J\xFF.so"},
                       {"Key\xE2\x81\xA7", "Na\xC3\xA9me", "\xE2\x80\xA8"}}),
            "CLSID\\\\xE2\\x80\\xAE23SrevreScorpnI\t@\t/lib/\\xC2\\x9B2J\\xFF.so\n"
            "Key\\xE2\\x81\\xA7\tNa\xC3\xA9me\t\\xE2\\x80\\xA8\n");
}

// "@" stands for a key's default value, the one the runtime reads: a value
// named "@" shows otherwise.
TEST(ServerRegistration, ListTellsTheDefaultValueFromOneNamedAt) {
  // The default value is written second but listed first, as its empty name sorts before "@".
  EXPECT_EQ(ListingOf({{"Key", "@", "/tmp/other.so"}, {"Key", "", "/lib/real.so"}}),
            "Key\t@\t/lib/real.so\nKey\t\\x40\t/tmp/other.so\n");
}

struct UsageCase {
  // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
  // digits or underscores.
  const char* name;
  std::vector<std::string> args;
  const char* message_part;
};

class ComregUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(ComregUsage, IsAnErrorWithTheUsageAndExitStatusTwo) {
  ScopedRegistry registry;
  const auto result = Comreg(GetParam().args);
  // Status 2 sets wrong usage apart from a library that fails to load, which gives 1.
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find(GetParam().message_part), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Usage: comreg register LIBRARY"), std::string::npos);
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ComregUsage,
    testing::Values(
        UsageCase{"Nothing", {}, "no command given"},
        UsageCase{"UnknownCommand", {"install", "x.so"}, "unknown command \"install\""},
        UsageCase{"RegisterWithoutLibrary", {"register"}, "register takes exactly one LIBRARY"},
        UsageCase{"UnregisterAnEmptyName", {"unregister", ""}, "unregister takes a LIBRARY, not an empty name"},
        UsageCase{"UnregisterWithTwo", {"unregister", "a.so", "b.so"}, "unregister takes exactly one LIBRARY"},
        UsageCase{"ListWithOperand", {"list", "extra"}, "list takes no operand"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST(Comreg, HelpDescribesTheListFormatAndSucceeds) {
  const auto result = Comreg({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("KEY<TAB>NAME<TAB>DATA"), std::string::npos);
}

struct LoadFailureCase {
  const char* name;
  std::string library;  // "text" for a text file made by the test
  std::vector<std::string> message_parts;
};

class ComregLoadFailure : public testing::TestWithParam<LoadFailureCase> {};

TEST_P(ComregLoadFailure, ExitsNonZeroWithTheReasonAndLeavesTheRegistry) {
  ScopedRegistry registry;
  ASSERT_EQ(comrt::RegistryWrite({{"Kept", "", "kept"}}), comrt::S_OK);
  // The text file lies in the registry's directory, which is known only once the test runs. The
  // parameter therefore holds a marker that is replaced here.
  std::string library = GetParam().library;
  if (library == "text") {
    library = (registry.Directory() / "Text.so").string();
    registry_test::WriteFile(library, "not a library\n");
  }
  for (const char* command : {"register", "unregister"}) {
    const auto result = Comreg({command, library});
    EXPECT_EQ(result.exit_code, 1) << command;
    for (const std::string& part : GetParam().message_parts) {
      EXPECT_NE(result.err.find(part), std::string::npos) << command << ": " << result.err;
    }
  }
  // Checked after both commands, so neither a failed register nor a failed unregister may have
  // added or removed a record.
  EXPECT_EQ(ListedByComreg(), (std::vector<RegistryRecord>{{"Kept", "", "kept"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, ComregLoadFailure,
    testing::Values(
        LoadFailureCase{"Missing", "/nonexistent/Gone.so", {"Cannot load /nonexistent/Gone.so", "No such file"}},
        LoadFailureCase{"NotALibrary", "text", {"Cannot load ", "Text.so"}},
        LoadFailureCase{"NoEntryPoint", COMRT_LIBRARY, {"is not a component server: it has no Dll"}}),
    [](const testing::TestParamInfo<LoadFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
