// What an outside check puts where the runtime expects a library or a
// registry record: files that are no files, records no write would store,
// and paths with quotes, semicolons and "..". Each ends at once in a clear
// error, or works as an ordinary path does.
#include "OutsideClient.h"

#include <comfw/WideString.h>
#include <comrt/Creation.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Resource.h>
#include <comrt/Status.h>
#include <comrt/TypeLib.h>

#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using outside::IsLoaded;
using outside::kPackrill;
using outside::TakeMessage;

const std::string kNextFitServerKey = "CLSID\\" + comrt::GuidToString(Class_NextFit) + "\\InprocServer32";

// Far longer than any of these calls takes: only a call that waits for ever
// reaches it.
constexpr unsigned kWatchdogSeconds = 20;

struct ChildResult {
  bool finished = false;  // false when the watchdog ended it
  std::string answer;     // what it wrote before it ended
};

// Runs body in a child process that the watchdog ends should it wait for
// ever; what body answers comes back through a pipe.
ChildResult InChild(const std::function<std::string()>& body) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    alarm(kWatchdogSeconds);
    const std::string answer = body();
    const ssize_t written = write(ends[1], answer.data(), answer.size());
    _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(ends[1]);
  ChildResult result;
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) result.answer.append(buffer, got);
  close(ends[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// Creates a Next Fit packer; answers the status and the message.
std::string CreateNextFit() {
  comfw::ComPtr<IOneDBin2> packer;
  const comrt::HResult status = comrt::CoCreateInstance(Class_NextFit, nullptr, IID_IOneDBin2, packer.Out());
  return comrt::StatusMessage(status) + ": " + TakeMessage();
}

using HostileFiles = outside::RegisteredPackrill;

// A named pipe would have the loader wait for a writer that never comes;
// a directory or a device is no library either.
TEST_F(HostileFiles, ALibraryPathThatNamesNoFileIsRefusedAtOnce) {
  const fs::path pipe_path = registry_.Directory() / "Pipe.so";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0700), 0);
  const fs::path directory = registry_.Directory() / "Directory.so";
  fs::create_directory(directory);
  for (const fs::path& path : {pipe_path, directory, fs::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    ASSERT_EQ(comrt::RegistryWrite({{kNextFitServerKey, "", path.string()}}), comrt::S_OK) << TakeMessage();
    const ChildResult created = InChild(CreateNextFit);
    ASSERT_TRUE(created.finished) << "creation waited for ever";
    EXPECT_EQ(created.answer, comrt::StatusMessage(comrt::CO_E_DLLNOTFOUND) + ": The server library \"" +
                                  path.string() + "\" could not be loaded: it is not a regular file");
  }
}

TEST_F(HostileFiles, ComregRefusesToLoadANamedPipeAtOnce) {
  const fs::path pipe_path = registry_.Directory() / "Pipe.so";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0700), 0);
  const ChildResult registered = InChild([&] {
    return std::to_string(outside::RunComreg({"register", pipe_path.string()}));
  });
  if (!registered.finished) {
    // Let the loader's read see an end, so that the comreg left behind ends.
    close(open(pipe_path.c_str(), O_WRONLY | O_NONBLOCK));
  }
  ASSERT_TRUE(registered.finished) << "comreg waited for ever";
  EXPECT_EQ(registered.answer, "1");
}

TEST_F(HostileFiles, TheTypeLibraryOfANamedPipeIsNotFoundAtOnce) {
  const fs::path pipe_path = registry_.Directory() / "Pipe.so";
  ASSERT_EQ(mkfifo(pipe_path.c_str(), 0700), 0);
  const ChildResult read = InChild([&] {
    comrt::TypeLibAttributes attributes;
    const comrt::HResult status = comrt::ReadTypeLib(pipe_path.string(), attributes);
    return comrt::StatusMessage(status) + ": " + TakeMessage();
  });
  ASSERT_TRUE(read.finished) << "reading waited for ever";
  EXPECT_EQ(read.answer, comrt::StatusMessage(comrt::E_RESOURCE_NOT_FOUND) + ": Cannot read the library \"" +
                             pipe_path.string() + "\"");
}

// A folder that anyone may write but where each keeps to their own entries
// (the sticky bit, as /tmp has it) leaves the library its owner's.
TEST_F(HostileFiles, ALibraryInAStickyFolderThatAnyoneMayWriteLoads) {
  const fs::path copy = registry_.CopyLibrary(kPackrill, "sticky/Packrill.so");
  fs::permissions(copy.parent_path(), fs::perms::all | fs::perms::sticky_bit);
  ASSERT_EQ(comrt::RegistryWrite({{kNextFitServerKey, "", copy.string()}}), comrt::S_OK) << TakeMessage();
  {
    comfw::ComPtr<IOneDBin2> packer;
    EXPECT_EQ(comrt::CoCreateInstance(Class_NextFit, nullptr, IID_IOneDBin2, packer.Out()), comrt::S_OK)
        << TakeMessage();
    EXPECT_TRUE(IsLoaded(copy));
  }
  comrt::CoFreeUnusedLibraries();
  EXPECT_FALSE(IsLoaded(copy));
}

