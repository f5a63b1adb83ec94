// The bulk block of a loaded layer: one malloc'd block that holds the
// element lists as the image stored them, or, for a large layer read from a
// file, the reference lists in such a block and the vertices in a private
// view of the file (WinFileView.h). Records point into them until a list is
// replaced; a list inside them is never freed on its own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/win/WinFileView.h"

class LayerBulkBlock {
public:
  void* Get() const { return m_block.get(); }
  int64_t Size() const { return m_size; }

  // Takes a malloc'd block of `size` bytes (null: none) in place of the one
  // held (and of its view).
  void Take(void* block, int64_t size) {
    if (block != m_block.get()) {
      m_block.reset(block);
      m_view.reset();
    }
    m_size = block ? size : 0;
  }

  // The view the vertex lists lie in (null: they lie in the block), kept
  // until the block is replaced.
  const WinFileView* View() const { return m_view.get(); }
  void TakeView(std::unique_ptr<WinFileView> view) { m_view = std::move(view); }

  bool Contains(const void* p) const {
    if (m_view && m_view->Contains(p)) return true;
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
  std::unique_ptr<WinFileView> m_view;
  int64_t m_size = 0;
};
