/*
 * Puts the registry file through competing writers, killed and stalled writers, a file size limit
 * and a table of unusable states, and checks that the registry stays whole and that failures are
 * told in clear words. Most checks take two ways in: the comreg program as a child process, and
 * the runtime's own calls in this process. In the table of cases, a function first spoils the
 * registry and returns environment variables; one shared test body then sets these, tries to
 * write, list, read and create, and compares the messages. Tests work in scoped registries, so the
 * damage stays with them.
 */
#include "RegistryTestSupport.h"

#include <comrt/Apartment.h>
#include <comrt/Creation.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using comrt::RegistryRecord;
using registry_test::Comreg;
using registry_test::ListRegistry;
using registry_test::ProcessOptions;
using registry_test::ScopedEnvironment;
using registry_test::ScopedRegistry;
using registry_test::TakeErrorMessage;

const fs::path kServer = SERVER_UNDER_TEST;

// Everything registering the server writes, found in a registry of its own.
std::vector<RegistryRecord> RecordsOfTheServer() {
  // The scoped registry ends with this function, so the caller must make its own afterwards; the
  // returned records are a copy.
  ScopedRegistry reference;
  const auto result = Comreg({"register", kServer.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return ListRegistry();
}

// A process ended by a signal does not count as a clear failure, as its exit code is not 1; nor
// does an exit code of 1 with other words.
bool IsClearWriteFailure(const registry_test::ProcessResult& result) {
  return result.exit_code == 1 && result.err.starts_with("comreg: Cannot write the registry ");
}

TEST(RegistryFaults, ConcurrentRegistrationsLeaveAllRecordsOrNone) {
  const std::vector<RegistryRecord> all = RecordsOfTheServer();
  ASSERT_FALSE(all.empty());
  ScopedRegistry registry;
  // Twenty processes, half registering and half unregistering, start without waiting for one
  // another. The registry is not emptied between rounds, so a later round starts from whatever the
  // last one left.
  constexpr int kProcesses = 20;
  for (int round = 0; round < 3; ++round) {
    std::vector<pid_t> pids;
    std::vector<std::pair<fs::path, fs::path>> outputs;
    for (int i = 0; i < kProcesses; ++i) {
      const fs::path out = registry.Directory() / ("out" + std::to_string(i));
      const fs::path err = registry.Directory() / ("err" + std::to_string(i));
      // The roles swap from round to round: process 0 registers in rounds 0 and 2 and unregisters
      // in round 1.
      const char* command = (i + round) % 2 == 0 ? "register" : "unregister";
      pids.push_back(registry_test::StartProcess({COMREG_PATH, command, kServer.string()}, out, err));
      outputs.emplace_back(out, err);
    }
    for (int i = 0; i < kProcesses; ++i) {
      const auto result = registry_test::WaitForProcess(pids[i], outputs[i].first, outputs[i].second);
      EXPECT_TRUE(result.exit_code == 0 || IsClearWriteFailure(result))
          << "exit " << result.exit_code << ": " << result.err;
    }
    // Listed only after all twenty have ended. Which command came last is a matter of chance, so
    // both the full set and the empty registry are right, but no mixture is.
    const std::vector<RegistryRecord> left = ListRegistry();
    EXPECT_TRUE(left.empty() || left == all) << "round " << round << " left " << left.size() << " records";
  }
}

// A child that writes a large batch in one transaction, big enough that
// SQLite spills pages to the file before it commits.
pid_t StartBatchWriter(int batch) {
  // The parent returns at once with the child's process id, or -1 if the fork failed. The child
  // never returns from here, or it would go on running the parent's test.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<RegistryRecord> records;
  for (int i = 0; i < 20000; ++i) {
    // 20000 values of 200 bytes are 4 million bytes of data, and the batch number in the key tells
    // one writer's records from another's.
    records.push_back({"Batch" + std::to_string(batch) + "\\Key" + std::to_string(i), "", std::string(200, 'x')});
  }
  // _exit leaves without running the exit handlers and static destructors that the child has
  // copied from the test program.
  _exit(comrt::RegistryWrite(records) == comrt::S_OK ? 0 : 1);
}

std::size_t CountBatch(const std::vector<RegistryRecord>& records, int batch) {
  // The closing backslash keeps batch 1 from also counting the records of Batch10 and Batch11.
  const std::string prefix = "Batch" + std::to_string(batch) + "\\";
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(),
                                                [&](const RegistryRecord& r) { return r.key.starts_with(prefix); }));
}

