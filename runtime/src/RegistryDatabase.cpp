#include "RegistryDatabase.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace comrt::detail {

namespace {

// Concurrent registrations wait for each other this long before giving up.
constexpr int kBusyTimeoutMs = 10'000;

// SQLite's own words, and the system's for the failures that come from it.
std::string SqliteReason(sqlite3* db) {
  if (db == nullptr) return "out of memory";
  std::string reason = sqlite3_errmsg(db);
  const int extended = sqlite3_extended_errcode(db);
  if (extended == SQLITE_READONLY_DIRECTORY) return reason + " (its directory is read-only)";
  const int primary = extended & 0xFF;
  const bool from_system = primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR ||
                           primary == SQLITE_READONLY || primary == SQLITE_PERM ||
                           primary == SQLITE_FULL;
  if (const int error = sqlite3_system_errno(db); from_system && error != 0) {
    reason += " (";
    reason += std::strerror(error);
    reason += ")";
  }
  return reason;
}

}  // namespace

void RegistryDatabase::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void RegistryStatement::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

RegistryDatabase::RegistryDatabase(std::string path, RegistryAccess access)
    : path_(std::move(path)), access_(access) {
  // Read-write even for reading, so that a reader can roll back what a
  // writer that died left behind; SQLite falls back to read-only by itself
  // for a write-protected file.
  sqlite3* raw = nullptr;
  const int result = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  db_.reset(raw);
  if (result != SQLITE_OK) Fail();
  sqlite3_extended_result_codes(db_.get(), 1);
  Configure();
}

void RegistryDatabase::Configure() {
  sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
  if (access_ == RegistryAccess::Write) {
    // A rollback journal with full syncs: a writer killed at any point leaves
    // the previous state, which the next connection restores.
    Execute("PRAGMA journal_mode=DELETE");
    Execute("PRAGMA synchronous=FULL");
  }
}

void RegistryDatabase::Fail() const {
  throw RegistryFailure(FailureStatus(access_),
                        CannotAccess(access_) + " " + path_ + ": " + SqliteReason(db_.get()));
}

void RegistryDatabase::Execute(const char* sql) {
  RegistryStatement statement(*this, sql);
  while (statement.Step()) {
  }
}

bool RegistryDatabase::HasValuesTable() {
  RegistryStatement statement(*this,
                              "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'registry_values'");
  return statement.Step();
}

void RegistryDatabase::RollBack() noexcept {
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

RegistryStatement::RegistryStatement(RegistryDatabase& database, std::string_view sql)
    : database_(database) {
  sqlite3_stmt* raw = nullptr;
  const int result = sqlite3_prepare_v2(database_.db_.get(), sql.data(), static_cast<int>(sql.size()),
                                        &raw, nullptr);
  statement_.reset(raw);
  if (result != SQLITE_OK) database_.Fail();
}

RegistryStatement& RegistryStatement::Bind(int index, std::string_view text) {
  if (sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    database_.Fail();
  }
  return *this;
}

bool RegistryStatement::Step() {
  switch (sqlite3_step(statement_.get())) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      sqlite3_reset(statement_.get());
      return false;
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
  const int size = sqlite3_column_bytes(statement_.get(), column);
  return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(size));
}

}  // namespace comrt::detail
