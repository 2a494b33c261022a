#include "ServerTable.h"

#include <comrt/Status.h>

#include "ThreadEnd.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace comrt::detail {

namespace {

using ServerList = std::vector<std::shared_ptr<LoadedServer>>;

// The servers that the calling thread's apartment has used: none until its
// first, and let go when the thread ends.
[[gnu::tls_model("initial-exec")]] constinit thread_local ServerList* apartment_servers = nullptr;

void DropApartmentServers() { std::unique_ptr<ServerList> dropped(std::exchange(apartment_servers, nullptr)); }

ThreadEnd apartment_end(DropApartmentServers);

ServerList& ApartmentServers() {
  if (apartment_servers == nullptr) {
    auto made = std::make_unique<ServerList>();
    if (!apartment_end.Watch()) throw std::bad_alloc();
    apartment_servers = made.release();
  }
  return *apartment_servers;
}

bool UsedByThisApartment(const std::shared_ptr<LoadedServer>& server) {
  return apartment_servers != nullptr &&
         std::find(apartment_servers->begin(), apartment_servers->end(), server) != apartment_servers->end();
}

}  // namespace

ServerTable& ServerTable::Instance() {
  static ServerTable table;
  return table;
}

ServerTable::~ServerTable() {
  for (auto& entry : servers_) entry.second->KeepLoaded();
}

HResult ServerTable::Acquire(const std::string& path, std::shared_ptr<const LoadedServer>& server) {
  std::lock_guard lock(mutex_);
  ServerList& used = ApartmentServers();
  auto found = servers_.find(path);
  if (found == servers_.end()) {
    std::unique_ptr<LoadedServer> loaded;
    if (HResult status = LoadedServer::Load(path, loaded); Failed(status)) return status;
    found = servers_.emplace(path, std::move(loaded)).first;
  }
  if (!UsedByThisApartment(found->second)) used.push_back(found->second);
  server = found->second;
  return S_OK;
}

void ServerTable::FreeUnused() {
  std::lock_guard lock(mutex_);
  FreeUnusedLocked();
}

void ServerTable::FreeIfUnused(const LoadedServer* server) {
  std::lock_guard lock(mutex_);
  FreeUnusedLocked(server);
}

void ServerTable::LeaveApartment() {
  // One step under the lock: were leaving and freeing apart, two threads
  // stopping at once could each see the other still using a server, and
  // neither would unload it.
  //
  // A server that only this apartment used and that still cannot go is held
  // by references that outlive every apartment using it. They may be
  // released on any thread at any time, so no later moment is known to be
  // safe for unmapping it: it stays mapped for the life of the process.
  std::lock_guard lock(mutex_);
  if (apartment_servers != nullptr) {
    for (const auto& server : *apartment_servers) {
      if (server.use_count() == 2 && !server->CanUnloadNow()) server->KeepLoaded();
    }
    apartment_servers->clear();
  }
  FreeUnusedLocked();
}

void ServerTable::FreeUnusedLocked(const LoadedServer* only) {
  // References are only taken under the lock, so the count tells who holds a
  // server: the table, the apartments that used it, and callers in the
  // middle of a call.
  std::erase_if(servers_, [only](const auto& entry) {
    if (only != nullptr && entry.second.get() != only) return false;
    const long ours = UsedByThisApartment(entry.second) ? 2 : 1;
    if (entry.second.use_count() != ours || !entry.second->CanUnloadNow()) return false;
    if (apartment_servers != nullptr) std::erase(*apartment_servers, entry.second);
    return true;
  });
}

}  // namespace comrt::detail
