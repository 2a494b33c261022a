// The one owner type for an interface reference: each ComPtr holds exactly
// one reference count and gives it back when it goes.
#pragma once

#include <comrt/Abi.h>

#include <cstddef>
#include <utility>

namespace comfw {

template <class I>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : p_(other.p_) { AddRefHeld(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Takes over a reference the caller already counted.
  static ComPtr Attach(I* raw) {
    ComPtr held;
    held.p_ = raw;
    return held;
  }

  // Adds a reference of its own to a pointer borrowed from elsewhere.
  static ComPtr Borrow(I* raw) {
    ComPtr held = Attach(raw);
    held.AddRefHeld();
    return held;
  }

  // Gives the reference to the caller, who must release it.
  [[nodiscard]] I* Detach() noexcept { return std::exchange(p_, nullptr); }

  void Reset() noexcept {
    if (I* held = std::exchange(p_, nullptr)) held->Release();
  }

  // The out-parameter of an operation that answers a counted reference;
  // releases what was held first.
  void** Out() noexcept {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }

  I* Get() const noexcept { return p_; }
  I* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }

 private:
  void AddRefHeld() {
    if (p_) p_->AddRef();
  }

  I* p_ = nullptr;
};

}  // namespace comfw
