#include "RegistryDatabase.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>
#include <utility>

namespace comrt::detail {

namespace {

// Writers queue behind each other this long before giving up; readers never
// wait for a writer.
constexpr int kBusyTimeoutMs = 5'000;

std::string LongPathReason(const std::string& path) {
  std::error_code error;
  const std::size_t length = std::filesystem::absolute(path, error).string().size();
  const int limit = sqlite3_vfs_find(nullptr)->mxPathname;
  if (error || length < static_cast<std::size_t>(limit)) return {};
  return " (its full path has " + std::to_string(length) + " bytes; SQLite takes fewer than " + std::to_string(limit) +
         ")";
}

bool OnReadOnlyFileSystem(const std::string& path) {
  struct statvfs system {};
  return ::statvfs(path.c_str(), &system) == 0 && (system.f_flag & ST_RDONLY) != 0;
}

// SQLite's own words, and the system's for the failures that come from it.
std::string SqliteReason(sqlite3* db, const std::string& path) {
  if (db == nullptr) return "out of memory";
  std::string reason = sqlite3_errmsg(db);
  const int extended = sqlite3_extended_errcode(db);
  if (extended == SQLITE_READONLY_DIRECTORY) return reason + " (its directory is read-only)";
  const int primary = extended & 0xFF;
  // Where the system's words would be of a file it could not make there.
  if ((primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) && OnReadOnlyFileSystem(path)) {
    return reason + " (its file system is mounted read-only)";
  }
  if (primary == SQLITE_BUSY) {
    return "the registry is busy: another program is writing it and has not finished within " +
           std::to_string(kBusyTimeoutMs / 1000) + " seconds";
  }
  const bool from_system = primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_READONLY ||
                           primary == SQLITE_PERM || primary == SQLITE_FULL;
  const int error = sqlite3_system_errno(db);
  if (from_system && error != 0) {
    reason += " (";
    reason += std::strerror(error);
    reason += ")";
  } else if (primary == SQLITE_CANTOPEN) {
    reason += LongPathReason(path);
  }
  return reason;
}

// A URI that opens the file as one that nobody changes: no log, no locks.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("/._~-", c) != nullptr) {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

void RegistryDatabase::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void RegistryStatement::Finalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

RegistryDatabase::RegistryDatabase(std::string path, RegistryAccess access) : path_(std::move(path)), access_(access) {
  // Read-write even for reading, so that a reader can recover what a writer
  // that died left behind; SQLite falls back to read-only by itself for a
  // write-protected file. The file's place is checked already, so a link
  // that appears there since is refused.
  Open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
  if (access_ == RegistryAccess::Read && OnlyTheFileIsReadable()) {
    Open(ImmutableUri(path_), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW);
  }
  CheckWhole();
}

// SQLite reads what a page lacks past the end of a cut file as zeros, so a
// file shorter than its pages would read as fewer or made-up records. Beside
// a write-ahead log that holds pages the file may be shorter: the log has them.
void RegistryDatabase::CheckWhole() {
  const std::int64_t bytes = Number("PRAGMA page_count") * Number("PRAGMA page_size");
  struct stat file {};
  if (::stat(path_.c_str(), &file) != 0 || file.st_size >= bytes) return;
  struct stat log {};
  if (::stat((path_ + "-wal").c_str(), &log) == 0 && log.st_size > 0) return;
  Refuse("the file is cut short: it has " + std::to_string(file.st_size) + " of the " + std::to_string(bytes) +
         " bytes of its pages");
}

std::int64_t RegistryDatabase::Number(const char* pragma) {
  RegistryStatement statement(*this, pragma);
  return statement.Step() ? std::stoll(statement.Text(0)) : 0;
}

void RegistryDatabase::Open(const std::string& name, int flags) {
  sqlite3* raw = nullptr;
  // SQLite reports the errno of the last failing call; a failure of its own
  // (a path too long for it) must not show a stale one.
  errno = 0;
  const int result = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  db_.reset(raw);
  if (result != SQLITE_OK) Fail();
  sqlite3_extended_result_codes(db_.get(), 1);
  sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
}

// A file with a write-ahead log is read through the log's index beside it,
// which the first reader makes. In a directory that the reader cannot write,
// or on a file system mounted read-only, and with no log there, no one who
// could change the file is writing it: the file alone then holds the last
// committed state.
bool RegistryDatabase::OnlyTheFileIsReadable() {
  if (sqlite3_exec(db_.get(), "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK) return false;
  if (sqlite3_extended_errcode(db_.get()) != SQLITE_READONLY_DIRECTORY && !OnReadOnlyFileSystem(path_)) return false;
  struct stat info {};
  return ::stat((path_ + "-wal").c_str(), &info) != 0 && errno == ENOENT;
}

void RegistryDatabase::PrepareForWriting() {
  // A write-ahead log: readers see the last committed state at once, however
  // long a writer takes or stalls, and a writer killed at any point leaves the
  // previous state. Full syncs make each commit durable.
  SwitchToWriteAheadLog();
  Execute("PRAGMA synchronous=FULL");
}

// The switch takes the file whole for a moment. SQLite answers a writer that
// finds another switching a new file at the same time with "busy" at once,
// without the wait it grants other writers: the wait is then ours.
void RegistryDatabase::SwitchToWriteAheadLog() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    const int result = sqlite3_exec(db_.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) return;
    if ((result & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= give_up) Fail();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void RegistryDatabase::Fail() const {
  // Out of memory is no fault of the file's.
  const bool no_memory = db_ == nullptr || sqlite3_errcode(db_.get()) == SQLITE_NOMEM;
  throw RegistryFailure(no_memory ? E_OUTOFMEMORY : FailureStatus(access_),
                        CannotAccess(access_) + " " + path_ + ": " + SqliteReason(db_.get(), path_));
}

void RegistryDatabase::Refuse(const std::string& problem) const {
  throw RegistryFailure(FailureStatus(access_), CannotAccess(access_) + " " + path_ + ": " + problem);
}

void RegistryDatabase::Execute(const char* sql) {
  RegistryStatement statement(*this, sql);
  while (statement.Step()) {
  }
}

bool RegistryDatabase::HasValuesTable(std::string_view schema) {
  // A table of another layout would keep records it cannot find again as
  // written (no key, or names compared in their case), and anything more on
  // it (a trigger, an index, a view of the name) would change or hide them.
  RegistryStatement statement(*this,
                              "SELECT type, sql FROM sqlite_schema WHERE tbl_name = 'registry_values' COLLATE NOCASE");
  bool found = false;
  while (statement.Step()) {
    if (found || statement.Text(0) != "table" || statement.Text(1) != schema) {
      Refuse("the file is no registry: it holds a table registry_values of another layout, or more on it");
    }
    found = true;
  }
  return found;
}

void RegistryDatabase::RollBack() noexcept { sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr); }

RegistryStatement::RegistryStatement(RegistryDatabase& database, std::string_view sql) : database_(database) {
  sqlite3_stmt* raw = nullptr;
  const int result = sqlite3_prepare_v2(database_.db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  statement_.reset(raw);
  if (result != SQLITE_OK) database_.Fail();
}

RegistryStatement& RegistryStatement::Bind(int index, std::string_view text) {
  if (sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    database_.Fail();
  }
  return *this;
}

bool RegistryStatement::Step() {
  errno = 0;
  switch (sqlite3_step(statement_.get())) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: sqlite3_reset(statement_.get()); return false;
    default:
      // The connection keeps the step's error until the reset, which then repeats it.
      database_.Fail();
  }
}

void RegistryStatement::Run() {
  while (Step()) {
  }
  sqlite3_clear_bindings(statement_.get());
}

std::string RegistryStatement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  // No text is also what SQLite answers when it has no memory to make it:
  // read as empty, it would be a value, or a page count, that is not there.
  if (text == nullptr && sqlite3_errcode(database_.db_.get()) == SQLITE_NOMEM) throw std::bad_alloc();
  const int size = sqlite3_column_bytes(statement_.get(), column);
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(size));
}

}  // namespace comrt::detail