// Measures a whole writer, from the fork through building the records to the commit, because the
// kill delays are counted from the fork as well. Its records stay behind under Batch-1, and the
// caller has to delete them.
std::chrono::microseconds TimeOfOneBatch() {
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(StartBatchWriter(-1), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

TEST(RegistryFaults, AWriterKilledAtAnyPointLeavesTheRegistryAsBeforeOrAfter) {
  ScopedRegistry registry;
  const std::vector<RegistryRecord> before{{"CLSID\\{1}", "", "one"}, {"CLSID\\{1}\\InprocServer32", "", "/x.so"}};
  ASSERT_EQ(comrt::RegistryWrite(before), comrt::S_OK);
  const auto full_time = TimeOfOneBatch();
  ASSERT_EQ(comrt::RegistryDeleteTrees({"Batch-1"}), comrt::S_OK);
  constexpr int kKills = 12;
  int interrupted = 0;
  for (int batch = 0; batch < kKills; ++batch) {
    const pid_t pid = StartBatchWriter(batch);
    // The kills are spread over the time of one full run: batch 0 is killed at once, batch 6 after
    // half of the time, batch 11 after eleven twelfths.
    std::this_thread::sleep_for(full_time * batch / kKills);
    // A writer that has already finished remains as a zombie until waitpid, so its process id
    // cannot have passed to another process. The signal then does nothing and the status shows a
    // normal exit.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++interrupted;
    const std::vector<RegistryRecord> after = ListRegistry();
    const std::size_t written = CountBatch(after, batch);
    EXPECT_TRUE(written == 0 || written == 20000) << "batch " << batch << " half-written: " << written;
    std::vector<RegistryRecord> others = after;
    // With the batches' records taken out, the two written at the start must remain unchanged: a
    // killed writer may not harm what was committed before it.
    std::erase_if(others, [](const RegistryRecord& r) { return r.key.starts_with("Batch"); });
    EXPECT_EQ(others, before);
    // Also proves that the registry can still be written after the kill, and gives the next batch
    // the same starting point.
    ASSERT_EQ(comrt::RegistryDeleteTrees({"Batch" + std::to_string(batch)}), comrt::S_OK) << TakeErrorMessage();
  }
  // If each writer had finished before its signal, the checks above would have shown nothing about
  // interruption.
  EXPECT_GT(interrupted, 0) << "no writer was killed before it finished";
}

// Variables to set, or to unset for nullopt, for one test.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A state of the registry file that no write can use, and what each access says.
struct FaultCase {
  const char* name;
  // Runs inside the test, after the scoped registry is made and before any access under test. Its
  // result names the variables to change once it is done, so the preparation itself still works
  // with the scoped registry's own settings.
  std::function<Environment(const ScopedRegistry&)> prepare;
  std::vector<std::string> write_error;  // parts of comreg register's message
  std::vector<std::string> read_error;   // parts of list's and read's message; empty when reading works
  bool unprivileged = false;
  bool root_only = false;                // needs files of another user
  std::vector<std::string> absent = {};  // below the registry's directory: what no access may leave
};

// The parts are looked for one by one and their order is not checked. They leave out the stretches
// that vary, such as the temporary directory's path. An empty list passes with any message.
void ExpectMessage(const std::string& message, const std::vector<std::string>& parts, const char* what) {
  for (const std::string& part : parts) EXPECT_NE(message.find(part), std::string::npos) << what << ": " << message;
}

constexpr comrt::Guid Class_NextFit{0x7856B7E2, 0xEF75, 0x11D2, {0xB3, 0xAB, 0x00, 0x40, 0xF6, 0x74, 0x55, 0xFE}};

// Creation reads the registry first; its failure must carry the store's message.
comrt::HResult CreateNextFit() {
  if (comrt::Failed(comrt::CoInitialize())) return comrt::E_UNEXPECTED;
  void* object = nullptr;
  const comrt::HResult status = comrt::CoCreateInstance(Class_NextFit, nullptr, comrt::IID_IUnknown, &object);
  // Only the status matters to the callers, so the object is let go at once, and before
  // CoUninitialize, while the apartment it was made in still stands.
  if (object != nullptr) static_cast<comrt::IUnknown*>(object)->Release();
  comrt::CoUninitialize();
  return status;
}

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class RegistryFault : public testing::TestWithParam<FaultCase> {};

// RTLD_NOLOAD gives a handle only if the library is already in this process and never loads it, so
// asking does not change the answer. A handle obtained this way still counts as a reference, hence
// the dlclose.
bool IsLoaded(const fs::path& library) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

TEST_P(RegistryFault, GivesAClearErrorFromComregAndFromReadsNeverACrash) {
  const FaultCase& fault = GetParam();
  if (fault.root_only && geteuid() != 0) GTEST_SKIP() << "only root can give the registry to another user";
  if (fault.unprivileged) {
    if (auto why = registry_test::WhyUnprivilegedCannotRun()) GTEST_SKIP() << *why;
  }
  ScopedRegistry registry;
  // Kept until the end of the test, since each object restores its variable when it goes. Being
  // declared after the registry, they go first, so the registry is cleaned up under its own
  // settings.
  std::vector<std::unique_ptr<ScopedEnvironment>> variables;
  for (auto& [name, value] : fault.prepare(registry)) {
    variables.push_back(std::make_unique<ScopedEnvironment>(name, value));
  }
  const ProcessOptions options{.unprivileged = fault.unprivileged};
  // The child of an unprivileged case runs as another user, so it is handed a copy of the server
  // that this user can get at.
  const fs::path server = fault.unprivileged ? registry_test::ReachableCopy(kServer) : kServer;

  const auto registered = Comreg({"register", server.string()}, options);
  EXPECT_EQ(registered.exit_code, 1) << registered.err;
  ExpectMessage(registered.err, fault.write_error, "register");

  const auto listed = Comreg({"list"}, options);
  std::string data;
  comrt::HResult read_status, create_status;
  std::string read_message, create_message;
  {
    // Optional, so that only the unprivileged cases change the user, and confined to this block,
    // so that the test has its own rights back for the checks and the cleanup.
    std::optional<registry_test::ScopedUnprivileged> as_user;
    if (fault.unprivileged) as_user.emplace();
    read_status = comrt::RegistryRead("CLSID\\" + comrt::GuidToString(Class_NextFit) + "\\InprocServer32", "", data);
    // The message is taken after each call, so that the read's text and the creation's text can be
    // checked apart.
    read_message = TakeErrorMessage();
    create_status = CreateNextFit();
    create_message = TakeErrorMessage();
  }
  // Holds for the readable cases too: their registry has either no record at all or one that names
  // /a.so for the class.
  EXPECT_TRUE(comrt::Failed(create_status)) << "nothing usable is registered";
  if (fault.read_error.empty()) {
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    // A registry that cannot be written but can be read must give no read error, even where the
    // file does not exist: it then reads as empty.
    EXPECT_TRUE(comrt::Succeeded(read_status)) << read_message;
  } else {
    EXPECT_EQ(listed.exit_code, 1);
    ExpectMessage(listed.err, fault.read_error, "list");
    EXPECT_EQ(read_status, comrt::REGDB_E_READREGDB);
    ExpectMessage(read_message, fault.read_error, "read");
    EXPECT_EQ(create_status, comrt::REGDB_E_READREGDB);
    ExpectMessage(create_message, fault.read_error, "create");
  }
  // Several cases register the real server before they spoil the registry. Creation would succeed
  // if the runtime went by that record, so this shows that the refusal came before the load.
  EXPECT_FALSE(IsLoaded(kServer)) << "loaded a library that the registry named";
  for (const std::string& entry : fault.absent) {
    // symlink_status looks at the entry itself. A plain exists follows links and would report a
    // dangling one as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(registry.Directory() / entry))) << entry << " was left behind";
  }
}

void WriteSomeRecords() {
  // The value of 5000 bytes is longer than a database page of 4096, so the file is sure to reach
  // well past its first page.
  ASSERT_EQ(comrt::RegistryWrite({{"CLSID\\{7856B7E2-EF75-11D2-B3AB-0040F67455FE}\\InprocServer32", "", "/a.so"},
                                  {"Some\\Key", "", std::string(5000, 'k')}}),
            comrt::S_OK);
}

void Damage(const fs::path& file) {
  // Opened for both reading and writing, because an output stream alone would empty the file
  // first.
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(4096);  // the first page after the schema: the records' table
  out << std::string(512, '\xA5');
}

// Makes the file and its directory the unprivileged user's, with these modes.
void GiveAway(const ScopedRegistry& registry, fs::perms directory, std::optional<fs::perms> file) {
  // Without a file mode the file is left alone, which is what the case without a registry file
  // needs.
  if (file) {
    registry_test::GiveToUnprivilegedUser(registry.File());
    fs::permissions(registry.File(), *file);
  }
  registry_test::GiveToUnprivilegedUser(registry.Directory());
  fs::permissions(registry.Directory(), directory);
}

// Runs SQL on the registry's file as another program would, past the runtime's checks.
void ExecuteSql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  // Creates the file if there is none, so that a case can start from a registry the runtime has
  // never touched.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A registry file made by SQL of another program's.
std::function<Environment(const ScopedRegistry&)> MadeBy(const char* sql) {
  // Only the pointer is kept until the test runs, so sql must live as long as the program does;
  // string literals do.
  return [sql](const ScopedRegistry& r) {
    ExecuteSql(r.File(), sql);
    return Environment{};
  };
}

// Shared by the cases with other columns, without the primary key, with a view and with a trigger:
// all are refused with the same words.
const std::string kNoRegistry =
    "registry.db: the file is no registry: it holds a table registry_values of another layout";

// Ends in a blank, ready for the file's path. Without a home directory there is no path to name,
// so those cases spell out their messages themselves.
const std::string kWrite = "comreg: Cannot write the registry ";
// Has no program name in front, since the same parts must be found both in what comreg prints and
// in the runtime's own message in this process.
const std::string kRead = "Cannot read the registry ";

// The server registered as it should be, so that only the registry's trust
// stands between the server and a load.
void RegisterTheServer() {
  const auto result = Comreg({"register", kServer.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// Replaces the whole mode, so the result does not depend on the umask.
void SetMode(const fs::path& path, unsigned mode) { fs::permissions(path, static_cast<fs::perms>(mode)); }

// The server registered in a registry at target, and the case's registry file a link to it.
void LinkToRegistry(const ScopedRegistry& registry, const fs::path& target) {
  fs::create_directories(target.parent_path());
  {
    // Sends the registration to target by its real path; the variable is restored at the end of
    // the block, before the link is made. Callers loosen the modes only afterwards, as a
    // registration there would otherwise be refused.
    ScopedEnvironment elsewhere("COMRT_REGISTRY", target.string());
    RegisterTheServer();
  }
  fs::create_symlink(target, registry.File());
}

// The first missing directory on the overlong path, and so the one to look for when checking that
// a failed access has created nothing.
const std::string kLongName(200, 'a');

// Within the system's limits, beyond SQLite's.
fs::path TooLongForSqlite(const ScopedRegistry& registry) {
  // No part is longer than 200 bytes, within the 255 that a file name may have. Together they make
  // 200 + 1 + 200 + 1 + 153 = 555 bytes, even before the registry's directory is added.
  return registry.Directory() / kLongName / std::string(200, 'b') / (std::string(150, 'c') + ".db");
}

Environment WithRegistry(const fs::path& file) { return {{"COMRT_REGISTRY", file.string()}}; }

const std::string kOthersMayWrite = " can be written by group or others (mode ";

// Neither registry variable set, and HOME as given.
Environment WithHome(std::optional<std::string> home) {
  // An empty optional unsets the variable. The first two must be unset, or the runtime would not
  // get as far as HOME.
  return {{"COMRT_REGISTRY", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", std::move(home)}};
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegistryFault,
    testing::Values(
        FaultCase{"NotADatabase",
                  [](const ScopedRegistry& r) {
                    // Long enough to hold a database header, but with the wrong bytes in its
                    // place.
                    registry_test::WriteFile(r.File(), std::string(3000, 'n'));
                    return Environment{};
                  },
                  {kWrite, "registry.db: file is not a database"},
                  {kRead, "registry.db: file is not a database"}},
        FaultCase{"Damaged",
                  [](const ScopedRegistry& r) {
                    WriteSomeRecords();
                    Damage(r.File());
                    return Environment{};
                  },
                  {kWrite, "registry.db: database disk image is malformed"},
                  {kRead, "registry.db: database disk image is malformed"}},
        FaultCase{"Unreadable",
                  [](const ScopedRegistry& r) {
                    WriteSomeRecords();
                    // The directory stays open to its owner, so the denial comes from the file's
                    // own mode.
                    GiveAway(r, fs::perms::owner_all, fs::perms::none);
                    return Environment{};
                  },
                  {kWrite, "registry.db: unable to open database file (Permission denied)"},
                  {kRead, "registry.db: unable to open database file (Permission denied)"},
                  true},
        FaultCase{"ReadOnlyDirectoryWithoutFile",
                  [](const ScopedRegistry& r) {
                    // Nobody can create the file here, yet listing and reading work: a registry
                    // that does not exist is an empty one.
                    GiveAway(r, fs::perms::owner_read | fs::perms::owner_exec, {});
                    return Environment{};
                  },
                  {kWrite, "registry.db: cannot create the file: Permission denied"},
                  {},
                  true},
        FaultCase{"ReadOnlyDirectoryWithFile",
                  [](const ScopedRegistry& r) {
                    WriteSomeRecords();
                    // The file itself may be written, but SQLite has to create its journal beside
                    // it, which the directory forbids. Reading needs no journal, so it still
                    // works.
                    GiveAway(r, fs::perms::owner_read | fs::perms::owner_exec,
                             fs::perms::owner_read | fs::perms::owner_write);
                    return Environment{};
                  },
                  {kWrite, "registry.db: attempt to write a readonly database (its directory is read-only)"},
                  {},
                  true},
        FaultCase{"CutShort",
                  [](const ScopedRegistry& r) {
                    RegisterTheServer();
                    // Takes off 2048 bytes, half a page of 4096, so the file no longer has the
                    // length that its header tells.
                    fs::resize_file(r.File(), fs::file_size(r.File()) - 2048);
                    return Environment{};
                  },
                  {kWrite, "registry.db: the file is cut short: it has "},
                  {kRead, "registry.db: the file is cut short: it has "}},
        FaultCase{"TableOfAnotherLayout",
                  MadeBy("CREATE TABLE registry_values (key TEXT, value TEXT)"),
                  {kWrite, kNoRegistry},
                  {kRead, kNoRegistry}},
        FaultCase{"TableWithoutItsKey",
                  MadeBy("CREATE TABLE registry_values (key TEXT, name TEXT, data TEXT)"),
                  {kWrite, kNoRegistry},
                  {kRead, kNoRegistry}},
        FaultCase{"ViewOfTheName",
                  MadeBy("CREATE VIEW registry_values AS SELECT 'k' AS key, '' AS name, '/x.so' AS data"),
                  {kWrite, kNoRegistry},
                  {kRead, kNoRegistry}},
        FaultCase{"TriggerOnTheTable",
                  [](const ScopedRegistry& r) {
                    RegisterTheServer();
                    // Registering first creates a table with the right layout, so only the trigger
                    // is wrong. If it were let through, each insert would empty the table and the
                    // writer would still be told of success.
                    ExecuteSql(r.File(),
                               "CREATE TRIGGER forget AFTER INSERT ON registry_values"
                               " BEGIN DELETE FROM registry_values; END");
                    return Environment{};
                  },
                  {kWrite, kNoRegistry},
                  {kRead, kNoRegistry}},
        FaultCase{"ReadOnlyFile",
                  [](const ScopedRegistry& r) {
                    WriteSomeRecords();
                    // The reverse of the read-only directory: here the file's mode forbids the
                    // write, and reading works again.
                    GiveAway(r, fs::perms::owner_all, fs::perms::owner_read);
                    return Environment{};
                  },
                  {kWrite, "registry.db: attempt to write a readonly database"},
                  {},
                  true},
        FaultCase{"NamedPipe",
                  [](const ScopedRegistry& r) {
                    // Opening a pipe to read waits until someone opens it to write, so an access
                    // that opened the file before looking at its kind would hang here.
                    EXPECT_EQ(mkfifo(r.File().c_str(), 0600), 0);
                    return Environment{};
                  },
                  {kWrite, "registry.db: the file is not a regular file"},
                  {kRead, "registry.db: the file is not a regular file"}},
        FaultCase{"PathEndsInASlash",
                  [](const ScopedRegistry& r) { return WithRegistry(r.Directory().string() + "/"); },
                  {kWrite, "/: the path ends in /, so it names a directory, not a file"},
                  {kRead, "/: the path ends in /, so it names a directory, not a file"}},
        FaultCase{"PathIsADirectory",
                  [](const ScopedRegistry& r) {
                    fs::create_directory(r.File());
                    return Environment{};
                  },
                  {kWrite, "registry.db: the file is not a regular file"},
                  {kRead, "registry.db: the file is not a regular file"}},
        FaultCase{"FileWritableByOthers",
                  [](const ScopedRegistry& r) {
                    RegisterTheServer();
                    // Mode 0646 lets others write but not the group, and the next case has 0620
                    // for the reverse, so each of the two bits is shown to be enough by itself.
                    SetMode(r.File(), 0646);
                    return Environment{};
                  },
                  {kWrite, "registry.db: the file" + kOthersMayWrite + "0646)"},
                  {kRead, "registry.db: the file" + kOthersMayWrite + "0646)"}},
        FaultCase{"FileWritableByGroup",
                  [](const ScopedRegistry& r) {
                    RegisterTheServer();
                    SetMode(r.File(), 0620);
                    return Environment{};
                  },
                  {kWrite, "registry.db: the file" + kOthersMayWrite + "0620)"},
                  {kRead, "registry.db: the file" + kOthersMayWrite + "0620)"}},
        FaultCase{"FileOfAnotherUser",
                  [](const ScopedRegistry& r) {
                    RegisterTheServer();
                    // Only the file changes hands, while its directory remains the running user's.
                    // The message names user 0, which is why the case runs only as root.
                    registry_test::GiveToUnprivilegedUser(r.File());
                    return Environment{};
                  },
                  {kWrite, "registry.db: the file belongs to user 65534, neither to the running user (0) nor to root"},
                  {kRead, "registry.db: the file belongs to user 65534, neither to the running user (0) nor to root"},
                  false,
                  true},
        FaultCase{"DirectoryWritableByOthers",
                  [](const ScopedRegistry& r) {
                    RegisterTheServer();
                    // The file keeps a proper mode, but whoever can write the directory can put
                    // another file in its place, so the directory counts as well.
                    SetMode(r.Directory(), 0703);
                    return Environment{};
                  },
                  {kWrite, "registry.db: its directory /", kOthersMayWrite + "0703)"},
                  {kRead, "registry.db: its directory /", kOthersMayWrite + "0703)"}},
        FaultCase{"DirectoryWritableByOthersWithoutFile",
                  [](const ScopedRegistry& r) {
                    // There is no file to read, yet reading must fail too and not report an empty
                    // registry, and no access may create the file.
                    SetMode(r.Directory(), 0777);
                    return Environment{};
                  },
                  {kWrite, "registry.db: its directory /", kOthersMayWrite + "0777)"},
                  {kRead, "registry.db: its directory /", kOthersMayWrite + "0777)"},
                  false,
                  false,
                  {"registry.db"}},
        FaultCase{"DirectoryOfAnotherUser",
                  [](const ScopedRegistry& r) {
                    RegisterTheServer();
                    registry_test::GiveToUnprivilegedUser(r.Directory());
                    return Environment{};
                  },
                  {kWrite, "registry.db: its directory /", " belongs to user 65534, neither to the running user"},
                  {kRead, "registry.db: its directory /", " belongs to user 65534, neither to the running user"},
                  false,
                  true},
        FaultCase{"LinkToNowhere",
                  [](const ScopedRegistry& r) {
                    // Opening the link to create a file would make elsewhere.db at its far end, so
                    // the case also checks that it is still missing afterwards.
                    fs::create_symlink(r.Directory() / "elsewhere.db", r.File());
                    return Environment{};
                  },
                  {kWrite, "registry.db: it is a symbolic link to /", "/elsewhere.db, which does not exist"},
                  {kRead, "registry.db: it is a symbolic link to /", "/elsewhere.db, which does not exist"},
                  false,
                  false,
                  {"elsewhere.db"}},
        FaultCase{"LinkToAFileOthersMayWrite",
                  [](const ScopedRegistry& r) {
                    LinkToRegistry(r, r.Directory() / "real" / "real.db");
                    // The directory named real keeps its mode, so the file behind the link is the
                    // only thing at fault.
                    SetMode(r.Directory() / "real" / "real.db", 0666);
                    return Environment{};
                  },
                  {kWrite, "registry.db: its target /", "/real/real.db" + kOthersMayWrite + "0666)"},
                  {kRead, "registry.db: its target /", "/real/real.db" + kOthersMayWrite + "0666)"}},
        FaultCase{"LinkIntoADirectoryOthersMayWrite",
                  [](const ScopedRegistry& r) {
                    LinkToRegistry(r, r.Directory() / "open" / "real.db");
                    // Here the target file is in order and its directory is not: both ends of a
                    // link are checked, not just the directory that holds the link.
                    SetMode(r.Directory() / "open", 0777);
                    return Environment{};
                  },
                  {kWrite, "registry.db: the directory /", "/open of its target" + kOthersMayWrite + "0777)"},
                  {kRead, "registry.db: the directory /", "/open of its target" + kOthersMayWrite + "0777)"}},
        FaultCase{"PathTooLongForSqlite",
                  [](const ScopedRegistry& r) { return WithRegistry(TooLongForSqlite(r)); },
                  {kWrite, "c.db: unable to open database file (its full path has ", " bytes; SQLite takes fewer than"},
                  {},
                  false,
                  false,
                  {kLongName}},
        FaultCase{"PathTooLongForSqliteWithFile",
                  [](const ScopedRegistry& r) {
                    fs::create_directories(TooLongForSqlite(r).parent_path());
                    // An empty file is a valid empty database to SQLite, so only the length of the
                    // path is wrong. With the file present, reading has to open it and fails as
                    // well, unlike in the case before, where its absence reads as an empty
                    // registry.
                    registry_test::WriteFile(TooLongForSqlite(r), "");
                    return WithRegistry(TooLongForSqlite(r));
                  },
                  {kWrite, "c.db: unable to open database file (its full path has ", " bytes; SQLite takes fewer than"},
                  {kRead, "c.db: unable to open database file (its full path has ", " bytes; SQLite takes fewer than"}},
        FaultCase{"HomeNotSet",
                  [](const ScopedRegistry&) { return WithHome(std::nullopt); },
                  {"comreg: Cannot write the registry: HOME is not set"},
                  {"Cannot read the registry: HOME is not set and neither COMRT_REGISTRY nor XDG_DATA_HOME"}},
        FaultCase{"HomeMissing",
                  [](const ScopedRegistry& r) { return WithHome((r.Directory() / "gone").string()); },
                  {"comreg: Cannot write the registry: the home directory ", "/gone does not exist"},
                  {"Cannot read the registry: the home directory ", "/gone does not exist"}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A child that holds the registry's write lock in the middle of a
// transaction and stops there, as a writer stopped by SIGSTOP would. A stray
// SIGHUP and SIGCONT (a process group that the kernel finds orphaned is sent
// both, as when the tests run in a background job whose shell has ended)
// must neither end it nor let it go on and commit: it then waits, still
// holding the lock, until it is killed.
pid_t StartStalledWriter(const fs::path& file) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  signal(SIGHUP, SIG_IGN);
  sqlite3* db = nullptr;
  // Opened without the flag to create, so the registry and its table must exist already. BEGIN
  // EXCLUSIVE takes the write lock at once, and the row gives readers something uncommitted that
  // they must not see.
  const bool inside = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                      sqlite3_exec(db,
                                   "BEGIN EXCLUSIVE;"
                                   "INSERT INTO registry_values VALUES ('Uncommitted', '', 'never seen');",
                                   nullptr, nullptr, nullptr) == SQLITE_OK;
  // Lets the waiting test see an exit instead of a stop, so a failed start is not taken for a held
  // lock.
  if (!inside) _exit(1);
  raise(SIGSTOP);
  for (;;) pause();
}

TEST(RegistryFaults, AStalledWriterBlocksNoReaderAndTheNextWriterHearsWhy) {
  ScopedRegistry registry;
  RegisterTheServer();
  const std::vector<RegistryRecord> committed = ListRegistry();
  ASSERT_FALSE(committed.empty());
  const pid_t writer = StartStalledWriter(registry.File());
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops; without it the test would wait for an end
  // that does not come. Once it returns with a stop, the transaction is known to be open.
  ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the writer could not start its transaction";

  // Must equal the records from before the writer, without its Uncommitted row. The creation below
  // goes further and loads the server through the locked registry.
  EXPECT_EQ(ListRegistry(), committed);
  EXPECT_EQ(registry_test::ListedByComreg(), committed);
  EXPECT_EQ(CreateNextFit(), comrt::S_OK) << TakeErrorMessage();
  // Unregistering is a write as well, so it must give up with a message and not wait for as long
  // as the lock is held.
  const auto registered = Comreg({"unregister", kServer.string()});
  EXPECT_EQ(registered.exit_code, 1);
  EXPECT_TRUE(registered.err.starts_with(kWrite + registry.File().string() +
                                         ": the registry is busy: another program is writing it"))
      << registered.err;

  // SIGKILL also ends a stopped process. The kernel drops its file locks when it dies, and its
  // open transaction is lost.
  kill(writer, SIGKILL);
  waitpid(writer, &status, 0);
  EXPECT_EQ(ListRegistry(), committed);
  // The same command that was refused now succeeds, so nothing but the lock stood in its way.
  EXPECT_EQ(Comreg({"unregister", kServer.string()}).exit_code, 0);
}

TEST(RegistryFaults, AFileSizeLimitEndsComregWithTheWriteErrorAndTheRegistryWhole) {
  ScopedRegistry registry;
  std::vector<RegistryRecord> large;
  // Eight values of 8000 bytes make a file far larger than the limit of 4096 bytes set below.
  // Their keys are in listing order, so the final comparison needs no sorting.
  for (int i = 0; i < 8; ++i) large.push_back({"Large\\" + std::to_string(i), "", std::string(8000, 'x')});
  ASSERT_EQ(comrt::RegistryWrite(large), comrt::S_OK) << TakeErrorMessage();
  // The limit holds for the child only. Writing past it raises SIGXFSZ, which ends a process by
  // default, so comreg can report the error only if it survives that signal.
  const auto registered = Comreg({"register", kServer.string()}, {.file_size_limit = 4096});
  EXPECT_EQ(registered.exit_code, 1) << "killed by a signal when -1";
  EXPECT_TRUE(registered.err.starts_with(kWrite + registry.File().string() + ": ")) << registered.err;
  EXPECT_NE(registered.err.find("(File too large)"), std::string::npos) << registered.err;
  // The write that broke off must leave the earlier records complete and add none of the server's.
  EXPECT_EQ(ListRegistry(), large);
}

}  // namespace
