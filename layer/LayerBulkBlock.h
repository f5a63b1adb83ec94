// The bulk block of a loaded layer: one malloc'd block that holds the
// element lists as the image stored them. Records point into it until a list
// is replaced; a list inside it is never freed on its own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

class LayerBulkBlock {
public:
  void* Get() const { return m_block.get(); }
  int64_t Size() const { return m_size; }

  // Takes a malloc'd block of `size` bytes (null: none) in place of the one held.
  void Take(void* block, int64_t size) {
    if (block != m_block.get()) m_block.reset(block);
    m_size = block ? size : 0;
  }

  bool Contains(const void* p) const {
    if (!p || !m_block) return false;
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(m_block.get());
    return a >= b && a < b + static_cast<uint64_t>(m_size);
  }

private:
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, Free> m_block;
  int64_t m_size = 0;
};
