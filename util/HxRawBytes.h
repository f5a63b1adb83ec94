// A byte vector whose resize without a value leaves the new bytes as they
// come from the heap, for buffers that a reader fills completely right after
// (resize with a value, assign and insert behave as in std::vector).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

template <class T>
struct HxRawAllocator {
  using value_type = T;
  HxRawAllocator() noexcept = default;
  template <class U>
  HxRawAllocator(const HxRawAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
  // Default-initialised: a byte keeps what the heap gave.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const HxRawAllocator<U>&) const noexcept { return true; }
};

using HxRawBytes = std::vector<uint8_t, HxRawAllocator<uint8_t>>;
