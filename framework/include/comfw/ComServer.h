// ComServer: the module's server object. It keeps the list of the module's
// class factories, counts live objects and locks (a reference to one of its
// factories counts as a lock, besides those taken by LockServer), and
// serves the entry points.
#pragma once

#include <comrt/Abi.h>

#include <atomic>
#include <string>
#include <vector>

namespace comfw {

class TComObjectFactory;

class TComServer {
 public:
  TComServer(const TComServer&) = delete;
  TComServer& operator=(const TComServer&) = delete;

  // The module's file name without its extension (Packrill for Packrill.so).
  const std::string& ServerName() const { return name_; }
  // The absolute path of the module's file.
  const std::string& ServerFileName() const { return file_name_; }

  const std::vector<TComObjectFactory*>& Factories() const { return factories_; }
  TComObjectFactory* FindFactory(const comrt::Guid& clsid) const;

  std::int32_t ObjectCount() const { return objects_.load(); }
  std::int32_t LockCount() const { return locks_.load() + factory_references_.load(); }
  void CountObject(int delta) { objects_ += delta; }
  void CountFactoryReference(int delta) { factory_references_ += delta; }
  void Lock() { ++locks_; }
  // Gives back one LockServer lock; false when none is held, so that an
  // unbalanced unlock cannot cancel a reference that someone still holds.
  bool Unlock();

  // What the four entry points answer.
  comrt::HResult GetClassObject(const comrt::Guid& clsid, const comrt::Guid& iid, void** object);
  comrt::HResult CanUnloadNow() const;
  comrt::HResult RegisterServer();
  comrt::HResult UnregisterServer();

 private:
  friend TComServer& ComServer();
  friend class TComObjectFactory;
  TComServer();
  void AddFactory(TComObjectFactory* factory) { factories_.push_back(factory); }
  void MissedForLackOfMemory() { whole_ = false; }
  void RemoveFactory(TComObjectFactory* factory);

  std::string file_name_;
  std::string name_;
  std::vector<TComObjectFactory*> factories_;
  std::atomic<std::int32_t> objects_{0};
  std::atomic<std::int32_t> locks_{0};
  std::atomic<std::int32_t> factory_references_{0};
  // Whether every part of the server was made as its module loaded; memory
  // may have run out for one, and then the entry points refuse to serve.
  bool whole_ = true;
};

// The module's one server object, made on first use so that it exists
// before any factory of the module enters itself in its list.
TComServer& ComServer();

}  // namespace comfw
