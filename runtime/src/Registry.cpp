#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <comrt/ErrorInfo.h>
#include "RegistryDatabase.h"
#include "RegistryLocation.h"
#include "RegistryTrust.h"

#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace comrt {

namespace {

using detail::RegistryAccess;
using detail::RegistryDatabase;
using detail::RegistryFailure;
using detail::RegistryStatement;

// Keys and value names compare without regard to case, as class identifiers
// and programmatic identifiers do; keys keep the case they were written in.
constexpr std::string_view kCreateSchema =
    "CREATE TABLE IF NOT EXISTS registry_values ("
    " key TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " data TEXT NOT NULL,"
    " PRIMARY KEY (key, name)) WITHOUT ROWID";

// The statement as SQLite keeps it for the table it made.
std::string StoredSchema() {
  constexpr std::string_view kIfNotExists = "IF NOT EXISTS ";
  std::string stored(kCreateSchema);
  return stored.erase(stored.find(kIfNotExists), kIfNotExists.size());
}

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
  if (text.find('\0') != std::string_view::npos)
    RejectArgument(std::string("A registry ") + what + " holds a NUL character");
  if (text.size() > kMaxFieldBytes) RejectArgument(std::string("A registry ") + what + " is longer than 1 MiB");
}

// A key is a path of non-empty names separated by single backslashes.
void CheckKey(std::string_view key) {
  CheckText(key, "key");
  if (key.empty() || key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string_view::npos) {
    RejectArgument("Invalid registry key \"" + std::string(key) +
                   "\": a key is a path of non-empty names separated by \\");
  }
}

void CheckRecord(const RegistryEntry& record) {
  CheckKey(AsView(record.key));
  CheckText(AsView(record.name), "value name");
  CheckText(AsView(record.data), "value");
}

// A caller's array of count elements, of which none may be missing.
template <class Element>
std::span<const Element> CallersArray(const Element* first, std::uint64_t count, const char* what) {
  if (first == nullptr && count > 0)
    RejectArgument(std::string("No registry ") + what + " were given, but a count of them");
  if (count > std::numeric_limits<std::size_t>::max()) RejectArgument(std::string("Too many registry ") + what);
  return {first, static_cast<std::size_t>(count)};
}

struct ReceiverFailure {
  HResult status;
};

// A status of the caller's receiver ends the operation as it is.
void Pass(HResult status) {
  if (Failed(status)) throw ReceiverFailure{status};
}

// Runs one operation of the store, turning what it raises into a status
// and the thread's error information.
template <class Operation>
HResult Guarded(RegistryAccess access, Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const ReceiverFailure& failure) {
    return failure.status;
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
    db.Execute(kCreateSchema.data());
    db.HasValuesTable(StoredSchema());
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
  if (!db.HasValuesTable(StoredSchema())) return false;  // made, but not yet written
  query(db);
  return true;
}

}  // namespace

HResult RegistrySetEntries(const RegistryEntry* entries, std::uint64_t count) {
  return Guarded(RegistryAccess::Write, [&] {
    const auto records = CallersArray(entries, count, "entries");
    for (const RegistryEntry& record : records) CheckRecord(record);
    ChangeRegistry(!records.empty(), [&](RegistryDatabase& db) {
      RegistryStatement insert(db, kInsert);
      for (const RegistryEntry& record : records) {
        insert.Bind(1, AsView(record.key)).Bind(2, AsView(record.name)).Bind(3, AsView(record.data)).Run();
      }
    });
    return S_OK;
  });
}

HResult RegistryDeleteKeys(const TextSpan* key_list, std::uint64_t count) {
  return Guarded(RegistryAccess::Write, [&] {
    const auto keys = CallersArray(key_list, count, "keys");
    for (const TextSpan& key : keys) CheckKey(AsView(key));
    // Nothing to remove from a registry that does not exist yet.
    ChangeRegistry(false, [&](RegistryDatabase& db) {
      RegistryStatement remove(db, kDeleteTree);
      for (const TextSpan& key : keys) remove.Bind(1, AsView(key)).Run();
    });
    return S_OK;
  });
}

HResult RegistryQueryValue(TextSpan key, TextSpan name, TextReceiver receive, void* context) {
  return Guarded(RegistryAccess::Read, [&] {
    CheckKey(AsView(key));
    CheckText(AsView(name), "value name");
    bool found = false;
    QueryRegistry([&](RegistryDatabase& db) {
      RegistryStatement select(db, kSelectOne);
      select.Bind(1, AsView(key)).Bind(2, AsView(name));
      if (select.Step()) {
        const std::string data = select.Text(0);
        // No write stores one; a value cut at it would name another file.
        if (data.find('\0') != std::string::npos) {
          db.Refuse("the value \"" + std::string(AsView(name)) + "\" of " + std::string(AsView(key)) +
                    " holds a NUL character");
        }
        if (receive != nullptr) Pass(receive(context, AsTextSpan(data)));
        found = true;
      }
    });
    return found ? S_OK : S_FALSE;
  });
}

HResult RegistryEnumEntries(RegistryEntryReceiver receive, void* context) {
  return Guarded(RegistryAccess::Read, [&] {
    QueryRegistry([&](RegistryDatabase& db) {
      RegistryStatement select(db, kSelectAll);
      while (select.Step()) {
        const std::string key = select.Text(0), name = select.Text(1), data = select.Text(2);
        const RegistryEntry entry{AsTextSpan(key), AsTextSpan(name), AsTextSpan(data)};
        if (receive != nullptr) Pass(receive(context, &entry));
      }
    });
    return S_OK;
  });
}

}  // namespace comrt
