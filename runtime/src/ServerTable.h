// The server libraries loaded into this process: each path is loaded once
// and stays loaded until its server says it may go.
//
// Objects of a server are called only on the thread (apartment) that made
// them, so a thread may unload a server only when no other apartment uses
// it: then none of its code can be running elsewhere.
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

  // The server at path, loaded on first use and entered as used by the
  // calling thread's apartment. The caller's reference keeps it loaded while
  // the caller talks to it.
  HResult Acquire(const std::string& path, std::shared_ptr<const LoadedServer>& server);

  // Unloads every server that no other apartment uses and whose
  // DllCanUnloadNow answers yes.
  void FreeUnused();
  // The same for that server alone, once its caller has let go of it.
  void FreeIfUnused(const LoadedServer* server);

  // The calling thread's apartment ends: it no longer counts as a user, and
  // the servers that nothing uses any more are unloaded. A server still
  // referenced that no other apartment uses is kept mapped for good.
  void LeaveApartment();

 private:
  // Of every server, or of the one given.
  void FreeUnusedLocked(const LoadedServer* only = nullptr);

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<LoadedServer>, std::less<>> servers_;
};

}  // namespace comrt::detail
