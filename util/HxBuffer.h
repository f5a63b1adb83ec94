// HxBuffer: a heap byte block {pointer, size} that frees itself, for
// temporary conversion buffers.
#pragma once

#include <cstddef>

class HxBuffer {
public:
  HxBuffer() = default;
  ~HxBuffer();
  HxBuffer(const HxBuffer&) = delete;
  HxBuffer& operator=(const HxBuffer&) = delete;
  HxBuffer(HxBuffer&& other) noexcept;
  HxBuffer& operator=(HxBuffer&& other) noexcept;

  // A new block of size bytes (zeroed when asked) replacing the old one; null
  // for size 0 (the buffer keeps its block) or when memory runs out (the
  // buffer is then empty).
  void* Alloc(size_t size, int zero = 0);
  // Alloc(count * elementSize, zeroed); null when the product overflows.
  void* AllocArray(size_t count, size_t elementSize);
  // Resizes the block; bytes added are zeroed when asked. Null when memory
  // runs out (the old block is kept) or for size 0 (the block is freed).
  void* Realloc(size_t size, int zero = 0);
  // A zeroed block holding a copy of the text and its NUL (one NUL for null).
  char16_t* SetText(const char16_t* text);
  void Free();

  void* GetData() const { return m_pData; }
  size_t GetSize() const { return m_nSize; }
  template <class T>
  T* As() const { return static_cast<T*>(m_pData); }

private:
  void* m_pData = nullptr;
  size_t m_nSize = 0;
};

// A plain heap block of count * elementSize bytes (std::free it); null on
// overflow or when memory runs out.
void* HxAllocArray(size_t count, size_t elementSize, int zero);
