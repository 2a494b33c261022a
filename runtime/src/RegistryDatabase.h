// One connection to the registry's SQLite file, with the statements run on it.
// Every failure is raised as a RegistryFailure naming the file and SQLite's reason.
#pragma once

#include "RegistryFailure.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace comrt::detail {

class RegistryDatabase;

class RegistryStatement {
 public:
  RegistryStatement(RegistryDatabase& database, std::string_view sql);

  // Binds text to the 1-based parameter; bound parameters keep keys and
  // values out of the SQL text.
  RegistryStatement& Bind(int index, std::string_view text);
  // Advances to the next row; false once there is none. Running a statement
  // again after the last row starts it anew with the same bindings.
  bool Step();
  // Runs a statement that answers no rows, then readies it for new bindings.
  void Run();
  std::string Text(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  RegistryDatabase& database_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

class RegistryDatabase {
 public:
  // Opens an existing file, for reading only or for writing too.
  RegistryDatabase(std::string path, RegistryAccess access);

  // Sets the file up for changes: its write-ahead log and durable commits.
  void PrepareForWriting();
  RegistryDatabase(const RegistryDatabase&) = delete;
  RegistryDatabase& operator=(const RegistryDatabase&) = delete;

  void Execute(const char* sql);
  // Whether the file holds the table of records made by `schema`; raises
  // when it holds one of another layout, or more on it.
  bool HasValuesTable(std::string_view schema);

  // Runs body in one write transaction that waits for other writers:
  // committed when body returns, rolled back when it raises.
  template <class Body>
  void InTransaction(Body&& body) {
    Execute("BEGIN IMMEDIATE");
    try {
      body();
      Execute("COMMIT");
    } catch (...) {
      RollBack();
      throw;
    }
  }

  // Raises the failure for the last error on this connection.
  [[noreturn]] void Fail() const;
  // Raises a failure that names the file and the problem found in it.
  [[noreturn]] void Refuse(const std::string& problem) const;

 private:
  friend class RegistryStatement;
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  void Open(const std::string& name, int flags);
  void CheckWhole();
  void SwitchToWriteAheadLog();
  std::int64_t Number(const char* pragma);
  bool OnlyTheFileIsReadable();
  void RollBack() noexcept;

  std::string path_;
  RegistryAccess access_;
  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace comrt::detail
