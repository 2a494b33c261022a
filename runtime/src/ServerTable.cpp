#include "ServerTable.h"

#include <comrt/Status.h>

namespace comrt::detail {

ServerTable& ServerTable::Instance() {
  static ServerTable table;
  return table;
}

ServerTable::~ServerTable() {
  for (auto& entry : servers_) entry.second->KeepLoaded();
}

HResult ServerTable::Acquire(const std::string& path, std::shared_ptr<const LoadedServer>& server) {
  std::lock_guard lock(mutex_);
  auto found = servers_.find(path);
  if (found == servers_.end()) {
    std::unique_ptr<LoadedServer> loaded;
    if (HResult status = LoadedServer::Load(path, loaded); Failed(status)) return status;
    found = servers_.emplace(path, std::move(loaded)).first;
  }
  server = found->second;
  return S_OK;
}

void ServerTable::FreeUnused() {
  std::lock_guard lock(mutex_);
  // References are only taken under the lock, so a count of one means that
  // nobody else can be in the middle of a call into the server.
  std::erase_if(servers_, [](const auto& entry) {
    return entry.second.use_count() == 1 && entry.second->CanUnloadNow();
  });
}

}  // namespace comrt::detail
