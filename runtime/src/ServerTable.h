// The server libraries loaded into this process: each path is loaded once
// and stays loaded until its server says it may go.
#pragma once

#include "LoadedServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace comrt::detail {

class ServerTable {
 public:
  static ServerTable& Instance();

  ServerTable() = default;
  ServerTable(const ServerTable&) = delete;
  ServerTable& operator=(const ServerTable&) = delete;
  // Objects of a server may outlive the table at the end of the process, so
  // the libraries are left to the system then.
  ~ServerTable();

  // The server at path, loaded on first use. The caller's reference keeps it
  // loaded while the caller talks to it.
  HResult Acquire(const std::string& path, std::shared_ptr<const LoadedServer>& server);

  // Unloads every server that nobody is talking to and whose DllCanUnloadNow
  // answers yes.
  void FreeUnused();

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<LoadedServer>, std::less<>> servers_;
};

}  // namespace comrt::detail
