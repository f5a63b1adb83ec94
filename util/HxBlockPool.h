// HxBlockPool: hands out many small blocks from large chunks and frees them
// all together when it dies. Every block is preceded by an 8-byte header
// holding its length, and starts on an 8-byte boundary.
#pragma once

#include <cstddef>
#include <vector>

class HxBlockPool {
public:
  // The chunk size is raised to 16,384 bytes when smaller.
  explicit HxBlockPool(size_t chunkSize = 16384);
  ~HxBlockPool();
  HxBlockPool(const HxBlockPool&) = delete;
  HxBlockPool& operator=(const HxBlockPool&) = delete;

  // A block of length bytes, or null when memory runs out. Requests of half a
  // chunk or more get a block of their own.
  void* Alloc(size_t length);
  void* AllocZero(size_t length);
  // The block itself when it already holds newLength bytes; otherwise a new
  // block with the old bytes followed by zeros (the old one stays in the pool).
  void* Grow(void* block, size_t newLength);

  size_t ChunkSize() const { return m_chunkSize; }
  // Bytes taken from the current chunk, headers included.
  size_t Used() const { return m_used; }

private:
  static constexpr size_t kHeader = 8;
  size_t m_chunkSize;
  size_t m_used = 0;
  char* m_chunk = nullptr;
  std::vector<void*> m_retired;  // retired chunks and blocks of their own
};
