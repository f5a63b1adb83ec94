#include "util/HxBlockPool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

size_t RoundUp8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

}  // namespace

HxBlockPool::HxBlockPool(size_t chunkSize) : m_chunkSize(chunkSize < 16384 ? 16384 : chunkSize) {
  m_chunk = static_cast<char*>(std::malloc(m_chunkSize));
}

HxBlockPool::~HxBlockPool() {
  std::free(m_chunk);
  for (void* p : m_retired) std::free(p);
}

void* HxBlockPool::Alloc(size_t length) {
  if (length > SIZE_MAX - 2 * kHeader) return nullptr;
  if (length >= m_chunkSize / 2) {
    char* own = static_cast<char*>(std::malloc(length + kHeader));
    if (!own) return nullptr;
    m_retired.push_back(own);
    std::memcpy(own, &length, sizeof length);
    return own + kHeader;
  }
  // Blocks advance in steps of 8 so that every block is 8-byte aligned.
  size_t step = RoundUp8(length + kHeader);
  if (!m_chunk || m_used + step >= m_chunkSize) {
    char* fresh = static_cast<char*>(std::malloc(m_chunkSize));
    if (!fresh) return nullptr;
    if (m_chunk) m_retired.push_back(m_chunk);
    m_chunk = fresh;
    m_used = 0;
  }
  char* header = m_chunk + m_used;
  std::memcpy(header, &length, sizeof length);
  m_used += step;
  return header + kHeader;
}

void* HxBlockPool::AllocZero(size_t length) {
  void* p = Alloc(length);
  if (p) std::memset(p, 0, length);
  return p;
}

void* HxBlockPool::Grow(void* block, size_t newLength) {
  if (!block) return AllocZero(newLength);
  size_t oldLength;
  std::memcpy(&oldLength, static_cast<char*>(block) - kHeader, sizeof oldLength);
  if (oldLength >= newLength) return block;
  void* p = AllocZero(newLength);
  if (p) std::memcpy(p, block, oldLength);
  return p;
}
