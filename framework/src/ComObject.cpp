/*
 * Counts each object with the server while it lives, and deletes it at its last release.
 */
#include <comfw/ComObject.h>

#include "CurrentThread.h"

namespace comfw {

TComObject::TComObject() : thread_(detail::CurrentThread()) { ComServer().CountObject(+1); }

TComObject::~TComObject() { ComServer().CountObject(-1); }

std::uint32_t TComObject::ObjAddRef() noexcept { return ++refs_; }

std::uint32_t TComObject::ObjRelease() noexcept {
  // Kept in a local, since refs_ is gone once the object has deleted itself.
  std::uint32_t left = --refs_;
  if (left == 0) delete this;  // the reference count owns the object
  return left;
}

bool TComObject::OnItsThread() const noexcept { return detail::CurrentThread() == thread_; }

}  // namespace comfw
