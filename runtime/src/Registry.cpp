#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <comrt/ErrorInfo.h>
#include "RegistryDatabase.h"
#include "RegistryLocation.h"
#include "RegistryTrust.h"

#include <new>
#include <optional>

namespace comrt {

namespace {

using detail::RegistryAccess;
using detail::RegistryDatabase;
using detail::RegistryFailure;
using detail::RegistryStatement;

// Keys and value names compare without regard to case, as class identifiers
// and programmatic identifiers do; keys keep the case they were written in.
constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS registry_values ("
    " key TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " data TEXT NOT NULL,"
    " PRIMARY KEY (key, name)) WITHOUT ROWID";
constexpr const char* kInsert = "INSERT OR REPLACE INTO registry_values (key, name, data) VALUES (?1, ?2, ?3)";
constexpr const char* kSelectOne = "SELECT data FROM registry_values WHERE key = ?1 AND name = ?2";
constexpr const char* kSelectAll = "SELECT key, name, data FROM registry_values ORDER BY key, name";
// The key itself and every key below it, by comparing the prefix: a LIKE
// pattern would take '_' and '%' in a key as wildcards.
constexpr const char* kDeleteTree =
    "DELETE FROM registry_values WHERE key = ?1"
    " OR (substr(key, 1, length(?1) + 1) COLLATE NOCASE) = (?1 || '\\')";

// Far beyond any record a server writes; keeps sizes within SQLite's int.
constexpr std::size_t kMaxFieldBytes = 1 << 20;

void RejectArgument(const std::string& why) { throw RegistryFailure(E_INVALIDARG, why); }

void CheckText(std::string_view text, const char* what) {
  if (text.find('\0') != std::string_view::npos) RejectArgument(std::string("A registry ") + what + " holds a NUL character");
  if (text.size() > kMaxFieldBytes) RejectArgument(std::string("A registry ") + what + " is longer than 1 MiB");
}

// A key is a path of non-empty names separated by single backslashes.
void CheckKey(std::string_view key) {
  CheckText(key, "key");
  if (key.empty() || key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string_view::npos) {
    RejectArgument("Invalid registry key \"" + std::string(key) + "\": a key is a path of non-empty names separated by \\");
  }
}

void CheckRecord(const RegistryRecord& record) {
  CheckKey(record.key);
  CheckText(record.name, "value name");
  CheckText(record.data, "value");
}

// Runs one operation of the store, turning what it raises into a status
// and the thread's error information.
template <class Operation>
HResult Guarded(RegistryAccess access, Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const RegistryFailure& failure) {
    return FailWith(failure.Status(), failure.what());
  } catch (const std::bad_alloc&) {
    return FailWith(E_OUTOFMEMORY, "Out of memory while using the registry");
  } catch (const std::exception& e) {
    return FailWith(detail::FailureStatus(access), detail::CannotAccess(access) + ": " + e.what());
  }
}

// Opens the file for a change, creating it when needed, and runs change in
// one transaction on the schema.
template <class Change>
void ChangeRegistry(bool create_missing, Change&& change) {
  const std::string path = detail::LocateRegistry(RegistryAccess::Write);
  std::optional<std::string> file = detail::TrustedRegistryFile(path, RegistryAccess::Write);
  std::optional<detail::NewRegistryFile> made;
  if (!file) {
    if (!create_missing) return;
    made.emplace(path);
    // Checked again: the file may be another writer's, made meanwhile.
    file = detail::TrustedRegistryFile(path, RegistryAccess::Write);
    if (!file) {
      throw RegistryFailure(REGDB_E_WRITEREGDB, detail::CannotAccess(RegistryAccess::Write) + " " + path +
                                                    ": the file vanished as it was made");
    }
  }
  RegistryDatabase db(*file, RegistryAccess::Write);
  if (made) made->Keep();  // SQLite has it: from now on it is the registry
  db.PrepareForWriting();
  db.InTransaction([&] {
    db.Execute(kCreateSchema);
    change(db);
  });
}

// Runs query on the file for reading; false when there is nothing to read.
template <class Query>
bool QueryRegistry(Query&& query) {
  const std::string path = detail::LocateRegistry(RegistryAccess::Read);
  const std::optional<std::string> file = detail::TrustedRegistryFile(path, RegistryAccess::Read);
  if (!file) return false;
  RegistryDatabase db(*file, RegistryAccess::Read);
  if (!db.HasValuesTable()) return false;  // made, but not yet written
  query(db);
  return true;
}

}  // namespace

HResult RegistryWrite(const std::vector<RegistryRecord>& records) {
  return Guarded(RegistryAccess::Write, [&] {
    for (const RegistryRecord& record : records) CheckRecord(record);
    ChangeRegistry(!records.empty(), [&](RegistryDatabase& db) {
      RegistryStatement insert(db, kInsert);
      for (const RegistryRecord& record : records) {
        insert.Bind(1, record.key).Bind(2, record.name).Bind(3, record.data).Run();
      }
    });
    return S_OK;
  });
}

HResult RegistryDeleteTrees(const std::vector<std::string>& keys) {
  return Guarded(RegistryAccess::Write, [&] {
    for (const std::string& key : keys) CheckKey(key);
    // Nothing to remove from a registry that does not exist yet.
    ChangeRegistry(false, [&](RegistryDatabase& db) {
      RegistryStatement remove(db, kDeleteTree);
      for (const std::string& key : keys) remove.Bind(1, key).Run();
    });
    return S_OK;
  });
}

HResult RegistryRead(std::string_view key, std::string_view name, std::string& data) {
  return Guarded(RegistryAccess::Read, [&] {
    data.clear();
    CheckKey(key);
    CheckText(name, "value name");
    bool found = false;
    QueryRegistry([&](RegistryDatabase& db) {
      RegistryStatement select(db, kSelectOne);
      select.Bind(1, key).Bind(2, name);
      if (select.Step()) {
        data = select.Text(0);
        found = true;
      }
    });
    return found ? S_OK : S_FALSE;
  });
}

HResult RegistryList(std::vector<RegistryRecord>& records) {
  return Guarded(RegistryAccess::Read, [&] {
    records.clear();
    std::vector<RegistryRecord> read;
    QueryRegistry([&](RegistryDatabase& db) {
      RegistryStatement select(db, kSelectAll);
      while (select.Step()) read.push_back({select.Text(0), select.Text(1), select.Text(2)});
    });
    records = std::move(read);
    return S_OK;
  });
}

}  // namespace comrt