// Writes the registry's file as another program would, past the runtime's checks.
void ExecuteSql(const fs::path& file, const std::string& sql, const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// A value with a NUL inside would be read up to it: a path cut there names
// another library than the record holds.
TEST_F(HostileFiles, ARecordWithANulInsideIsRefusedNotReadUpToIt) {
  const std::string cut = kPackrill.string() + std::string(1, '\0') + "/elsewhere/Other.so";
  ExecuteSql(registry_.File(),
             "UPDATE registry_values SET data = ?1 WHERE key = '" + kNextFitServerKey + "' AND name = ''", cut);
  std::string data = "stale";
  EXPECT_EQ(comrt::RegistryRead(kNextFitServerKey, "", data), comrt::REGDB_E_READREGDB);
  const std::string refusal = "Cannot read the registry " + registry_.File().string() + ": the value \"\" of " +
                              kNextFitServerKey + " holds a NUL character";
  EXPECT_EQ(TakeMessage(), refusal);
  EXPECT_EQ(CreateNextFit(), comrt::StatusMessage(comrt::REGDB_E_READREGDB) + ": " + refusal);
  EXPECT_FALSE(IsLoaded(kPackrill));
  std::vector<comrt::RegistryRecord> records;
  EXPECT_EQ(comrt::RegistryList(records), comrt::S_OK) << "a listing shows the record as it is";
}

// Quotes, semicolons, percent signs, question marks, hashes and ".." are
// only characters of a path, in the library's path and in the registry's.
TEST(OddPaths, AServerAndARegistryAtPathsWithQuotesSemicolonsAndDotsWork) {
  test_support::TempDirectory home;
  const fs::path odd = home.Path() / "it's \"odd\"; rm -rf %41 ?x=1 #frag";
  fs::create_directories(odd / "sub");
  test_support::ScopedEnvironment registry("COMRT_REGISTRY", (odd / "sub" / ".." / "reg;'\".db").string());
  const fs::path library = odd / "Packrill.so";
  fs::copy_file(kPackrill, library);
  const fs::path spelled = odd / "sub" / ".." / "Packrill.so";
  ASSERT_EQ(outside::RunComreg({"register", spelled.string()}), 0);
  std::string data;
  ASSERT_EQ(comrt::RegistryRead(kNextFitServerKey, "", data), comrt::S_OK) << TakeMessage();
  EXPECT_EQ(fs::canonical(data), fs::canonical(library));
  {
    test_support::ApartmentScope apartment;
    comfw::ComPtr<IOneDBin2> packer;
    ASSERT_EQ(comrt::CoCreateInstance(Class_FirstFit, nullptr, IID_IOneDBin2, packer.Out()), comrt::S_OK)
        << TakeMessage();
    EXPECT_EQ(packer->SetBinSize(10), comrt::S_OK);
    EXPECT_EQ(packer->AddItems(2, comfw::WideString(std::string_view("a")).Get(), 6), comrt::S_OK);
    EXPECT_EQ(packer->Optimize(), comrt::S_OK);
    std::int32_t bins = 0;
    EXPECT_EQ(packer->BinCount(&bins), comrt::S_OK);
    EXPECT_EQ(bins, 2);
  }
  EXPECT_EQ(outside::RunComreg({"unregister", spelled.string()}), 0);
  EXPECT_EQ(comrt::RegistryRead(kNextFitServerKey, "", data), comrt::S_FALSE);
}

// The registry's folder mounted read-only, in a mount namespace of the
// child's own: answers why that could not be done, or empty.
std::string MountReadOnly(const fs::path& directory) {
  if (unshare(CLONE_NEWNS) != 0) return "no mount namespace of its own";
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "no private mounts";
  if (mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    return "no read-only mount";
  }
  return "";
}

// A registry on a file system mounted read-only, as on a system image or a
// shared disk: nobody can change it, so it is read as it is, and a write
// says what stands in its way.
TEST_F(HostileFiles, ARegistryOnAReadOnlyFileSystemIsReadAndAWriteSaysWhy) {
  std::vector<comrt::RegistryRecord> records;
  ASSERT_EQ(comrt::RegistryList(records), comrt::S_OK) << TakeMessage();
  ASSERT_FALSE(records.empty());
  const ChildResult checked = InChild([&]() -> std::string {
    if (std::string why = MountReadOnly(registry_.Directory()); !why.empty()) return "skip: " + why;
    std::vector<comrt::RegistryRecord> read;
    const comrt::HResult listed = comrt::RegistryList(read);
    std::string answer = comrt::StatusMessage(listed) + TakeMessage() + (read == records ? "" : ", other records");
    answer += "; " + CreateNextFit();
    const comrt::HResult written = comrt::RegistryWrite({{"Some\\Key", "", "value"}});
    return answer + "; " + comrt::StatusMessage(written) + ": " + TakeMessage();
  });
  ASSERT_TRUE(checked.finished);
  if (checked.answer.starts_with("skip: ")) GTEST_SKIP() << checked.answer;
  const std::string done = comrt::StatusMessage(comrt::S_OK);
  EXPECT_EQ(checked.answer, done + "; " + done + ": ; " + comrt::StatusMessage(comrt::REGDB_E_WRITEREGDB) +
                                ": Cannot write the registry " + registry_.File().string() +
                                ": unable to open database file (its file system is mounted read-only)");
}

}  // namespace
